#!/usr/bin/env bash
# Installs what is missing and builds the Debian package
# vtconf_<version>_<arch>.deb with debhelper (debian/) from a copy of the
# working tree, into build-deb/ (or $VTCONF_DEB_DIR). The test suite is
# scripts/test.sh's: left out unless DEB_BUILD_OPTIONS is given without
# "nocheck" (e.g. DEB_BUILD_OPTIONS= scripts/package-deb.sh runs it in the
# package build). A compiler cache is used when present.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${VTCONF_DEB_DIR:-build-deb}
VTCONF_SKIP_WINDOWS=1 VTCONF_SKIP_PACKAGE=0 scripts/install-deps.sh
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck}
case " $DEB_BUILD_OPTIONS " in
*" nocheck "*) export DEB_BUILD_PROFILES=${DEB_BUILD_PROFILES:+$DEB_BUILD_PROFILES }nocheck ;;
esac

# The package's version is the program's.
version=$(dpkg-parsechangelog -S Version)
program=$(sed -n 's/^project(VtConf VERSION \([^ ]*\) .*/\1/p' CMakeLists.txt)
if [ "$version" != "$program" ]; then
    echo "debian/changelog is at $version, the program at $program: add an entry (dch -v $program)" >&2
    exit 1
fi

# The sources as they stand, uncommitted changes included, build folders not.
src=$out/vtconf-$version
rm -rf "$src"
mkdir -p "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
        tar --null -T - -cf - | tar -xf - -C "$src"
else
    tar --exclude='./build*' -cf - . | tar -xf - -C "$src"
fi
rm -f "$out"/vtconf_"$version"_* "$out"/vtconf-dbgsym_"$version"_*

# debhelper gives the build a HOME of its own: the cache and its settings are
# named outright.
if [ -d /usr/lib/ccache ]; then
    export PATH=/usr/lib/ccache:$PATH CCACHE_DIR=${CCACHE_DIR:-$(ccache -k cache_dir)}
    config=${XDG_CONFIG_HOME:-$HOME/.config}/ccache/ccache.conf
    [ -f "$config" ] && export CCACHE_CONFIGPATH=${CCACHE_CONFIGPATH:-$config}
fi
(cd "$src" && dpkg-buildpackage --build=binary --no-sign -j"$(nproc)")
rm -rf "$src"
ls "$out"/vtconf_"$version"_*.deb

#!/usr/bin/env bash
# Builds the installer of vtconf-cli (vtconf-cli.wxs) with wixl and msibuild
# (Debian's wixl and msitools):
#   packaging/windows/build-msi.sh VERSION OUTPUT.msi PATH/vtconf-cli.exe PATH/vtdosim.dll
# wixl has no Environment element: the PATH entry (Environment.idt) and the
# two standard actions that write and remove it are added with msibuild; nor
# AllowSameVersionUpgrades: the upgrade's version range is made to take in
# this version too, so that a rebuild replaces an installed package of its
# version instead of going in beside it.
set -euo pipefail
version="$1" output="$2" program="$3" library="$4"
here="$(cd "$(dirname "$0")" && pwd)"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
cp "$program" "$library" "$here/README.txt" "$here/vtconf-cli.wxs" "$here/Environment.idt" "$stage/"
cp "$here/../../LICENSE" "$stage/LICENSE.txt"
wixl --arch x64 --define Version="$version" --output "$stage/package.msi" "$stage/vtconf-cli.wxs"
# The upgrade row's attributes are part of its key: the table is exported,
# changed (1 "migrate features" + 512 "maximum included") and imported again.
msiinfo export "$stage/package.msi" Upgrade |
  sed 's/\t1\t\tWIX_UPGRADE_DETECTED\r$/\t513\t\tWIX_UPGRADE_DETECTED\r/' >"$stage/Upgrade.idt"
grep -q $'\t513\t\tWIX_UPGRADE_DETECTED' "$stage/Upgrade.idt" || { echo "build-msi.sh: unexpected Upgrade table" >&2; exit 1; }
(cd "$stage" && msibuild package.msi -i Environment.idt -i Upgrade.idt \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('RemoveEnvironmentStrings', 3300)" \
  -q "INSERT INTO InstallExecuteSequence (Action, Sequence) VALUES ('WriteEnvironmentStrings', 5200)")
mv "$stage/package.msi" "$output"

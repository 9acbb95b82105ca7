#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program on the virtual dosimeter.
set -euo pipefail
cd "$(dirname "$0")/.."
# The Windows stage's cross compilers and Wine, the package stage's tools and
# the PostgreSQL server are for the tests only.
VTCONF_SKIP_WINDOWS=1 VTCONF_SKIP_PACKAGE=1 VTCONF_SKIP_SERVER=1 scripts/install-deps.sh
scripts/build.sh
exec "${VTCONF_BUILD_DIR:-build}/vtconf" --simulator "$@"

#!/usr/bin/env bash
# Configures and builds into ./build (or $VTCONF_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${VTCONF_BUILD_DIR:-build}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" >/dev/null
cmake --build "$build" -j"$(nproc)"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (no display needed);
# then builds again with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan and runs the whole suite once more there (the first report fails it).
# VTCONF_SKIP_SANITIZERS=1 leaves the second pass out. Last, the Windows stage
# (scripts/test-windows.sh: cross build, tests under Wine); VTCONF_SKIP_WINDOWS=1
# leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
export QT_QPA_PLATFORM=offscreen
(cd "${VTCONF_BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)" --timeout 600)

if [ "${VTCONF_SKIP_SANITIZERS:-0}" != 1 ]; then
asan_build="${VTCONF_ASAN_BUILD_DIR:-build-asan}"
VTCONF_BUILD_DIR="$asan_build" scripts/build.sh -DVTCONF_SANITIZE=address,undefined -DVTCONF_BUILD_BENCHMARKS=OFF \
  "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g -DNDEBUG"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
(cd "$asan_build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
fi

[ "${VTCONF_SKIP_WINDOWS:-0}" = 1 ] || scripts/test-windows.sh

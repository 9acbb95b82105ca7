#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite (no display needed);
# then builds again with AddressSanitizer and UndefinedBehaviorSanitizer into
# build-asan and runs the whole suite once more there (the first report fails it).
# Between the two, a ThreadSanitizer pass over the suites of our threads.
# After the first run, the Debian package stage (VTCONF_SKIP_PACKAGE=1 leaves
# it out).
# VTCONF_SKIP_SANITIZERS=1 leaves the sanitizer passes out. Last, the Windows
# stage (scripts/test-windows.sh: cross build, tests under Wine);
# VTCONF_SKIP_WINDOWS=1 leaves it out.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Line tables only (-g1): enough for every backtrace a failing test or a
# sanitizer prints, at a third less compile time than full debug information.
flags() { echo "-DCMAKE_$1_FLAGS_RELWITHDEBINFO=$2 -g1 -DNDEBUG"; }  # language, optimisation
scripts/build.sh "$(flags CXX -O2)" "$(flags C -O2)"
# The sources as .clang-format writes them (`cmake --build build --target format`).
cmake --build "${VTCONF_BUILD_DIR:-build}" --target check-format
export QT_QPA_PLATFORM=offscreen
(cd "${VTCONF_BUILD_DIR:-build}" && ctest --output-on-failure -j"$(nproc)" --timeout 600)

# The Debian package: built, checked with lintian, installed, tried and purged
# (scripts/test-package.sh). VTCONF_SKIP_PACKAGE=1 leaves it out.
[ "${VTCONF_SKIP_PACKAGE:-0}" = 1 ] || scripts/test-package.sh

if [ "${VTCONF_SKIP_SANITIZERS:-0}" != 1 ]; then

# ThreadSanitizer over the suites that run our threads without Qt's event loop:
# the port on the virtual dosimeter and the formatting job (usblink_tests), the
# libusb library's hot-plug thread beside transfers on the emulated bus
# (usbk_emulated_test) and the command-line tool with its signal thread
# (cli_tests). Only what they need is built, into build-tsan. Reports from
# libraries not built for it (glib, udev, umockdev) are suppressed in
# tests/sanitizer/tsan.supp. VTCONF_SKIP_TSAN=1 leaves this pass out.
if [ "${VTCONF_SKIP_TSAN:-0}" != 1 ]; then (
  tsan_build="${VTCONF_TSAN_BUILD_DIR:-build-tsan}"
  tsan_suites=(usblink_tests cli_tests usbk_emulated_test)
  cmake -S . -B "$tsan_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVTCONF_SANITIZE=thread \
    -DVTCONF_BUILD_BENCHMARKS=OFF "$(flags CXX -O1)" \
    $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
  cmake --build "$tsan_build" -j"$(nproc)" --target "${tsan_suites[@]}" vtconf-cli
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizer/tsan.supp"
  cd "$tsan_build"
  for suite in "${tsan_suites[@]}"; do ./"$suite"; done
) fi
asan_build="${VTCONF_ASAN_BUILD_DIR:-build-asan}"
VTCONF_BUILD_DIR="$asan_build" scripts/build.sh -DVTCONF_SANITIZE=address,undefined -DVTCONF_BUILD_BENCHMARKS=OFF \
  "$(flags CXX -O1)" "$(flags C -O1)"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
(cd "$asan_build" && ctest --output-on-failure -j"$(nproc)" --timeout 600)
fi

[ "${VTCONF_SKIP_WINDOWS:-0}" = 1 ] || scripts/test-windows.sh

#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into ./build-fuzz and fuzzes each for a while.
#   scripts/fuzz.sh [seconds per target (60)] [target ...]
# Without targets named, every one of the list below.
# New inputs go to build-fuzz/corpus/<target>; a failing input is kept as
# build-fuzz/artifacts/<target>-crash-... and ends the run with its report.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(port_receive status_texts settings_file cp1250_texts in_pipe_buffer survey_file level_csv)
build="${VTCONF_FUZZ_BUILD_DIR:-build-fuzz}"
scripts/install-deps.sh --fuzz  # clang and libFuzzer (libclang-rt-14-dev) too

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVTCONF_FUZZ=ON -DVTCONF_SANITIZE=fuzzer-no-link,address,undefined -DVTCONF_BUILD_BENCHMARKS=OFF \
  "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
mkdir -p "$build/artifacts"
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  echo "== fuzz_$t for ${seconds}s"
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "$build/corpus/$t" "tests/fuzz/corpus/$t" 2>"$build/fuzz_$t.log" || {
    tail -n 60 "$build/fuzz_$t.log"
    exit 1
  }
  grep -E "stat::number_of_executed_units|stat::new_units_added|stat::peak_rss_mb" "$build/fuzz_$t.log"
done

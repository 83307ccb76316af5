#!/usr/bin/env bash
# Installs dependencies, builds tessel and runs the whole test suite, first in
# the normal build (build/) and then under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/, built with clang), and runs every
# fuzz target for a short bounded time (scripts/fuzz.sh; the targets are built
# in build-asan/ as well and run side by side, while the sanitized tests run
# beside them at the lowest priority). Exits non-zero on any failure or fuzz
# finding.
#   TESSEL_SKIP_SANITIZERS=1  leaves out the sanitizer build and its tests
#                             (the fuzzing then builds in build-fuzz/)
#   TESSEL_SKIP_FUZZ=1        leaves out the fuzzing
#   TESSEL_FUZZ_SECONDS=<n>   seconds per fuzz target (default 15)
# Each step's time is printed at the end: the wall time and the processor
# time (user + system, in seconds) of the step's processes.
set -euo pipefail
cd "$(dirname "$0")/.."

# The processor time of this script's finished child processes, in clock
# ticks (the fields cutime and cstime of /proc/<pid>/stat); 0 without /proc.
child_ticks() {
  local stat fields
  stat=$(cat "/proc/$$/stat" 2>/dev/null) || { echo 0; return; }
  read -r -a fields <<< "${stat##*) }"
  echo $((fields[13] + fields[14]))
}
ticks_per_second=$(getconf CLK_TCK 2>/dev/null || echo 100)

times=()
step_start=$SECONDS
step_ticks=$(child_ticks)
step_done() {
  local ticks
  ticks=$(child_ticks)
  times+=("$(printf '%-24s %4d s  %5d CPU-s' "$1" $((SECONDS - step_start)) \
    $(((ticks - step_ticks) / ticks_per_second)))")
  step_start=$SECONDS
  step_ticks=$ticks
}

sanitizers=1; [ "${TESSEL_SKIP_SANITIZERS:-0}" = "1" ] && sanitizers=0
fuzz=1; [ "${TESSEL_SKIP_FUZZ:-0}" = "1" ] && fuzz=0
groups=()
if [ $sanitizers = 1 ] || [ $fuzz = 1 ]; then groups=(clang); fi
bash scripts/install-deps.sh "${groups[@]}"
step_done "dependencies"

# TESSEL_TOOLS_ONLY=OFF: a build directory the demo made with the tools alone
# gets the test suite too.
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DTESSEL_TOOLS_ONLY=OFF
step_done "release build"
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
step_done "release tests"

if [ $sanitizers = 1 ]; then
  # One clang build serves the sanitized tests and the fuzz targets. It is a
  # unity build, in about 70 % of the time: the release build above compiles
  # every file on its own, so that each still includes what it uses. Its
  # debugging information is the line tables alone, all that a sanitizer's
  # report needs for its stack traces, in about 80 % of the time of full
  # information.
  if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt; then
    echo "build-asan/ was configured with another compiler: configuring it afresh with clang"
    rm -rf build-asan
  fi
  CXX=clang++ bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -gline-tables-only -DNDEBUG" -DTESSEL_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON \
    -DTESSEL_FUZZ="$([ $fuzz = 1 ] && echo ON || echo OFF)" -DTESSEL_BUILD_BENCHMARKS=OFF
  step_done "sanitizer build"
  export TESSEL_FUZZ_BUILD_DIR=build-asan
fi

sanitizer_tests() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$@" ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"
}
fuzz_runs() {
  bash scripts/fuzz.sh "${TESSEL_FUZZ_SECONDS:-15}"
}

if [ $sanitizers = 1 ] && [ $fuzz = 1 ]; then
  # The fuzz targets run while the sanitized tests run beside them at the
  # lowest priority (nice 19): each target still has a whole processor for its
  # time, and the tests take what the fuzzing leaves idle (the targets' start
  # and end, the last target alone). The fuzzing's report follows the tests'.
  fuzz_runs > build-asan/fuzz-runs.log 2>&1 &
  fuzz_pid=$!
  tests_status=0
  sanitizer_tests nice -n 19 || tests_status=$?
  fuzz_status=0
  wait "$fuzz_pid" || fuzz_status=$?
  cat build-asan/fuzz-runs.log
  step_done "sanitizer tests + fuzz"
  if [ $tests_status != 0 ] || [ $fuzz_status != 0 ]; then
    printf '%s\n' "${times[@]}"
    exit 1
  fi
elif [ $sanitizers = 1 ]; then
  sanitizer_tests
  step_done "sanitizer tests"
elif [ $fuzz = 1 ]; then
  fuzz_runs
  step_done "fuzz runs"
fi

printf '%s\n' "${times[@]}"

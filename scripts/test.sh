#!/usr/bin/env bash
# Installs dependencies, builds tessel and runs the whole test suite, first in
# the normal build (build/) and then under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/, built with clang), and then runs
# every fuzz target for a short bounded time (scripts/fuzz.sh; the targets are
# built in build-asan/ as well and run side by side). Exits non-zero on any
# failure or fuzz finding.
#   TESSEL_SKIP_SANITIZERS=1  leaves out the sanitizer build and its tests
#                             (the fuzzing then builds in build-fuzz/)
#   TESSEL_SKIP_FUZZ=1        leaves out the fuzzing
#   TESSEL_FUZZ_SECONDS=<n>   seconds per fuzz target (default 15)
# Each step's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

times=()
step_start=$SECONDS
step_done() {
  times+=("$(printf '%-24s %4d s' "$1" $((SECONDS - step_start)))")
  step_start=$SECONDS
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
  # One clang build serves the sanitized tests and the fuzz targets.
  if [ -f build-asan/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' build-asan/CMakeCache.txt; then
    echo "build-asan/ was configured with another compiler: configuring it afresh with clang"
    rm -rf build-asan
  fi
  CXX=clang++ bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_SANITIZE=ON \
    -DTESSEL_FUZZ="$([ $fuzz = 1 ] && echo ON || echo OFF)" -DTESSEL_BUILD_BENCHMARKS=OFF
  step_done "sanitizer build"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"
  step_done "sanitizer tests"
  export TESSEL_FUZZ_BUILD_DIR=build-asan
fi

if [ $fuzz = 1 ]; then
  bash scripts/fuzz.sh "${TESSEL_FUZZ_SECONDS:-15}"
  step_done "fuzz runs"
fi

printf '%s\n' "${times[@]}"

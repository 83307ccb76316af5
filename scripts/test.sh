#!/usr/bin/env bash
# Installs dependencies, builds tessel and runs the whole test suite, first in
# the normal build (build/) and then under AddressSanitizer and
# UndefinedBehaviorSanitizer (build-asan/), and then runs every fuzz target for
# a short bounded time (scripts/fuzz.sh, build-fuzz/; the targets run side by
# side). Exits non-zero on any failure or fuzz finding.
#   TESSEL_SKIP_SANITIZERS=1  leaves out the sanitizer build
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

# TESSEL_TOOLS_ONLY=OFF: a build directory the demo made with the tools alone
# gets the test suite too.
bash scripts/build.sh build -DCMAKE_BUILD_TYPE=Release -DTESSEL_TOOLS_ONLY=OFF
step_done "release build"
ctest --test-dir build --output-on-failure --parallel "$(nproc)"
step_done "release tests"

if [ "${TESSEL_SKIP_SANITIZERS:-0}" != "1" ]; then
  bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_SANITIZE=ON -DTESSEL_BUILD_BENCHMARKS=OFF
  step_done "sanitizer build"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure --parallel "$(nproc)"
  step_done "sanitizer tests"
fi

if [ "${TESSEL_SKIP_FUZZ:-0}" != "1" ]; then
  bash scripts/fuzz.sh "${TESSEL_FUZZ_SECONDS:-15}"
  step_done "fuzz build and runs"
fi

printf '%s\n' "${times[@]}"

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on) in build-fuzz/ and runs each for a bounded
# time, seeded from fuzz/corpus/<target>/ (with the keywords of
# fuzz/dict/<target>.dict when there is one). Usage:
#   scripts/fuzz.sh [seconds per target, default 60] [target name ...]
# Findings (crash-*, leak-*, timeout-* files) are left in <build>/findings/.
#   TESSEL_FUZZ_BUILD_DIR=<dir>  build directory (default build-fuzz); one
#                                configured with -DTESSEL_FUZZ=ON is used as it is
#   TESSEL_FUZZ_JOBS=<n>         targets run at once (default: the number of
#                                processors); each has its full time
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET="${1:-60}"
shift || true
BUILD="${TESSEL_FUZZ_BUILD_DIR:-build-fuzz}"
JOBS="${TESSEL_FUZZ_JOBS:-$(nproc)}"

bash scripts/install-deps.sh clang

if [ ! -f "$BUILD/CMakeCache.txt" ]; then
  CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_FUZZ=ON \
    -DTESSEL_BUILD_TESTS=OFF -DTESSEL_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$BUILD" --parallel "${BUILD_JOBS:-$(nproc)}"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$BUILD"/fuzz/*_fuzzer; do targets+=("$(basename "$f")"); done
fi

mkdir -p "$BUILD/findings"
# One target's run: its log is $BUILD/findings/<target>.log, its outcome
# (0 or 1) $BUILD/findings/<target>.status.
fuzz_one() {
  local t="$1"
  local work="$BUILD/corpus/$t"
  mkdir -p "$work"
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds=("fuzz/corpus/$t")
  local dict=()
  [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="fuzz/dict/$t.dict")
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      "$BUILD/fuzz/$t" -max_total_time="$SECONDS_PER_TARGET" -max_len=65536 -timeout=10 \
      -artifact_prefix="$BUILD/findings/$t-" -print_final_stats=1 "${dict[@]}" "$work" "${seeds[@]}" \
      > "$BUILD/findings/$t.log" 2>&1; then
    echo 0 > "$BUILD/findings/$t.status"
  else
    echo 1 > "$BUILD/findings/$t.status"
  fi
}

# The targets run JOBS at a time; their outcomes are reported in order.
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  echo "== $t: ${SECONDS_PER_TARGET}s"
  rm -f "$BUILD/findings/$t.status"
  fuzz_one "$t" &
done
wait

status=0
for t in "${targets[@]}"; do
  if [ "$(cat "$BUILD/findings/$t.status" 2>/dev/null)" != "0" ]; then
    echo "FAILED: $t (see $BUILD/findings/$t.log)"
    tail -n 40 "$BUILD/findings/$t.log"
    status=1
  else
    echo "== $t"
    grep -E 'stat::number_of_executed_units|cov:' "$BUILD/findings/$t.log" | tail -n 2
  fi
done
exit $status

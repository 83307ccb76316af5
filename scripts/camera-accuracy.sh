#!/usr/bin/env bash
# Calibrates the rig's full-size camera (2448 x 2048, the built-in one, or
# the camera file given) from its rendered checkerboards in the default
# poses, once per noise seed, and
# compares each result with the true camera. Prints per seed each
# parameter's error and stated standard deviation, whether k3 was fitted,
# and where the lens model alone and the whole camera put the true rays,
# over the whole sensor and, for the lens model alone, where the board's
# corners were seen; then the largest error in units of its standard
# deviation and the largest lens-alone errors over the seeds. The aims: focal
# lengths and principal point within 0.1 %, errors within about twice their
# standard deviation, the lens model alone within 0.05 px where the corners
# were seen. The seeds run side by side, as many at once as there are
# processors; each takes about a minute on its own.
#   scripts/camera-accuracy.sh [seeds] [build directory] [camera file]
set -euo pipefail
cd "$(dirname "$0")/.."
SEEDS="${1:-6}"
BUILD="${2:-build}"
CAMERA=()
if [ -n "${3:-}" ]; then CAMERA=(--camera "$3"); fi
if [ ! -x "$BUILD/tessel-rig" ] || [ ! -x "$BUILD/tessel-camera" ]; then
  bash scripts/build.sh "$BUILD" >/dev/null
fi
WORK=out/camera-accuracy
rm -rf "$WORK"
mkdir -p "$WORK"
JOBS=$(nproc)
if [ "$SEEDS" -lt "$JOBS" ]; then JOBS=$SEEDS; fi
if [ "$JOBS" -lt 1 ]; then JOBS=1; fi
# The processors are shared among the seeds running at once.
THREADS=$(( $(nproc) / JOBS ))
if [ "$THREADS" -lt 1 ]; then THREADS=1; fi

run_seed() {
  local seed=$1
  local dir="$WORK/seed$seed"
  "$BUILD/tessel-rig" checkerboards ${CAMERA[@]+"${CAMERA[@]}"} --output "$dir" --seed "$seed" \
    --threads "$THREADS" > "$WORK/seed$seed.log"
  "$BUILD/tessel-camera" calibrate --board 9x6 --square 30 --output "$dir/camera.json" "$dir"/checkerboard_*.png \
    >> "$WORK/seed$seed.log"
  "$BUILD/tessel-rig" camera-compare --camera "$dir/camera.json" --truth "$dir/camera_truth.json" \
    --poses "$dir/board_poses.json" > "$WORK/seed$seed.compare"
}

pids=()
for seed in $(seq 1 "$SEEDS"); do
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  run_seed "$seed" &
  pids[seed]=$!
done
failed=0
for seed in $(seq 1 "$SEEDS"); do
  if ! wait "${pids[seed]}"; then
    echo "== seed $seed failed; the end of $WORK/seed$seed.log:"
    tail -n 5 "$WORK/seed$seed.log"
    failed=1
  fi
done
if [ "$failed" -ne 0 ]; then exit 1; fi
for seed in $(seq 1 "$SEEDS"); do
  echo "== seed $seed"
  grep '^k3 ' "$WORK/seed$seed.log" || true
  tail -n +2 "$WORK/seed$seed.compare"
done
echo "== over $SEEDS seeds"
cat "$WORK"/seed*.compare | awk '
  $1 ~ /^(focal_x|focal_y|center_x|center_y|k1|k2|p1|p2|k3)$/ && $5 > 0 {
    z = $4 / $5; if (z < 0) z = -z; if (z > worst) { worst = z; name = $1 }
    rel = ($1 ~ /^(focal|center)/ && $2 != 0) ? 100 * $4 / $2 : 0; if (rel < 0) rel = -rel
    if (rel > relWorst) relWorst = rel
    sum2 += z * z; n++
  }
  /^The lens model alone.*over the whole sensor/ { lens = $(NF - 1) + 0; if (lens > lensWorst) lensWorst = lens }
  /^The lens model alone, where the board.s corners were seen/ {
    seen++
    for (i = 1; i < NF; i++) if ($i == "largest") { v = $(i + 1) + 0; if (v > seenWorst) seenWorst = v }
    if (match($0, /[0-9.]+% of the sensor/)) {
      share = substr($0, RSTART, RLENGTH) + 0; if (seen == 1 || share < shareLeast) shareLeast = share
    }
  }
  END {
    printf "largest |error| / sigma %.2f (%s), RMS %.2f over %d parameters\n", worst, name, sqrt(sum2 / n), n
    printf "largest focal length or principal point error %.4f %%\n", relWorst
    printf "lens model alone, largest over the whole sensor %.3f px\n", lensWorst
    if (seen > 0) {
      printf "lens model alone, largest where the corners were seen %.3f px (at least %.1f %% of the sensor)\n",
        seenWorst, shareLeast
    }
  }'

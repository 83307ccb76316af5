#!/usr/bin/env bash
# Calibrates the rig's full-size camera (2448 x 2048, the built-in one, or
# the camera file given) from its rendered checkerboards in the default
# poses, once per noise seed, and
# compares each result with the true camera. Prints per seed each
# parameter's error and stated standard deviation, whether k3 was fitted,
# and where the lens model alone and the whole camera put the true rays,
# over the whole sensor; then the largest error in units of its standard
# deviation and the largest lens-alone error over the seeds. The aims: focal
# lengths and principal point within 0.1 %, errors within about twice their
# standard deviation. Takes about a minute per seed.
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
for seed in $(seq 1 "$SEEDS"); do
  dir="$WORK/seed$seed"
  "$BUILD/tessel-rig" checkerboards ${CAMERA[@]+"${CAMERA[@]}"} --output "$dir" --seed "$seed" > "$WORK/seed$seed.log"
  "$BUILD/tessel-camera" calibrate --board 9x6 --square 30 --output "$dir/camera.json" "$dir"/checkerboard_*.png \
    >> "$WORK/seed$seed.log"
  "$BUILD/tessel-rig" camera-compare --camera "$dir/camera.json" --truth "$dir/camera_truth.json" \
    > "$WORK/seed$seed.compare"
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
  /^The lens model alone/ { lens = $(NF - 1) + 0; if (lens > lensWorst) lensWorst = lens }
  END {
    printf "largest |error| / sigma %.2f (%s), RMS %.2f over %d parameters\n", worst, name, sqrt(sum2 / n), n
    printf "largest focal length or principal point error %.4f %%\n", relWorst
    printf "lens model alone, largest over the whole sensor %.3f px\n", lensWorst
  }'

#!/usr/bin/env bash
# Checks the calibration's own uncertainty estimate on the full-size rig
# scene: 20 noise seeds at realistic noise and at three times that noise,
# each calibrated and compared with the truth. Prints, per channel, the
# predicted and measured error and the median ratio over the grid (1 is
# honest; the aim is within a factor 1.5). Takes a few minutes.
#   scripts/uncertainty-check.sh [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS="${1:-20}"
bash scripts/build.sh build >/dev/null
WORK=out/uncertainty-check
rm -rf "$WORK"
mkdir -p "$WORK"
for noise in 1 3; do
  build/tessel-uncertainty-check --noise "$noise" --runs "$RUNS" --work "$WORK/noise$noise" > "$WORK/noise$noise.log"
  tail -n 5 "$WORK/noise$noise.log"
done

#!/usr/bin/env bash
# Runs tessel end to end on its built-in example: the virtual capture rig
# photographs a headset eye of known optics, tessel calibrates it, adds the
# inverse models, predistorts a picture for the lenses, and the rig measures
# the calibration against the truth; then the rig's camera is calibrated from
# rendered checkerboards and compared with its truth. Everything is written
# under out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
# The tools alone: a build directory that exists already (the test suite's)
# builds just its tools, with its settings unchanged; a fresh one is
# configured without the tests, benchmarks and fuzzers.
if [ -f build/CMakeCache.txt ]; then
  cmake --build build --target tessel tessel-rig tessel-camera tessel-compare --parallel "${BUILD_JOBS:-$(nproc)}" >/dev/null
else
  bash scripts/build.sh build -DTESSEL_TOOLS_ONLY=ON >/dev/null
fi

OUT=out/demo
rm -rf "$OUT"
mkdir -p "$OUT"
TESSEL=build/tessel
RIG=build/tessel-rig
CAMERA=build/tessel-camera
start=$(date +%s.%N)

echo "== 1. Photographing the built-in eye with the virtual capture rig"
$RIG render --output "$OUT/capture" | tail -n 3

echo "== 2. Calibrating it: /bitcodecal"
$TESSEL /bitcodecal "$OUT/capture" "$OUT/capture" "$OUT/solve" "$OUT/capture/calibration_params.json" \
  "$OUT/capture/headset.json" left > "$OUT/calibration.log"
awk '/^Calibration report:/ { show = 1 } /^TESSEL/ { show = 0 } show' "$OUT/calibration.log"
tail -n 1 "$OUT/calibration.log"

echo "== 3. Adding the inverse models: /addinverses"
$TESSEL /addinverses "$OUT/capture/headset.json" > "$OUT/addinverses.log"
grep -E "^(Saved|ERROR)" "$OUT/addinverses.log"

echo "== 4. Predistorting a picture for the lenses: /predistort"
$TESSEL /bitcodeimages "$OUT/capture/dot_pattern.json" "$OUT/pictures" 12 > /dev/null
$TESSEL /predistort "$OUT/capture/headset.json" "$OUT/pictures/left/bb_darts_green_all.png" \
  "$OUT/predistorted.png" 1000 > "$OUT/predistort.log"
ls "$OUT/predistorted.png" > /dev/null

echo "== 5. Measuring the calibration against the truth"
$RIG compare --config "$OUT/capture/headset.json" --truth "$OUT/capture/rig_truth.json" \
  --plots "$OUT/plots" | tee "$OUT/comparison.txt"

echo "== 6. Calibrating the rig's camera from rendered checkerboards, against its truth"
$RIG checkerboards --output "$OUT/boards" > /dev/null && $CAMERA calibrate --board 9x6 --square 30 \
  --output "$OUT/boards/camera.json" "$OUT"/boards/checkerboard_*.png > "$OUT/camera.log" &&
  $RIG camera-compare --camera "$OUT/boards/camera.json" --truth "$OUT/boards/camera_truth.json" \
    --poses "$OUT/boards/board_poses.json" | tail -n +2

end=$(date +%s.%N)
echo
awk -v s="$start" -v e="$end" 'BEGIN { printf "Done in %.1f s.\n", e - s }'
echo "Calibrated headset configuration: $OUT/capture/headset.json"
echo "Calibration log:                  $OUT/calibration.log"
echo "Calibration report and plots:     $OUT/solve/report/left/"
echo "Predistorted picture:             $OUT/predistorted.png"
echo "Error plots:                      $OUT/plots/"
echo "Camera calibration report:        $OUT/boards/camera_report.json"

#!/usr/bin/env bash
# Renders hard capture scenes with tessel-rig, calibrates each with tessel and
# measures the result against the rig's ground truth. One line per scene:
#   scene  exit-status  outcome  worst-channel-RMS-px  focal-error-%  inverse-round-trip
# (the inverse round trip is RMS/largest display pixels over the fitted
# radius, when the run prints it), where outcome is "correct" (exit 0, worst RMS <= 0.05 display px, focal
# within 0.1 %), "WRONG" (exit 0 otherwise), "refused+kept" (failed, headset
# file byte-identical) or "refused+CHANGED".
#
# Usage: scripts/hard_scenes.sh BIN_DIR WORK_DIR [--seed N] [--rig DIR] [scene ...]
#   BIN_DIR   directory holding tessel and tessel-rig
#   WORK_DIR  scratch directory (one sub-directory per scene is replaced)
#   --rig DIR take tessel-rig from DIR (to calibrate the same photographs
#             with another tessel)
# Scenes (all by default): default read-noise read-noise-8 shot-noise defocus-blur defocus-disc
#   strong-lens strong-lens-noisy off-centre bspline-model tangent-model dense-small dense-noisy
#   displaced-one displaced-5pct fov1 occluder dim cropped headset-empty headset-controller
set -uo pipefail

BIN=${1:?BIN_DIR}
WORK=${2:?WORK_DIR}
shift 2
SEED=1
RIG_DIR=$BIN
while [ $# -gt 0 ]; do
  case $1 in
    --seed) SEED=$2; shift 2 ;;
    --rig) RIG_DIR=$2; shift 2 ;;
    *) break ;;
  esac
done
SCENES=("$@")
if [ ${#SCENES[@]} -eq 0 ]; then
  SCENES=(default read-noise read-noise-8 shot-noise defocus-blur defocus-disc strong-lens strong-lens-noisy off-centre
          bspline-model tangent-model dense-small dense-noisy displaced-one displaced-5pct fov1 occluder dim cropped
          headset-empty headset-controller)
fi
RIG="$RIG_DIR/tessel-rig"
TESSEL="$BIN/tessel"
mkdir -p "$WORK"

# Sets top-level keys of a JSON file: json_set FILE KEY VALUE-AS-JSON ...
json_set() {
  python3 - "$@" <<'PY'
import json, sys
path = sys.argv[1]
doc = json.load(open(path))
for key, value in zip(sys.argv[2::2], sys.argv[3::2]):
    doc[key] = json.loads(value)
json.dump(doc, open(path, "w"), indent=3)
PY
}

# A lens twice as strong as the built-in eye's.
strong_truth() {
  "$RIG" render --output "$1/probe" --dots 8 >/dev/null 2>&1
  python3 - "$1/probe/rig_truth.json" "$1/strong_truth.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
for c in ("distortion_red", "distortion_green", "distortion_blue"):
    doc[c]["coeffs"] = [2 * k for k in doc[c]["coeffs"]]
json.dump(doc, open(sys.argv[2], "w"), indent=3)
PY
  rm -rf "$1/probe"
}

# The built-in eye with its projection centre 80 display pixels further right.
off_centre_truth() {
  "$RIG" render --output "$1/probe" --dots 8 >/dev/null 2>&1
  python3 - "$1/probe/rig_truth.json" "$1/off_centre_truth.json" <<'PY'
import json, sys
doc = json.load(open(sys.argv[1]))
doc["proj_ctr"][0] += 80
json.dump(doc, open(sys.argv[2], "w"), indent=3)
PY
  rm -rf "$1/probe"
}

run_scene() {
  local name=$1 dir="$WORK/$1"
  rm -rf "$dir"
  local args=(--output "$dir" --seed "$SEED" --threads 2)
  case $name in
    default) ;;
    read-noise) args+=(--noise 4) ;;                   # read noise 6 grey levels
    read-noise-8) args+=(--noise 5.3) ;;               # read noise 8 grey levels
    shot-noise) args+=(--noise 3 --exposure 240) ;;     # shot noise sigma ~13 at the dots
    defocus-blur) args+=(--blur 3) ;;
    defocus-disc) args+=(--defocus 5) ;;
    strong-lens) strong_truth "$WORK"; args+=(--truth "$WORK/strong_truth.json") ;;
    strong-lens-noisy) strong_truth "$WORK"; args+=(--truth "$WORK/strong_truth.json" --noise 3) ;;
    off-centre) off_centre_truth "$WORK"; args+=(--truth "$WORK/off_centre_truth.json") ;;
    bspline-model|tangent-model) ;;
    dense-small) args+=(--dots 2000 --diameter 6) ;;
    dense-noisy) args+=(--dots 2000 --diameter 6 --noise 2.5) ;;
    displaced-one) args+=(--displace 5 --displacement 14) ;;   # 0.5 % of the dots, ~15 camera px
    displaced-5pct) args+=(--displace 50 --displacement 14) ;;
    fov1) ;;
    occluder) args+=(--occlude 0,0.7,1,1) ;;
    dim) args+=(--exposure 32) ;;
    cropped) ;;
    headset-empty) ;;
    headset-controller) ;;
    *) echo "unknown scene $name" >&2; return 1 ;;
  esac
  if ! "$RIG" render "${args[@]}" >"$WORK/$name.render.log" 2>&1; then
    printf '%-20s render failed (see %s)\n' "$name" "$WORK/$name.render.log"
    return 0
  fi
  case $name in
    fov1) json_set "$dir/calibration_params.json" distortion_model '"DISTORT_FOV1"' ;;
    bspline-model) json_set "$dir/calibration_params.json" distortion_model '"DISTORT_BSPLINE"' ;;
    tangent-model) json_set "$dir/calibration_params.json" distortion_model '"DISTORT_POLY3_TANGENT"' ;;
    # With the default parameters: no outlier rejection.
    displaced-one|displaced-5pct) json_set "$dir/calibration_params.json" enable_outlier_rejection 0 ;;
    cropped)
      # The photographs with their 100 leftmost columns cut off: a camera 100
      # columns narrower whose principal point lies 100 columns further left.
      cp "$dir/camera.json" "$dir/camera_full.json"
      json_set "$dir/camera.json" \
        width "$(python3 -c "import json;print(json.load(open('$dir/camera.json'))['width']-100)")" \
        center_x "$(python3 -c "import json;print(json.load(open('$dir/camera.json'))['center_x']-100)")"
      rm -rf "$dir.tmp"
      "$RIG" render --output "$dir.tmp" --seed "$SEED" --threads 2 --camera "$dir/camera.json" >/dev/null 2>&1
      cp "$dir.tmp"/*.png "$dir/"; rm -rf "$dir.tmp"
      cp "$dir/camera_full.json" "$dir/camera.json" ;;
    headset-empty) echo '{}' >"$dir/headset.json" ;;
    headset-controller) json_set "$dir/headset.json" device_class '"controller"' ;;
  esac
  cp "$dir/headset.json" "$dir/headset.before"
  local start end status
  start=$(date +%s.%N)
  "$TESSEL" /bitcodecal "$dir" "$dir" "$dir/solve" "$dir/calibration_params.json" "$dir/headset.json" left \
    >"$WORK/$name.calib.log" 2>&1
  status=$?
  end=$(date +%s.%N)
  local outcome="" rms="-" focal="-" inverse="-"
  # The inverse's round trip over the whole fitted radius: RMS/largest.
  inverse=$(sed -n 's/^Inverse round trip:.*; RMS \([0-9.]*\), largest \([0-9.]*\) inside the fitted radius.*/\1\/\2/p' \
    "$WORK/$name.calib.log" | head -1)
  [ -z "$inverse" ] && inverse="-"
  if [ $status -eq 0 ]; then
    if ! "$RIG" compare --config "$dir/headset.json" --truth "$dir/rig_truth.json" >"$WORK/$name.compare.log" 2>&1; then
      outcome="WRONG(no-calibration)"
    fi
    rms=$(awk '$1=="red"||$1=="green"||$1=="blue"{if($3>m)m=$3}END{printf "%.4f",m}' "$WORK/$name.compare.log")
    focal=$(sed -n 's/^Focal lengths off by \([-+0-9.]*\) % (x) and \([-+0-9.]*\) % (y).*/\1 \2/p' \
      "$WORK/$name.compare.log" | awk '{a=($1<0)?-$1:$1; b=($2<0)?-$2:$2; printf "%.4f", (a>b)?a:b}')
    if [ -n "${outcome:-}" ]; then :
    elif awk -v r="$rms" -v f="$focal" 'BEGIN{exit !(r<=0.05 && f<=0.1)}'; then outcome=correct; else outcome=WRONG; fi
  elif cmp -s "$dir/headset.json" "$dir/headset.before"; then
    outcome="refused+kept"
  else
    outcome="refused+CHANGED"
  fi
  local why
  why=$(grep -m1 "^ERROR:" "$WORK/$name.calib.log" | cut -c1-110)
  printf '%-20s exit %d  %-16s rms %-8s focal%% %-8s %5.1fs  inv %-15s %s\n' "$name" "$status" "$outcome" "$rms" "$focal" \
    "$(echo "$end - $start" | bc)" "$inverse" "$why"
}

for scene in "${SCENES[@]}"; do run_scene "$scene"; done

#!/usr/bin/env bash
# Runs tessel on a built-in example: generates a dot pattern for one eye of a
# 1440 x 1600 panel and converts it between its two file forms.
# Everything is written under out/demo/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh build >/dev/null

OUT=out/demo
mkdir -p "$OUT"
TESSEL=build/tessel

echo "== Generating a 500-dot pattern for a 1440 x 1600 eye"
$TESSEL /makedotpattern 1440 1600 500 12 "$OUT/dot_pattern.json" | tail -n 2

echo "== Rendering its capture image set (both eyes, three colours)"
$TESSEL /bitcodeimages "$OUT/dot_pattern.json" "$OUT/captures" 12
echo "$(ls "$OUT/captures/left" | wc -l) images per eye in $OUT/captures/left and $OUT/captures/right"

echo "== Converting it to the v1 binary form and back"
$TESSEL /convertjson "$OUT/dot_pattern.json" "$OUT/dot_pattern.bin"
$TESSEL /convertdots "$OUT/dot_pattern.bin" "$OUT/dot_pattern_roundtrip.json" 1440 1600
if cmp -s "$OUT/dot_pattern.json" "$OUT/dot_pattern_roundtrip.json"; then
  echo "Round trip reproduces the pattern exactly ($(stat -c %s "$OUT/dot_pattern.bin") bytes in binary form)."
else
  echo "Round trip differs!" >&2
  exit 1
fi
echo "Results are in $OUT/"

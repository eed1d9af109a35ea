#!/usr/bin/env bash
# Resize Animation (smooth and nearest) to 50 % and Canvas Size to 320 x 240 on 300 frames of
# 640 x 480: time and peak memory, alone and with the undo copy the editor keeps.
source "$(dirname "$0")/bench-setup.sh"
for op in smooth nearest canvas; do
  "$dir/bench/transform_bench" "$op"
  "$dir/bench/transform_bench" "$op" undo
done

#!/usr/bin/env bash
# The optimised save dialog on 100 frames of 640 x 480 (ffmpeg's testsrc2): time of one
# regeneration and the longest stall of the dialog meanwhile.
source "$(dirname "$0")/bench-setup.sh"
ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 100 "$work/f%03d.png"
"$dir/src/cli/loomstep-cli" save "$work"/f*.png -o "$work/anim.gif" --delay 40 >/dev/null
cmake --build "$dir" --target optimize_dialog_bench >/dev/null
"$dir/bench/optimize_dialog_bench" "$work/anim.gif"

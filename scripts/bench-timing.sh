#!/usr/bin/env bash
# The frame timing tools and the onion skin.
# Remove Duplicate Frames on the 300-frame 640 x 480 video-like animation (every frame differs by a
# corner dot, so only a tolerance folds) and on a 1,000-frame 800 x 600 screen recording (typing,
# idle frames, a blinking caret): in-process times of finding and folding the frames with the undo
# history the editor keeps, and whole processes, loomstep-cli edit --dedupe beside loomstep-cli save
# of the same file (the same reading and writing, without the dedupe): elapsed, user and system
# seconds, minor page faults and peak memory. Then the editor view's repaint rate at 1280 x 720
# with three onion frames on each side, offscreen and on an X server.
source "$(dirname "$0")/bench-setup.sh"
photo="${LOOMSTEP_CORPUS_DIR:-../shared/corpus}/gif/wuffs-harvesters.gif"
video=$dir/bench/video300.gif
screen=$dir/bench/screen1000.gif
[[ -f $video ]] || /usr/bin/python3 bench/make_video_like.py "$photo" "$video"
[[ -f $screen ]] || /usr/bin/python3 bench/make_screen_like.py "$screen" 1000
cmake --build "$dir" --target frame_timing_bench onion_paint_bench loomstep-cli >/dev/null
cli=$dir/src/cli/loomstep-cli
echo "load: $(uptime | sed 's/.*load average: //')"
for gif in "$video" "$screen"; do
  for tol in 0 0.05 1; do
    "$dir/bench/frame_timing_bench" "$gif" "$tol"
  done
  echo "  whole processes (elapsed s, user s, system s, minor faults, peak KiB):"
  for tol in 0 1; do
    /usr/bin/time -f "    edit --dedupe=$tol  %e %U %S %R %M" "$cli" edit "$gif" -o "$work/out.gif" --dedupe=$tol >/dev/null
  done
  /usr/bin/time -f "    save (no dedupe) %e %U %S %R %M" "$cli" save "$gif" -o "$work/out.gif" >/dev/null
  echo
done
"$dir/bench/onion_paint_bench" 200
xvfb-run -a -s "-screen 0 1600x1000x24" env QT_QPA_PLATFORM=xcb "$dir/bench/onion_paint_bench" 200 2>/dev/null

#!/usr/bin/env bash
# Opening 300-frame 640 x 480 GIFs in the editor, the video-like file (every image a full frame
# with its own colour table) and the animation of mixed disposal: time to the first painted
# window with its frame list, thumbnails made for it, peak memory.
source "$(dirname "$0")/bench-setup.sh"
photo="${LOOMSTEP_CORPUS_DIR:-../shared/corpus}/gif/wuffs-harvesters.gif"
video=$dir/bench/video300.gif
anim=$dir/bench/anim300.gif
[[ -f $video ]] || /usr/bin/python3 bench/make_video_like.py "$photo" "$video"
[[ -f $anim ]] || /usr/bin/python3 bench/make_animation.py "$photo" "$anim"
cmake --build "$dir" --target first_paint_bench >/dev/null
echo "video-like ($video):"
"$dir/bench/first_paint_bench" "$video"
echo
echo "animation ($anim):"
"$dir/bench/first_paint_bench" "$anim"

#!/usr/bin/env bash
# Opening a 300-frame 640 x 480 animation in the editor: time to the first painted window with
# its frame list, thumbnails made for it, peak memory.
source "$(dirname "$0")/bench-setup.sh"
gif=$dir/bench/anim300.gif
[[ -f $gif ]] || /usr/bin/python3 bench/make_animation.py "${LOOMSTEP_CORPUS_DIR:-../shared/corpus}/gif/wuffs-harvesters.gif" "$gif"
cmake --build "$dir" --target first_paint_bench >/dev/null
"$dir/bench/first_paint_bench" "$gif"

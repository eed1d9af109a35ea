#!/usr/bin/env bash
# The button renderer: one 800 x 800 regeneration of a template's three states, a category
# loaded into the gallery, and whole wizard previews of an 800 x 800 button with three captions
# (GIF written and read back), against the wizard's 100 ms pause before it regenerates.
source "$(dirname "$0")/bench-setup.sh"
cmake --build "$dir" --target button_render_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$dir/bench/button_render_bench" --benchmark_min_time=1

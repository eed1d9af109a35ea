#!/usr/bin/env bash
# The button renderer: one 800 x 800 regeneration of a template's three states (the wizard's
# preview is debounced by 100 ms), and a category loaded into the gallery.
source "$(dirname "$0")/bench-setup.sh"
cmake --build "$dir" --target button_render_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$dir/bench/button_render_bench" --benchmark_min_time=1

#!/usr/bin/env bash
# Filling a 4000 x 4000 one-colour picture with the editor's fill tools: time per fill and peak
# memory, then one whole process for the same work.
source "$(dirname "$0")/bench-setup.sh"
cmake --build "$dir" --target fill_bench >/dev/null
"$dir/bench/fill_bench" --benchmark_min_time=1
/usr/bin/time -f 'whole process: %e s elapsed, %U s user, %M KiB peak' \
  "$dir/bench/fill_bench" --benchmark_filter='BM_FloodFill/0' --benchmark_min_time=0.001

#!/usr/bin/env bash
# Generating each transition effect at 36 steps on 640 x 480 (one preview generation of the dialog),
# then the whole loomstep-cli transition process on a 3-frame 640 x 480 GIF.
source "$(dirname "$0")/bench-setup.sh"
"$dir/bench/transition_bench" --benchmark_repetitions=1
/usr/bin/convert -size 640x480 plasma:red-blue -seed 1 "$work/a.png"
/usr/bin/convert -size 640x480 gradient:orange-navy "$work/b.png"
/usr/bin/convert -size 640x480 plasma:green-yellow -seed 2 "$work/c.png"
"$dir/src/cli/loomstep-cli" save "$work/a.png" "$work/b.png" "$work/c.png" -o "$work/in.gif" >/dev/null
echo "effect  seconds user sys maxRSS-KB  (loomstep-cli transition --length 36)"
for effect in slide fade rotate sparkles zoom-rotate clock; do
  /usr/bin/time -f "$effect %e %U %S %M" "$dir/src/cli/loomstep-cli" transition "$work/in.gif" -o "$work/out.gif" \
    --effect "$effect" --length 36 >/dev/null
done

#!/usr/bin/env bash
# Animated text: the dialog's preview with a long typed text over 640 x 480 (skipped after one
# count, memory stays low), then loomstep-cli text as whole processes: a usual effect pair on a
# 640 x 480 GIF, and a 3000-letter Type over 2000 x 2000 that is refused before drawing.
source "$(dirname "$0")/bench-setup.sh"
"$dir/bench/text_dialog_bench" 2000
"$dir/bench/text_dialog_bench" 20
/usr/bin/convert -size 640x480 plasma:red-blue -seed 1 "$work/a.png"
/usr/bin/convert -size 2000x2000 gradient:orange-navy "$work/big.png"
"$dir/src/cli/loomstep-cli" save "$work/a.png" -o "$work/in.gif" >/dev/null
"$dir/src/cli/loomstep-cli" save "$work/big.png" -o "$work/big.gif" >/dev/null
echo "case  seconds user sys maxRSS-KB exit"
/usr/bin/time -f "slide-in/slide-out %e %U %S %M %x" "$dir/src/cli/loomstep-cli" text "$work/in.gif" -o "$work/out.gif" \
  --font "DejaVu Sans" --size 48 --text "Animated" >/dev/null
/usr/bin/time -f "zoom-rotate-in/merge %e %U %S %M %x" "$dir/src/cli/loomstep-cli" text "$work/in.gif" -o "$work/out.gif" \
  --font "DejaVu Sans" --size 48 --antialias --text "Animated" --in zoom-rotate-in --out merge-horizontally >/dev/null
text=$(printf 'w%.0s' $(seq 3000))
/usr/bin/time -f "type-3000-on-2000x2000 %e %U %S %M %x" "$dir/src/cli/loomstep-cli" text "$work/big.gif" -o "$work/refused.gif" \
  --font "DejaVu Sans" --text "$text" --in type --out type >/dev/null || true
test ! -e "$work/refused.gif" && echo "refused: no file written"

#!/usr/bin/env bash
# The smallest GIF at a quality: loomstep-cli save --quality along its range against gifski's curve
# (-Q 20 .. 100) and gifsicle's (-O3 --lossy=20 .. 200 on ffmpeg's palettegen GIF, its time
# counted with ffmpeg's), on two clips of 100 frames 640 x 480 (a pan over a photograph, every
# frame different; a screen recording, flat colours and small changes), in one run: size, mean
# and worst-frame PSNR against the source frames, elapsed and user CPU time; ours interpolated at
# every peer point's PSNR with the size ratio and the worst ratio of each curve; and the curves as
# PNG plots in OUT. Other work on the machine slows every tool of the run alike: note `uptime`.
# gifski is a benchmark peer only: install it outside the repository (npm install gifski) and
# point GIFSKI at its binary. Usage: scripts/bench-quality.sh [OUT]
source "$(dirname "$0")/bench-setup.sh"
out=${1:-/tmp/loomstep-bench-quality}
mkdir -p "$out"
gifski=${GIFSKI:-$(command -v gifski || true)}
if [ -z "$gifski" ] || [ ! -x "$gifski" ]; then
  echo "gifski not found: npm install gifski outside the repository, then GIFSKI=.../bin/debian/gifski $0" >&2
  exit 1
fi
uptime
for kind in video screen; do
  mkdir -p "$work/$kind"
  /usr/bin/python3 bench/make_quality_frames.py "$kind" "$work/$kind/frames" 100
  echo "== $kind: 100 frames 640 x 480"
  /usr/bin/python3 bench/quality_compare.py "$work/$kind" "$work/$kind/frames" "$dir/src/cli/loomstep-cli" \
    "$gifski" "$out/quality-$kind.png" "$kind"
done
uptime
echo "plots: $out/quality-video.png $out/quality-screen.png"

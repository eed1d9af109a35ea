#!/usr/bin/env bash
# Animated WebP, APNG, AVIF, MP4 and WebM: loomstep-cli save beside each format's reference tool at
# the same setting (img2webp -lossy -q / -lossless, ffmpeg -f apng -pred mixed, avifenc with the
# same quantizer, speed and 4:2:0, ffmpeg libx264 -crf, ffmpeg libvpx-vp9 -crf -b:v 0 -cpu-used 4),
# on two clips of 100 frames 640 x 480 (a pan over a photograph; a screen recording), one
# whole-process run each: size, mean and worst-frame PSNR against the source frames, elapsed,
# user and system time, peak memory, and a size/PSNR plot per clip in OUT.
# Usage: scripts/bench-formats.sh [OUT]   (FORMATS="webp mp4" runs only those)
source "$(dirname "$0")/bench-setup.sh"
out=${1:-/tmp/loomstep-bench-formats}
mkdir -p "$out"
cmake --build "$dir" --target loomstep-cli >/dev/null
for kind in video screen; do
  mkdir -p "$work/$kind"
  /usr/bin/python3 bench/make_quality_frames.py "$kind" "$work/$kind/frames" 100
  echo "== $kind: 100 frames 640 x 480, 40 ms each ($(uptime | sed 's/.*load/load/'))"
  /usr/bin/python3 bench/formats_compare.py "$work/$kind" "$work/$kind/frames" "$dir/src/cli/loomstep-cli" \
    "$out/formats-$kind.png" "$kind"
done
echo "plots: $out/formats-video.png $out/formats-screen.png"

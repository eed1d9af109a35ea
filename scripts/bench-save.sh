#!/usr/bin/env bash
# Saving 100 frames of 640 x 480 video-like content (ffmpeg's testsrc2) as an animated GIF:
# loomstep-cli save beside ImageMagick (-layers Optimize) and ffmpeg (palettegen + paletteuse)
# in one run: time, file size and PSNR against the frames.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test bench
dir=${LOOMSTEP_BUILD_DIR:-build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/frames"
ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 100 "$work/frames/f%03d.png"
cat > "$work/policy.xml" <<'XML'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML
/usr/bin/python3 - "$work" "$dir/src/cli/loomstep-cli" <<'PY'
import glob, math, os, subprocess, sys, time
from PIL import Image, ImageChops, ImageSequence, ImageStat
work, cli = sys.argv[1:3]
frames = sorted(glob.glob(f"{work}/frames/*.png"))
env = dict(os.environ, MAGICK_CONFIGURE_PATH=work)
runs = {
    "Loomstep (Floyd-Steinberg)": [cli, "save", *frames, "-o", f"{work}/ours.gif", "--delay", "40"],
    "Loomstep --merge-colors": [cli, "save", *frames, "-o", f"{work}/ours-m.gif", "--delay", "40", "--merge-colors"],
    "Loomstep --dither nearest": [cli, "save", *frames, "-o", f"{work}/ours-n.gif", "--delay", "40", "--dither", "nearest"],
    "ImageMagick -layers Optimize": ["/usr/bin/convert", "-delay", "4", *frames, "-layers", "Optimize", f"{work}/im.gif"],
    "ffmpeg palettegen+paletteuse": ["ffmpeg", "-v", "error", "-y", "-framerate", "25", "-i", f"{work}/frames/f%03d.png",
                                     "-filter_complex", "split[a][b];[a]palettegen[p];[b][p]paletteuse", f"{work}/ff.gif"],
}
sources = [Image.open(f).convert("RGB") for f in frames]
def psnr(path):
    total, n = 0.0, 0
    with Image.open(path) as im:
        for src, frame in zip(sources, ImageSequence.Iterator(im)):
            d = ImageStat.Stat(ImageChops.difference(src, frame.convert("RGB")))
            total += sum(d.sum2)
            n += src.width * src.height * 3
    return 10 * math.log10(255 * 255 / (total / n))
results = {}
for name, cmd in runs.items():
    best = None
    for _ in range(3):
        t0 = time.perf_counter()
        subprocess.run(cmd, check=True, env=env, capture_output=True)
        t = time.perf_counter() - t0
        best = t if best is None else min(best, t)
    out = [a for a in cmd if a.endswith(".gif")][-1]
    results[name] = (best, os.path.getsize(out), psnr(out))
print(f"{'who':32} {'seconds':>8} {'bytes':>10} {'PSNR dB':>8}")
for name, (t, size, p) in results.items():
    print(f"{name:32} {t:8.2f} {size:10d} {p:8.2f}")
PY

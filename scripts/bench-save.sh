#!/usr/bin/env bash
# Saving 100 frames of 640 x 480 video-like content (ffmpeg's testsrc2) as an animated GIF:
# loomstep-cli save beside ImageMagick (-layers Optimize) and ffmpeg (palettegen + paletteuse)
# in one run: whole-process time (elapsed, user, system; median of 3), minor page faults, peak
# memory, file size and PSNR against the frames.
source "$(dirname "$0")/bench-setup.sh"
mkdir "$work/frames"
ffmpeg -v error -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 100 "$work/frames/f%03d.png"
/usr/bin/python3 - "$work" "$dir/src/cli/loomstep-cli" <<'PY'
import glob, os, sys
from PIL import Image, ImageSequence
sys.path.insert(0, "bench")
from peers import process_figures, psnr, squared_error
work, cli = sys.argv[1:3]
frames = sorted(glob.glob(f"{work}/frames/*.png"))
runs = {
    "Loomstep (Floyd-Steinberg)": [cli, "save", *frames, "-o", f"{work}/ours.gif", "--delay", "40"],
    "Loomstep --merge-colors": [cli, "save", *frames, "-o", f"{work}/ours-m.gif", "--delay", "40", "--merge-colors"],
    "Loomstep --dither nearest": [cli, "save", *frames, "-o", f"{work}/ours-n.gif", "--delay", "40", "--dither", "nearest"],
    "ImageMagick -layers Optimize": ["/usr/bin/convert", "-delay", "4", *frames, "-layers", "Optimize", f"{work}/im.gif"],
    "ffmpeg palettegen+paletteuse": ["ffmpeg", "-v", "error", "-y", "-framerate", "25", "-i", f"{work}/frames/f%03d.png",
                                     "-filter_complex", "split[a][b];[a]palettegen[p];[b][p]paletteuse", f"{work}/ff.gif"],
}
sources = [Image.open(f).convert("RGB") for f in frames]
def file_psnr(path):
    total, n = 0.0, 0
    with Image.open(path) as im:
        for src, frame in zip(sources, ImageSequence.Iterator(im)):
            total += squared_error(src, frame.convert("RGB"))
            n += src.width * src.height * 3
    return psnr(total, n)
results = {}
for name, cmd in runs.items():
    out = [a for a in cmd if a.endswith(".gif")][-1]
    results[name] = (process_figures(cmd), os.path.getsize(out), file_psnr(out))
print(f"{'who':30} {'elapsed':>7} {'user':>6} {'sys':>6} {'faults':>8} {'peak MiB':>8} {'bytes':>10} {'PSNR dB':>8}")
for name, (r, size, p) in results.items():
    print(f"{name:30} {r['elapsed']:7.2f} {r['user']:6.2f} {r['sys']:6.2f} {r['faults']:8.0f} {r['peak']:8.0f} "
          f"{size:10d} {p:8.2f}")
PY

#!/usr/bin/env bash
# 50 kept frames (every second frame of 4 s) of a 640 x 360, 25 fps H.264 clip made from
# ffmpeg's testsrc2: loomstep-cli video beside ffmpeg's own -ss/-t + select + palettegen/paletteuse
# in one run: best-of-3 time, file size, and PSNR of both against ffmpeg's plain decode of the
# same frames.
source "$(dirname "$0")/bench-setup.sh"
ffmpeg -v error -f lavfi -i testsrc2=size=640x360:rate=25:duration=20 -c:v libx264 -preset fast -pix_fmt yuv420p "$work/clip.mp4"
mkdir "$work/ref"
ffmpeg -v error -ss 4 -t 4 -i "$work/clip.mp4" -vf 'select=not(mod(n\,2))' -fps_mode vfr "$work/ref/f%03d.png"
/usr/bin/python3 - "$work" "$dir/src/cli/loomstep-cli" <<'PY'
import glob, os, sys
from PIL import Image, ImageSequence
sys.path.insert(0, "bench")
from peers import best_time, psnr, squared_error
work, cli = sys.argv[1:3]
clip = f"{work}/clip.mp4"
runs = {
    "loomstep-cli video --every 2": [cli, "video", clip, "-o", f"{work}/ours.gif", "--from", "4", "--to", "7.96", "--every", "2"],
    "loomstep-cli video --merge-colors": [cli, "video", clip, "-o", f"{work}/ours-m.gif", "--from", "4", "--to", "7.96",
                                          "--every", "2", "--merge-colors"],
    "ffmpeg select+palettegen/use": ["ffmpeg", "-v", "error", "-y", "-ss", "4", "-t", "4", "-i", clip, "-filter_complex",
                                     "select=not(mod(n\\,2)),split[a][b];[a]palettegen[p];[b][p]paletteuse",
                                     "-fps_mode", "vfr", f"{work}/ff.gif"],
}
refs = [Image.open(f).convert("RGB") for f in sorted(glob.glob(f"{work}/ref/*.png"))]
def file_psnr(path):
    total, n, frames = 0.0, 0, 0
    with Image.open(path) as im:
        for src, frame in zip(refs, ImageSequence.Iterator(im)):
            total += squared_error(src, frame.convert("RGB"))
            n += src.width * src.height * 3
            frames += 1
    return psnr(total, n), frames
results = {}
for name, cmd in runs.items():
    out = [a for a in cmd if a.endswith(".gif")][-1]
    t = best_time(cmd)
    results[name] = (t, os.path.getsize(out), *file_psnr(out))
print(f"{len(refs)} reference frames")
print(f"{'who':36} {'seconds':>8} {'bytes':>10} {'PSNR dB':>8} {'frames':>6}")
for name, (t, size, p, frames) in results.items():
    print(f"{name:36} {t:8.2f} {size:10d} {p:8.2f} {frames:6d}")
ours, ff = results["loomstep-cli video --every 2"], results["ffmpeg select+palettegen/use"]
print(f"time ratio ours/ffmpeg {ours[0] / ff[0]:.2f}, size ratio {ours[1] / ff[1]:.2f}")
PY

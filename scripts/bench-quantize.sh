#!/usr/bin/env bash
# Reducing a 1920 x 1080 photograph to 256 colours: Loomstep's ditherers beside ImageMagick and
# ffmpeg with Floyd-Steinberg in one run: time, megapixels per second and PSNR.
source "$(dirname "$0")/bench-setup.sh"
photo=${1:-/usr/share/backgrounds/mate/nature/Garden.jpg}
/usr/bin/convert "$photo" -resize '1920x1080!' "$work/in.png"
LOOMSTEP_BENCH_PICTURE=$work/in.png "$dir/bench/quantize_bench" --benchmark_format=json >"$work/ours.json" 2>/dev/null
/usr/bin/python3 - "$work" <<'PY'
import json, sys
from PIL import Image
sys.path.insert(0, "bench")
from peers import best_time, psnr, squared_error
work = sys.argv[1]
src = Image.open(f"{work}/in.png").convert("RGB")
mp = src.width * src.height / 1e6
def file_psnr(path):
    return psnr(squared_error(src, Image.open(path).convert("RGB")), src.width * src.height * 3)
runs = {b["name"]: b for b in json.load(open(f"{work}/ours.json"))["benchmarks"]}
print(f"{'who, dithering':32} {'seconds':>8} {'MP/s':>7} {'PSNR dB':>8}")
for name, b in runs.items():
    if name.startswith("Reduce/"):
        print(f"{'Loomstep ' + name.split('/')[1]:32} {b['real_time'] / 1000:8.3f} {b['megapixels_per_second']:7.2f} {b['psnr_db']:8.2f}")
peers = {
    "ImageMagick FloydSteinberg": ["/usr/bin/convert", f"{work}/in.png", "-dither", "FloydSteinberg", "-colors", "256",
                                   f"PNG8:{work}/im.png"],
    "ffmpeg floyd_steinberg": ["ffmpeg", "-v", "error", "-y", "-i", f"{work}/in.png", "-filter_complex",
                               "split[a][b];[a]palettegen=max_colors=256[p];[b][p]paletteuse=dither=floyd_steinberg",
                               f"{work}/ff.png"],
}
ours = runs["Reduce/FloydSteinberg"]["real_time"] / 1000
for name, cmd in peers.items():
    t = best_time(cmd)
    out = cmd[-1].removeprefix("PNG8:")
    print(f"{name:32} {t:8.3f} {mp / t:7.2f} {file_psnr(out):8.2f}   Loomstep Floyd-Steinberg is {t / ours:.1f}x faster")
print(f"nearest-colour table per palette: {runs['TableByBlocks']['real_time']:.1f} us made on use, "
      f"{runs['TableFilledWhole']['real_time']:.0f} us filled whole")
PY

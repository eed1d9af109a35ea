#!/usr/bin/env bash
# Opening a 300-frame 640 x 480 animation with local colour tables and mixed disposal, every
# frame decoded and composed: Loomstep beside ffmpeg, Pillow and ImageMagick in one run, in
# frames per second, and Loomstep's peak memory beside the frames' own size.
source "$(dirname "$0")/bench-setup.sh"
gif=$dir/bench/anim300.gif
[[ -f $gif ]] || /usr/bin/python3 bench/make_animation.py "${LOOMSTEP_CORPUS_DIR:-../shared/corpus}/gif/wuffs-harvesters.gif" "$gif"
LOOMSTEP_BENCH_GIF=$gif "$dir/bench/open_render_bench" --benchmark_format=json >"$work/ours.json" 2>/dev/null
/usr/bin/python3 - "$gif" "$work" "$dir" <<'PY'
import json, subprocess, sys
sys.path.insert(0, "bench")
from peers import best_time
gif, work, build = sys.argv[1:4]
frames = 300
ours = {b["name"].split("/")[0]: b["frames_per_second"] for b in json.load(open(f"{work}/ours.json"))["benchmarks"]}
pillow = ("from PIL import Image, ImageSequence\n"
          f"im = Image.open({gif!r})\n"
          "for f in ImageSequence.Iterator(im): f.convert('RGBA').tobytes()\n")
peers = {
    "ffmpeg": ["ffmpeg", "-v", "error", "-i", gif, "-f", "rawvideo", "-pix_fmt", "rgba", "-y", "/dev/null"],
    "Pillow": ["/usr/bin/python3", "-c", pillow],
    "ImageMagick": ["/usr/bin/convert", gif, "-coalesce", "rgba:/dev/null"],
}
rates = {name: frames / best_time(cmd) for name, cmd in peers.items()}
print(f"{'reader':14} {'frames/s':>9} {'Loomstep is':>12}")
print(f"{'Loomstep':14} {ours['OpenAndRender']:9.0f} {'':>12}   (reading alone: {ours['ReadOnly']:.0f} frames/s)")
for name, r in rates.items():
    print(f"{name:14} {r:9.0f} {ours['OpenAndRender'] / r:11.2f}x")
peak = subprocess.run(["/usr/bin/time", "-f", "%M", f"{build}/src/cli/loomstep-cli", "info", gif],
                      capture_output=True, text=True, check=True).stderr.strip().splitlines()[-1]
own = frames * 640 * 480 * 4 / 1024
print(f"peak memory {int(peak) / 1024:.0f} MiB for {own / 1024:.0f} MiB of frames: {int(peak) / own:.2f}x")
PY

#!/usr/bin/env bash
# Opening 300-frame 640 x 480 GIFs, every frame decoded and composed, two workloads: a video-like
# file (every image the full frame with its own colour table, as converted videos and screen
# recordings are) and an animation of mixed disposal whose images are mostly patches. For each:
# the in-process rate, then whole processes (loomstep-cli info beside ffmpeg, Pillow and
# ImageMagick in one run): elapsed, user and system seconds, minor page faults and peak memory.
source "$(dirname "$0")/bench-setup.sh"
photo="${LOOMSTEP_CORPUS_DIR:-../shared/corpus}/gif/wuffs-harvesters.gif"
video=$dir/bench/video300.gif
anim=$dir/bench/anim300.gif
[[ -f $video ]] || /usr/bin/python3 bench/make_video_like.py "$photo" "$video"
[[ -f $anim ]] || /usr/bin/python3 bench/make_animation.py "$photo" "$anim"
for name in video anim; do
  LOOMSTEP_BENCH_GIF=${!name} "$dir/bench/open_render_bench" --benchmark_format=json >"$work/$name.json" 2>/dev/null
done
/usr/bin/python3 - "$video" "$anim" "$work" "$dir" <<'PY'
import json, sys
sys.path.insert(0, "bench")
from peers import figures_table, process_figures
video, anim, work, build = sys.argv[1:5]
frames, own = 300, 300 * 640 * 480 * 4 / 1048576
workloads = [("video-like: every image a full frame with its own colour table", video, "video"),
             ("animation: mixed disposal, mostly patches", anim, "anim")]
for title, gif, key in workloads:
    ours = {b["name"].split("/")[0]: b["frames_per_second"] for b in json.load(open(f"{work}/{key}.json"))["benchmarks"]}
    pillow = ("from PIL import Image, ImageSequence\n"
              f"im = Image.open({gif!r})\n"
              "for f in ImageSequence.Iterator(im): f.convert('RGBA').tobytes()\n")
    runs = {
        "Loomstep (cli info)": [f"{build}/src/cli/loomstep-cli", "info", gif],
        "ffmpeg (to raw RGBA)": ["ffmpeg", "-v", "error", "-i", gif, "-f", "rawvideo", "-pix_fmt", "rgba", "-y", "/dev/null"],
        "Pillow": ["/usr/bin/python3", "-c", pillow],
        "ImageMagick": ["/usr/bin/convert", gif, "-coalesce", "rgba:/dev/null"],
    }
    results = {name: process_figures(cmd) for name, cmd in runs.items()}
    print(f"{title}: {frames} frames of 640 x 480 ({own:.0f} MiB)")
    print(f"  in-process: open and render {ours['OpenAndRender']:.0f} frames/s, reading alone {ours['ReadOnly']:.0f} frames/s")
    print("  whole processes, median of 3 (seconds, minor faults, peak):")
    figures_table(results, "Loomstep (cli info)")
    mine, ff = results["Loomstep (cli info)"], results["ffmpeg (to raw RGBA)"]
    print(f"  Loomstep / ffmpeg elapsed: {mine['elapsed'] / ff['elapsed']:.2f}   "
          f"peak memory {mine['peak']:.0f} MiB for {own:.0f} MiB of frames: {mine['peak'] / own:.2f}x")
    print()
PY

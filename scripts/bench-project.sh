#!/usr/bin/env bash
# Project files, recovery copies and keeping unchanged frames, on the video-like GIF of
# bench-open.sh (300 frames of 640 x 480, every image the full frame with its own colour table):
#  1. saving and opening a project against saving (default options) and opening a GIF, in-process
#     and as whole processes, with the file sizes; and the picture codec beside lossless WebP and PNG;
#  2. saving the GIF again after one frame was changed: keeping the other frames' images against
#     encoding every frame (time, size, images byte-identical to the original's, frames identical by
#     pixel to the document);
#  3. the editor's event loop while a recovery copy of the animation is written.
source "$(dirname "$0")/bench-setup.sh"
photo="${LOOMSTEP_CORPUS_DIR:-../shared/corpus}/gif/wuffs-harvesters.gif"
video=$dir/bench/video300.gif
[[ -f $video ]] || /usr/bin/python3 bench/make_video_like.py "$photo" "$video"
cmake --build "$dir" --target project_bench recovery_pause_bench loomstep-cli >/dev/null
cli=$dir/src/cli/loomstep-cli
echo "load: $(uptime)"
echo

echo "== 1. in-process (ms per run; bytes written)"
LOOMSTEP_BENCH_GIF=$video "$dir/bench/project_bench" --benchmark_format=console 2>/dev/null | grep -E "^(Save|Open|Resave)"
echo

# The animation as made in the editor, with no GIF behind its frames: its pictures, 40 ms each.
"$cli" frames "$video" "$work/frames"
"$cli" save "$work"/frames/frame-*.png --delay 40 -o "$work/new.loomstep" >/dev/null
# One frame changed: the editor's Invert on frame 150 (and the document that gives, as a project).
"$cli" edit "$video" --invert --frames 150 -o "$work/doc.loomstep" >/dev/null

/usr/bin/python3 - "$cli" "$work" "$video" <<'PY'
import glob, os, subprocess, sys, time
sys.path.insert(0, "bench")
from peers import figures_table, process_figures
from gif_images import images
cli, work, video = sys.argv[1:4]
size = lambda p: os.path.getsize(p) / 1048576

print("== 1. whole processes, median of 3 (seconds, minor faults, peak)")
runs = {
    "save as GIF (defaults)": [cli, "save", f"{work}/new.loomstep", "-o", f"{work}/new.gif"],
    "save as project": [cli, "save", f"{work}/new.loomstep", "-o", f"{work}/out.loomstep"],
    "open GIF (info)": [cli, "info", f"{work}/new.gif"],
    "open project (info)": [cli, "info", f"{work}/out.loomstep"],
}
results = {name: process_figures(cmd) for name, cmd in runs.items()}
figures_table(results, "save as GIF (defaults)")
print(f"  a process that only reads the project: {results['open project (info)']['elapsed']:.2f} s; "
      f"saving = save run - that")
print(f"  sizes: GIF {size(f'{work}/new.gif'):.1f} MiB, project {size(f'{work}/out.loomstep'):.1f} MiB")

print("\n== 1. the picture codec: the project's pictures beside lossless WebP and PNG of the same frames")
pngs = sorted(glob.glob(f"{work}/frames/frame-*.png"))
png_bytes = sum(os.path.getsize(p) for p in pngs)
start = time.perf_counter()
for p in pngs:
    subprocess.run(["cwebp", "-quiet", "-lossless", "-z", "6", p, "-o", p + ".webp"], check=True)
webp_took = time.perf_counter() - start
webp_bytes = sum(os.path.getsize(p + ".webp") for p in pngs)
start = time.perf_counter()
for p in pngs:
    subprocess.run(["dwebp", "-quiet", p + ".webp", "-o", "/dev/null"], check=True)
webp_read = time.perf_counter() - start
print(f"  project (the frame store's compact form): {size(f'{work}/out.loomstep'):6.1f} MiB, "
      f"written and read in the timings above")
print(f"  lossless WebP (cwebp -z 6, one process a frame): {webp_bytes / 1048576:6.1f} MiB, "
      f"{webp_took:.1f} s to encode, {webp_read:.1f} s to decode")
print(f"  PNG (zlib, as loomstep-cli frames writes them): {png_bytes / 1048576:6.1f} MiB")

print("\n== 2. saving the GIF again after changing frame 150")
runs = {
    "keeping unchanged frames": [cli, "edit", video, "--invert", "--frames", "150", "-o", f"{work}/keep.gif"],
    "every frame encoded": [cli, "edit", video, "--invert", "--frames", "150", "--reencode-all", "-o", f"{work}/full.gif"],
    "reading alone (info)": [cli, "info", video],
}
results = {name: process_figures(cmd) for name, cmd in runs.items()}
figures_table(results, "every frame encoded")
read = results["reading alone (info)"]["elapsed"]
keep, full = (results[k]["elapsed"] - read for k in ("keeping unchanged frames", "every frame encoded"))
print(f"  saving alone (run - reading): keeping {keep:.2f} s, every frame {full:.2f} s: {keep / full:.3f}x")
print(f"  sizes: original {size(video):.2f} MiB, keeping {size(f'{work}/keep.gif'):.2f} MiB, "
      f"every frame {size(f'{work}/full.gif'):.2f} MiB")
old, new = images(video), images(f"{work}/keep.gif")
changed = [i + 1 for i, (a, b) in enumerate(zip(old, new)) if a != b]
print(f"  images: {len(new)} written, {len(new) - len(changed)} byte-identical to the original's, "
      f"different: frames {changed}")
same = []
for name in ("keep.gif", "doc.loomstep"):
    subprocess.run([cli, "frames", f"{work}/{name}", f"{work}/px-{name}"], check=True)
a = sorted(glob.glob(f"{work}/px-keep.gif/*.png"))
b = sorted(glob.glob(f"{work}/px-doc.loomstep/*.png"))
differ = [i + 1 for i, (x, y) in enumerate(zip(a, b)) if open(x, "rb").read() != open(y, "rb").read()]
print(f"  frames identical by pixel to the document: {len(a) - len(differ)} of {len(a)}; differ: {differ}")
PY
echo

echo "== 3. recovery copies written while the editor runs"
"$dir/bench/recovery_pause_bench" "$video"

#!/usr/bin/python3
"""The size/quality comparison: every run's file against the source frames (mean and worst-frame
PSNR, frames matched by time so that joined frames count once per source frame), its size, and
its elapsed and user CPU time; a table on standard output and the size/quality curve as a PNG.
Usage: quality_compare.py WORK FRAMES_DIR CLI GIFSKI PLOT.png [workload name]"""

import glob
import os
import resource
import subprocess
import sys
import time

from PIL import Image, ImageDraw, ImageSequence

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peers import psnr, squared_error  # noqa: E402

DELAY_MS = 40


def timed(cmd):
    """Elapsed and user CPU seconds of one run (children's CPU, which is where the work is)."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(cmd, check=True, capture_output=True)
    elapsed = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return elapsed, after.ru_utime - before.ru_utime


def frame_psnrs(path, sources):
    out = []
    with Image.open(path) as im:
        for frame in ImageSequence.Iterator(im):
            shown = frame.convert("RGB")
            repeat = max(1, round(frame.info.get("duration", DELAY_MS) / DELAY_MS))
            for _ in range(repeat):
                if len(out) == len(sources):
                    break
                src = sources[len(out)]
                error = squared_error(src, shown)
                # a frame shown exactly counts as 100 dB, so that means stay finite
                out.append(psnr(error, src.width * src.height * 3) if error > 0 else 100.0)
    return out


def plot(results, path, title, colours=None):
    """Size against mean PSNR, one line per tool family (colours: family -> RGB)."""
    w, h, m = 900, 600, 70
    img = Image.new("RGB", (w, h), "white")
    d = ImageDraw.Draw(img)
    unit, unit_name = (1e6, "MB") if max(r["size"] for r in results) >= 2e6 else (1e3, "kB")
    sizes = [r["size"] / unit for r in results]
    quals = [r["mean"] for r in results]
    x0, x1 = 0, max(sizes) * 1.05
    y0, y1 = min(quals) - 0.5, max(quals) + 0.5
    sx = lambda v: m + (v - x0) / (x1 - x0) * (w - 2 * m)  # noqa: E731
    sy = lambda v: h - m - (v - y0) / (y1 - y0) * (h - 2 * m)  # noqa: E731
    d.rectangle((m, m, w - m, h - m), outline="black")
    for k in range(6):
        xv = x0 + (x1 - x0) * k / 5
        yv = y0 + (y1 - y0) * k / 5
        d.text((sx(xv) - 12, h - m + 6), f"{xv:.1f}", fill="black")
        d.text((8, sy(yv) - 6), f"{yv:.1f}", fill="black")
    d.text((w // 2 - 40, h - 30), f"size ({unit_name})", fill="black")
    d.text((8, 20), f"mean PSNR (dB) - {title}", fill="black")
    colours = colours or {"loomstep": (200, 30, 30), "gifski": (30, 90, 200), "gifsicle": (30, 150, 60),
               "ffmpeg": (150, 90, 0), "imagemagick": (120, 0, 150)}
    families = {}
    for r in results:
        families.setdefault(r["family"], []).append(r)
    for k, (fam, rs) in enumerate(families.items()):
        c = colours.get(fam, (0, 0, 0))
        pts = sorted((sx(r["size"] / unit), sy(r["mean"])) for r in rs)
        if len(pts) > 1:
            d.line(pts, fill=c, width=2)
        for p in pts:
            d.ellipse((p[0] - 4, p[1] - 4, p[0] + 4, p[1] + 4), fill=c)
        d.text((w - m - 150, m + 10 + 16 * k), fam, fill=c)
    img.save(path)


def main():
    work, frames_dir, cli, gifski, plot_path = sys.argv[1:6]
    title = sys.argv[6] if len(sys.argv) > 6 else ""
    frames = sorted(glob.glob(f"{frames_dir}/*.png"))
    sources = [Image.open(f).convert("RGB") for f in frames]
    base = [cli, "save", *frames, "--delay", str(DELAY_MS)]
    runs = []  # name, family, command, output (or a function deriving the file from an earlier one)
    runs.append(("loomstep plain (Floyd-Steinberg)", "plain", base + ["-o", f"{work}/plain.gif"], f"{work}/plain.gif"))
    runs.append(("loomstep --dither nearest", "plain", base + ["--dither", "nearest", "-o", f"{work}/near.gif"],
                 f"{work}/near.gif"))
    for q in (100, 95, 90, 85, 80, 70, 50, 30):
        runs.append((f"loomstep --quality {q}", "loomstep", base + ["--quality", str(q), "-o", f"{work}/q{q}.gif"],
                     f"{work}/q{q}.gif"))
    for q in (50, 70, 87, 95):
        runs.append((f"gifski -Q {q}", "gifski",
                     [gifski, "-Q", str(q), "--fps", str(1000 // DELAY_MS), "-o", f"{work}/gs{q}.gif", *frames],
                     f"{work}/gs{q}.gif"))
    runs.append(("gifsicle -O3 (on nearest)", "gifsicle",
                 ["gifsicle", "-O3", f"{work}/near.gif", "-o", f"{work}/gc.gif"], f"{work}/gc.gif"))
    for lossy in (20, 60, 100):
        runs.append((f"gifsicle -O3 --lossy={lossy}", "gifsicle",
                     ["gifsicle", "-O3", f"--lossy={lossy}", f"{work}/near.gif", "-o", f"{work}/gl{lossy}.gif"],
                     f"{work}/gl{lossy}.gif"))
    runs.append(("ffmpeg palettegen diff + paletteuse none", "ffmpeg",
                 ["ffmpeg", "-v", "error", "-y", "-framerate", str(1000 // DELAY_MS), "-i", f"{frames_dir}/f%03d.png",
                  "-filter_complex", "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=none",
                  f"{work}/ff.gif"], f"{work}/ff.gif"))
    runs.append(("ImageMagick -layers Optimize", "imagemagick",
                 ["/usr/bin/convert", "-delay", str(DELAY_MS // 10), *frames, "-layers", "Optimize", f"{work}/im.gif"],
                 f"{work}/im.gif"))
    results = []
    print(f"{'who':42} {'bytes':>10} {'mean dB':>8} {'worst dB':>8} {'elapsed s':>9} {'user s':>7}", flush=True)
    for name, family, cmd, out in runs:
        elapsed, user = timed(cmd)
        p = frame_psnrs(out, sources)
        r = {"name": name, "family": family, "size": os.path.getsize(out), "mean": sum(p) / len(p),
             "worst": min(p), "elapsed": elapsed, "user": user}
        results.append(r)
        print(f"{name:42} {r['size']:10d} {r['mean']:8.2f} {r['worst']:8.2f} {elapsed:9.2f} {user:7.2f}", flush=True)
    plot([r for r in results if r["family"] != "plain"], plot_path, title)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The size/quality comparison on one clip: loomstep-cli save --quality along its whole range,
gifski -Q 20 .. 100, and gifsicle -O3 --lossy=20 .. 200 on ffmpeg's palettegen GIF. Every file
is measured against the source frames (mean and worst-frame PSNR, frames matched by time so that
joined frames count once per source frame), with its size and whole-process elapsed and user
time. For every point of a peer's curve ours is interpolated at the peer's mean PSNR (log size
linear in PSNR between our two neighbouring qualities; where the peer's PSNR lies below our
lowest quality, our lowest quality, which is at least as good, stands in), and the size ratio,
both worst frames and both times are printed; then the worst ratio of each curve. The curves are
drawn as a PNG. Usage: quality_compare.py WORK FRAMES_DIR CLI GIFSKI PLOT.png [clip name]"""

import glob
import math
import os
import resource
import subprocess
import sys
import time

from PIL import Image, ImageDraw, ImageSequence

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peers import psnr, squared_error  # noqa: E402

DELAY_MS = 40
OURS = (100, 95, 90, 85, 80, 70, 60, 50, 40, 30, 20, 10, 1)
GIFSKI = tuple(range(20, 101, 10))
GIFSICLE = tuple(range(20, 201, 20))
# The goals: at most this share of the peer's size, a worst frame at most this far below its.
RATIO_GOAL = 0.8
WORST_GOAL_DB = 0.5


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


def measure(name, family, cmd, out, sources, extra_time=0.0):
    elapsed, user = timed(cmd)
    p = frame_psnrs(out, sources)
    r = {"name": name, "family": family, "size": os.path.getsize(out), "mean": sum(p) / len(p),
         "worst": min(p), "elapsed": elapsed + extra_time, "user": user}
    print(f"  {name:34} {r['size']:10d} {r['mean']:8.2f} {r['worst']:8.2f} {r['elapsed']:9.2f} {user:7.2f}",
          flush=True)
    return r


def interpolate(ours, mean):
    """Our size, worst frame and (slower neighbour's) time at a mean PSNR, or None above our range."""
    pts = sorted(ours, key=lambda r: r["mean"])
    if mean <= pts[0]["mean"]:
        a = pts[0]
        return {"size": a["size"], "worst": a["worst"], "elapsed": a["elapsed"], "mean": a["mean"]}
    for a, b in zip(pts, pts[1:]):
        if a["mean"] <= mean <= b["mean"]:
            t = (mean - a["mean"]) / (b["mean"] - a["mean"]) if b["mean"] > a["mean"] else 0.0
            size = math.exp(math.log(a["size"]) + t * (math.log(b["size"]) - math.log(a["size"])))
            return {"size": size, "worst": a["worst"] + t * (b["worst"] - a["worst"]),
                    "elapsed": max(a["elapsed"], b["elapsed"]), "mean": mean}
    return None


def compare(ours, peers, title):
    """Prints ours against every point of one peer's curve; returns the worst size ratio."""
    print(f"  ours against {title}:")
    print(f"    {'peer':22} {'bytes':>10} {'mean dB':>8} {'worst dB':>8} {'s':>6} | {'ours bytes':>10} "
          f"{'worst dB':>8} {'s':>6} | {'ratio':>5}  goal")
    worst_ratio = 0.0
    for p in peers:
        o = interpolate(ours, p["mean"])
        if o is None:
            print(f"    {p['name']:22} {p['size']:10d} {p['mean']:8.2f} {p['worst']:8.2f} {p['elapsed']:6.2f} | "
                  "above our highest quality")
            worst_ratio = math.inf
            continue
        ratio = o["size"] / p["size"]
        worst_ratio = max(worst_ratio, ratio)
        met = ratio <= RATIO_GOAL and o["worst"] >= p["worst"] - WORST_GOAL_DB and o["elapsed"] < p["elapsed"]
        print(f"    {p['name']:22} {p['size']:10d} {p['mean']:8.2f} {p['worst']:8.2f} {p['elapsed']:6.2f} | "
              f"{o['size']:10.0f} {o['worst']:8.2f} {o['elapsed']:6.2f} | {ratio:5.2f}  {'met' if met else 'MISSED'}")
    print(f"  worst ratio against {title}: {worst_ratio:.2f}", flush=True)
    return worst_ratio


def plot(results, path, title, colours=None):
    """Size against mean PSNR, one line per tool family (colours: family -> RGB)."""
    w, h, m = 900, 600, 70
    img = Image.new("RGB", (w, h), "white")
    d = ImageDraw.Draw(img)
    unit, unit_name = (1e6, "MB") if max(r["size"] for r in results) >= 2e6 else (1e3, "kB")
    # Lossless points (100 dB) would squeeze the curves into a corner: the axis ends above the rest.
    quals = [r["mean"] for r in results if r["mean"] < 99]
    x0, x1 = 0, max(r["size"] / unit for r in results) * 1.05
    y0, y1 = min(quals) - 0.5, max(quals) + 0.5
    sx = lambda v: m + (v - x0) / (x1 - x0) * (w - 2 * m)  # noqa: E731
    sy = lambda v: h - m - (min(v, y1) - y0) / (y1 - y0) * (h - 2 * m)  # noqa: E731
    d.rectangle((m, m, w - m, h - m), outline="black")
    for k in range(6):
        xv = x0 + (x1 - x0) * k / 5
        yv = y0 + (y1 - y0) * k / 5
        d.text((sx(xv) - 12, h - m + 6), f"{xv:.2f}", fill="black")
        d.text((8, sy(yv) - 6), f"{yv:.1f}", fill="black")
    d.text((w // 2 - 40, h - 30), f"size ({unit_name})", fill="black")
    d.text((8, 20), f"mean PSNR (dB) - {title} (points above the frame are lossless)", fill="black")
    colours = colours or {"loomstep": (200, 30, 30), "gifski": (30, 90, 200), "gifsicle": (30, 150, 60),
               "ffmpeg": (150, 90, 0)}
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
    print(f"  {'who':34} {'bytes':>10} {'mean dB':>8} {'worst dB':>8} {'elapsed s':>9} {'user s':>7}")
    ours = [measure(f"loomstep --quality {q}", "loomstep",
                    [cli, "save", *frames, "--delay", str(DELAY_MS), "--quality", str(q), "-o", f"{work}/q{q}.gif"],
                    f"{work}/q{q}.gif", sources) for q in OURS]
    gs = [measure(f"gifski -Q {q}", "gifski",
                  [gifski, "-Q", str(q), "--fps", str(1000 // DELAY_MS), "-o", f"{work}/gs{q}.gif", *frames],
                  f"{work}/gs{q}.gif", sources) for q in GIFSKI]
    ff = measure("ffmpeg palettegen + paletteuse", "ffmpeg",
                 ["ffmpeg", "-v", "error", "-y", "-framerate", str(1000 // DELAY_MS), "-i", f"{frames_dir}/f%03d.png",
                  "-filter_complex", "split[a][b];[a]palettegen=stats_mode=diff[p];[b][p]paletteuse=dither=none",
                  f"{work}/ff.gif"], f"{work}/ff.gif", sources)
    # gifsicle's time is its own run plus the ffmpeg run that made its input.
    gl = [measure(f"gifsicle -O3 --lossy={n}", "gifsicle",
                  ["gifsicle", "-O3", f"--lossy={n}", f"{work}/ff.gif", "-o", f"{work}/gl{n}.gif"],
                  f"{work}/gl{n}.gif", sources, ff["elapsed"]) for n in GIFSICLE]
    compare(ours, gs, "gifski")
    compare(ours, gl, "gifsicle (time with its ffmpeg input)")
    plot(ours + gs + gl + [ff], plot_path, title)


if __name__ == "__main__":
    main()

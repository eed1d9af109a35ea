#!/usr/bin/python3
"""Animated WebP, APNG, AVIF, MP4 and WebM written by loomstep-cli beside each format's reference
tool at the same setting (img2webp, ffmpeg's APNG muxer, avifenc, ffmpeg with libx264 and
libvpx-vp9), one whole-process run each, from the same PNG frames: size, mean and worst-frame
PSNR against the source frames (each file decoded by a decoder that is not ours: Pillow for WebP
and APNG, ffmpeg for the videos, avifdec's libavif through loomstep-cli frames for AVIF),
elapsed, user and system seconds and peak memory; a table and one size/PSNR plot per clip.
Usage: formats_compare.py WORK FRAMES_DIR CLI PLOT.png [clip name]"""

import glob
import os
import subprocess
import sys

from PIL import Image, ImageSequence

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from peers import psnr, squared_error  # noqa: E402
from quality_compare import plot  # noqa: E402

DELAY_MS = 40
COLOURS = {"loomstep webp": (200, 30, 30), "img2webp": (240, 140, 140), "loomstep avif": (30, 90, 200),
           "avifenc": (140, 180, 240), "loomstep mp4": (30, 150, 60), "ffmpeg libx264": (140, 220, 150),
           "loomstep webm": (150, 90, 0), "ffmpeg libvpx-vp9": (230, 180, 90), "loomstep apng": (120, 0, 150),
           "ffmpeg apng": (200, 140, 230)}


def decoded(path, kind, work):
    """The file's frames as RGB pictures, by a decoder that is not ours (AVIF: libavif)."""
    if kind in ("webp", "apng"):
        with Image.open(path) as im:
            return [f.convert("RGB") for f in ImageSequence.Iterator(im)]
    out = os.path.join(work, "decoded")
    subprocess.run(["rm", "-rf", out], check=True)
    os.makedirs(out)
    if kind == "avif":
        subprocess.run([sys.argv[3], "frames", path, out], check=True, capture_output=True)
        return [Image.open(f).convert("RGB") for f in sorted(glob.glob(f"{out}/*.png"))]
    subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-fps_mode", "passthrough", f"{out}/%04d.png"], check=True)
    return [Image.open(f).convert("RGB") for f in sorted(glob.glob(f"{out}/*.png"))]


def process_figures(cmd):
    """One whole-process run under /usr/bin/time: elapsed, user and system seconds, peak MiB."""
    r = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", *cmd], capture_output=True, text=True)
    if r.returncode != 0:
        raise subprocess.CalledProcessError(r.returncode, cmd, r.stdout, r.stderr)
    elapsed, user, system, peak = r.stderr.strip().splitlines()[-1].split()
    return {"elapsed": float(elapsed), "user": float(user), "sys": float(system), "peak": int(peak) / 1024}


def frame_psnrs(shown, sources):
    out = []
    for src, got in zip(sources, shown):
        err = squared_error(src, got.crop((0, 0, src.width, src.height)))
        out.append(psnr(err, src.width * src.height * 3) if err > 0 else 100.0)
    return out


def runs_for(work, frames_dir, cli):
    frames = sorted(glob.glob(f"{frames_dir}/*.png"))
    pattern = f"{frames_dir}/f%03d.png"
    ours = [cli, "save", *frames, "--delay", str(DELAY_MS)]
    ff = ["ffmpeg", "-v", "error", "-y", "-framerate", str(1000 // DELAY_MS), "-i", pattern]
    runs = []  # name, family, kind, command, output

    def add(name, family, kind, cmd, out):
        runs.append((name, family, kind, cmd, out))

    for q in (50, 75, 90):
        add(f"loomstep webp --quality {q}", "loomstep webp", "webp", ours + ["--quality", str(q), "-o", f"{work}/q{q}.webp"],
            f"{work}/q{q}.webp")
        add(f"img2webp -lossy -q {q} -m 4", "img2webp", "webp",
            ["img2webp", "-lossy", "-q", str(q), "-m", "4", "-d", str(DELAY_MS), *frames, "-o", f"{work}/r{q}.webp"],
            f"{work}/r{q}.webp")
    add("loomstep webp --lossless", "loomstep webp lossless", "webp", ours + ["--lossless", "-o", f"{work}/ll.webp"],
        f"{work}/ll.webp")
    add("img2webp -lossless -q 75 -m 4", "img2webp lossless", "webp",
        ["img2webp", "-lossless", "-q", "75", "-m", "4", "-d", str(DELAY_MS), *frames, "-o", f"{work}/rll.webp"],
        f"{work}/rll.webp")
    add("loomstep apng", "loomstep apng", "apng", ours + ["-o", f"{work}/a.png"], f"{work}/a.png")
    add("ffmpeg -f apng -pred mixed", "ffmpeg apng", "apng", ff + ["-pred", "mixed", "-f", "apng", f"{work}/ra.png"],
        f"{work}/ra.png")
    for q in (40, 60):
        quantizer = round(63 * (100 - q) / 100)
        add(f"loomstep avif --quality {q} (quantizer {quantizer})", "loomstep avif", "avif",
            ours + ["--quality", str(q), "-o", f"{work}/q{q}.avif"], f"{work}/q{q}.avif")
        add(f"avifenc -s 6 -y 420 --min/--max {quantizer}", "avifenc", "avif",
            ["avifenc", "-s", "6", "-y", "420", "-j", "2", "--min", str(quantizer), "--max", str(quantizer),
             "--timescale", "1000", "--duration", str(DELAY_MS), *frames, f"{work}/r{q}.avif"], f"{work}/r{q}.avif")
    for q in (40, 55, 70):
        crf = round(51 * (100 - q) / 100)
        add(f"loomstep mp4 --quality {q} (crf {crf})", "loomstep mp4", "mp4", ours + ["--quality", str(q), "-o", f"{work}/q{q}.mp4"],
            f"{work}/q{q}.mp4")
        add(f"ffmpeg libx264 -crf {crf}", "ffmpeg libx264", "mp4",
            ff + ["-c:v", "libx264", "-crf", str(crf), "-preset", "medium", "-pix_fmt", "yuv420p", f"{work}/r{q}.mp4"],
            f"{work}/r{q}.mp4")
    for q in (40, 55, 70):
        crf = round(63 * (100 - q) / 100)
        add(f"loomstep webm --quality {q} (crf {crf})", "loomstep webm", "webm",
            ours + ["--quality", str(q), "-o", f"{work}/q{q}.webm"], f"{work}/q{q}.webm")
        add(f"ffmpeg libvpx-vp9 -crf {crf}", "ffmpeg libvpx-vp9", "webm",
            ff + ["-c:v", "libvpx-vp9", "-crf", str(crf), "-b:v", "0", "-deadline", "good", "-cpu-used", "4",
                  "-row-mt", "1", "-pix_fmt", "yuv420p", f"{work}/r{q}.webm"], f"{work}/r{q}.webm")
    return runs


def main():
    work, frames_dir, cli, plot_path = sys.argv[1:5]
    title = sys.argv[5] if len(sys.argv) > 5 else ""
    only = os.environ.get("FORMATS", "webp apng avif mp4 webm").split()
    sources = [Image.open(f).convert("RGB") for f in sorted(glob.glob(f"{frames_dir}/*.png"))]
    print(f"{'who':44} {'bytes':>10} {'mean dB':>8} {'worst dB':>8} {'elapsed s':>9} {'user s':>7} {'sys s':>6} "
          f"{'peak MiB':>8}", flush=True)
    results = []
    for name, family, kind, cmd, out in runs_for(work, frames_dir, cli):
        if kind not in only:
            continue
        f = process_figures(cmd)
        p = frame_psnrs(decoded(out, kind, work), sources)
        r = {"name": name, "family": family, "size": os.path.getsize(out), "mean": sum(p) / len(p), "worst": min(p),
             "frames": len(p)}
        results.append(r)
        note = "" if len(p) == len(sources) else f"  ({len(p)} frames decoded)"
        print(f"{name:44} {r['size']:10d} {r['mean']:8.2f} {r['worst']:8.2f} {f['elapsed']:9.2f} {f['user']:7.2f} "
              f"{f['sys']:6.2f} {f['peak']:8.0f}{note}", flush=True)
    # Lossless files (100 dB) would flatten the lossy curves.
    lossy = [r for r in results if "lossless" not in r["family"] and r["family"] in COLOURS and r["mean"] < 99]
    if lossy:
        plot(lossy, plot_path, title, COLOURS)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""The animated formats against independent tools. loomstep-cli reads the files the reference
tools write (img2webp, ffmpeg's APNG muxer, avifenc) frame for frame with their delays and loop
counts, and what loomstep-cli writes is read by webpinfo/webpmux, ffprobe/ffmpeg and avifdec with
the frames, delays, loop counts and transparency it was given.
Usage: animated_formats_check.py LOOMSTEP_CLI"""

import json
import os
import re
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageDraw

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
from peers import psnr, squared_error  # noqa: E402

DELAYS = [300, 70, 30, 120, 70, 40, 90, 200]
W, H = 65, 49  # odd sides: MP4 pads them


def clip(folder):
    """Eight RGBA frames: a gradient, a square moving over it, the left ten columns transparent."""
    paths = []
    for i in range(len(DELAYS)):
        im = Image.new("RGBA", (W, H))
        for y in range(H):
            for x in range(W):
                im.putpixel((x, y), (x * 3, y * 4, 160 - x, 255 if x >= 10 else 0))
        ImageDraw.Draw(im).rectangle((14 + 5 * i, 12, 26 + 5 * i, 30), fill=(250, 230, 30, 255))
        path = os.path.join(folder, f"f{i}.png")
        im.save(path)
        paths.append(path)
    return paths


def run(*cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode != 0:
        raise SystemExit(f"FAIL: {' '.join(cmd)}\n{r.stderr}")
    return r.stdout


def same(a, b):
    """Equal pictures, what lies under fully transparent pixels aside."""
    a, b = a.convert("RGBA"), b.convert("RGBA")
    mask = Image.eval(b.getchannel("A"), lambda v: 255 if v else 0)
    return a.size == b.size and ImageChops.difference(a, b).getbbox() is None or (
        a.size == b.size and ImageChops.difference(Image.composite(a, Image.new("RGBA", a.size), mask),
                                                   Image.composite(b, Image.new("RGBA", b.size), mask)).getbbox() is None)


def opaque_psnr(shown, source):
    """PSNR of shown (RGB) against source over source's opaque columns, away from the edge."""
    box = (12, 0, W, H)
    s, o = shown.convert("RGB").crop(box), source.convert("RGB").crop(box)
    err = squared_error(s, o)
    return psnr(err, s.width * s.height * 3) if err else 100.0


failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def read_back(cli, path, folder, sources, plays, delays, exact=True, loop=True):
    info = json.loads(run(cli, "info", path))
    check([f["delay_ms"] for f in info["frames"]] == delays, f"{os.path.basename(path)}: delays {delays}")
    if loop:
        check(info["looping"] and info["repeat_count"] == plays - 1, f"{os.path.basename(path)}: plays {plays}")
    out = os.path.join(folder, os.path.basename(path) + ".frames")
    run(cli, "frames", path, out)
    for i, src in enumerate(sources):
        got = Image.open(os.path.join(out, f"frame-{i + 1:04d}.png"))
        if exact:
            check(same(got, Image.open(src)), f"{os.path.basename(path)}: frame {i + 1} exact")
        else:
            check(opaque_psnr(got, Image.open(src)) > 35, f"{os.path.basename(path)}: frame {i + 1} above 35 dB")


def main():
    cli = sys.argv[1]
    with tempfile.TemporaryDirectory() as tmp:
        frames = clip(tmp)
        # Files of the reference tools, read by us.
        webp = os.path.join(tmp, "ref.webp")
        args = ["img2webp", "-lossless", "-loop", "3"]
        for d, f in zip(DELAYS, frames):
            args += ["-d", str(d), f]
        run(*args, "-o", webp)
        read_back(cli, webp, tmp, frames, 3, DELAYS)
        apng = os.path.join(tmp, "ref.png")
        run("ffmpeg", "-v", "error", "-framerate", "10", "-i", os.path.join(tmp, "f%d.png"), "-pix_fmt", "rgba",
            "-plays", "2", "-f", "apng", apng)
        read_back(cli, apng, tmp, frames, 2, [100] * len(DELAYS))
        avif = os.path.join(tmp, "ref.avif")
        args = ["avifenc", "--lossless", "--timescale", "1000"]
        for d, f in zip(DELAYS, frames):
            args += ["--duration", str(d), f]
        run(*args, avif)
        read_back(cli, avif, tmp, frames, 0, DELAYS, loop=False)

        # Our files, read by the reference tools.
        out = {ext: os.path.join(tmp, "out." + ext) for ext in ("webp", "png", "avif", "mp4", "webm")}
        run(cli, "save", webp, "-o", out["webp"], "--lossless")
        run(cli, "save", webp, "-o", out["png"])
        run(cli, "save", webp, "-o", out["avif"], "--lossless")
        run(cli, "save", webp, "-o", out["mp4"], "--quality", "80")
        run(cli, "save", webp, "-o", out["webm"], "--quality", "80")

        check("No error detected" in run("webpinfo", out["webp"]), "webpinfo: no error in out.webp")
        mux = run("webpmux", "-info", out["webp"])
        check("Loop Count : 3" in mux, "webpmux: loop count 3")
        durations = [int(m.group(1)) for m in re.finditer(r"^\s*\d+:\s+\d+\s+\d+\s+\w+\s+\d+\s+\d+\s+(\d+)", mux, re.M)]
        check(durations == DELAYS, f"webpmux: durations {durations}")
        check("transparency" in mux, "webpmux: transparency")

        probe = json.loads(run("ffprobe", "-v", "error", "-count_frames", "-show_streams", "-show_packets", "-of", "json",
                               out["png"]))
        stream = probe["streams"][0]
        check(stream["codec_name"] == "apng" and stream["pix_fmt"] == "rgba" and int(stream["nb_read_frames"]) == 8,
              "ffprobe: APNG of 8 RGBA frames")
        run("ffmpeg", "-v", "error", "-i", out["png"], os.path.join(tmp, "apng%d.png"))
        check(all(same(Image.open(os.path.join(tmp, f"apng{i + 1}.png")), Image.open(frames[i])) for i in range(8)),
              "ffmpeg: every APNG frame exact")

        avifinfo = run("avifdec", "--info", out["avif"])
        timings = [int(m.group(1)) for m in re.finditer(r"duration [\d.]+ \((\d+) timescales\)", avifinfo)]
        check(timings == DELAYS, f"avifdec: durations {timings}")
        check("Alpha          : Not premultiplied" in avifinfo, "avifdec: alpha")
        run("avifdec", out["avif"], os.path.join(tmp, "avif.png"))
        check(same(Image.open(os.path.join(tmp, "avif.png")), Image.open(frames[0])), "avifdec: first frame exact")

        for ext, codec, size, alpha in (("mp4", "h264", (66, 50), False), ("webm", "vp9", (W, H), True)):
            probe = json.loads(run("ffprobe", "-v", "error", "-show_streams", "-show_packets", "-show_format", "-of",
                                   "json", out[ext]))
            s = probe["streams"][0]
            check(s["codec_name"] == codec and (s["width"], s["height"]) == size, f"ffprobe: {ext} is {codec} {size}")
            starts = sorted(round(float(p["pts_time"]) * 1000) for p in probe["packets"])
            expected = [sum(DELAYS[:i]) for i in range(len(DELAYS))]
            check(starts == expected, f"ffprobe: {ext} frame times {starts}")
            check(round(float(probe["format"]["duration"]) * 1000) == sum(DELAYS), f"ffprobe: {ext} lasts {sum(DELAYS)} ms")
            first = os.path.join(tmp, f"{ext}.png")
            decoder = ["-c:v", "libvpx-vp9"] if alpha else []
            run("ffmpeg", "-v", "error", *decoder, "-i", out[ext], "-frames:v", "1", "-pix_fmt", "rgba", first)
            shown = Image.open(first).crop((0, 0, W, H))
            # 4:2:0 chroma on the saturated square's edges bounds this tiny clip (ffmpeg's own
            # libx264 encode of the frame at the same CRF reaches 26.6 dB).
            value = opaque_psnr(shown, Image.open(frames[0]))
            check(value > 25, f"ffmpeg: {ext} first frame above 25 dB ({value:.1f})")
            if alpha:
                check(s.get("tags", {}).get("alpha_mode") == "1" and shown.getpixel((3, 20))[3] < 10,
                      "ffmpeg: webm keeps the transparent columns")
            else:
                check(min(shown.getpixel((3, 20))[:3]) > 240, "ffmpeg: mp4 shows the background (white) there")
    print(f"{len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

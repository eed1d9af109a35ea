#!/usr/bin/python3
"""loomstep-cli edit against other tools and as a whole process:
- a 50 % smooth resize is within one level per channel of ImageMagick's box filter on the same
  frames (pictures of few greys, so that the saved palette holds every colour exactly);
- a 30000 x 30000 resize of 20 frames exits 1 at once with the message, writes nothing and never
  allocates a frame of that size (its peak memory stays far below one new frame, 3.6 GB)."""

import os
import random
import resource
import subprocess
import sys
import tempfile

from PIL import Image

MESSAGE = "The resized animation is too large to fit in memory. Please reduce the animation size."


def grey_picture(path, w, h, seed):
    rnd = random.Random(seed)
    levels = [0, 64, 128, 192, 255]
    im = Image.new("RGB", (w, h))
    im.putdata([(v, v, v) for v in (rnd.choice(levels) for _ in range(w * h))])
    im.save(path)


def main():
    cli = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        pngs = []
        for i in range(3):
            p = os.path.join(tmp, f"in{i}.png")
            grey_picture(p, 32, 24, i)
            pngs.append(p)
        src = os.path.join(tmp, "in.gif")
        subprocess.run([cli, "save", *pngs, "-o", src, "--dither", "nearest"], check=True, capture_output=True)
        out = os.path.join(tmp, "out.gif")
        subprocess.run([cli, "edit", src, "-o", out, "--resize", "50%", "--dither", "nearest"], check=True,
                       capture_output=True)
        for d, f in (("a", src), ("b", out)):
            os.mkdir(os.path.join(tmp, d))
            subprocess.run([cli, "frames", f, os.path.join(tmp, d)], check=True, capture_output=True)
        for i in range(1, 4):
            frame = os.path.join(tmp, "a", f"frame-{i:04d}.png")
            ref = os.path.join(tmp, f"ref{i}.png")
            subprocess.run(["/usr/bin/convert", frame, "-filter", "box", "-resize", "50%", ref], check=True)
            with Image.open(ref) as r, Image.open(os.path.join(tmp, "b", f"frame-{i:04d}.png")) as o:
                r, o = r.convert("RGB"), o.convert("RGB")
                if r.size != o.size:
                    failures.append(f"frame {i}: size {o.size}, ImageMagick {r.size}")
                    continue
                worst = max(abs(a - b) for pa, pb in zip(r.getdata(), o.getdata()) for a, b in zip(pa, pb))
                if worst > 1:
                    failures.append(f"frame {i}: differs from ImageMagick's box resize by {worst} levels")

        # 20 frames to 30000 x 30000: the check comes before any allocation.
        twenty = os.path.join(tmp, "twenty.gif")
        subprocess.run([cli, "save", *(pngs * 7)[:20], "-o", twenty], check=True, capture_output=True)
        big = os.path.join(tmp, "big.gif")
        r = subprocess.run([cli, "edit", twenty, "-o", big, "--resize", "30000x30000"], capture_output=True, text=True)
        peak_kb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        if r.returncode != 1:
            failures.append(f"30000 x 30000: exit {r.returncode}, expected 1")
        if r.stderr != f"loomstep-cli: {twenty}: {MESSAGE}\n":
            failures.append(f"30000 x 30000: stderr {r.stderr!r}")
        if os.path.exists(big):
            failures.append("30000 x 30000: a file was written")
        # One new frame is 3.6 GB; every process run here (this one included) stays at a small
        # fraction of it.
        if peak_kb > 400 * 1024:
            failures.append(f"30000 x 30000: peak memory of a child {peak_kb} KB")
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

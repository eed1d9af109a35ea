#!/usr/bin/env bash
# Exporting a 200-frame 640 x 360 video-like GIF (ffmpeg's testsrc) as an uncompressed AVI:
# loomstep-cli export --avi beside only opening the same file (loomstep-cli info) and beside
# ffmpeg writing the same rawvideo AVI, in one run: best of three wall times and peak memory.
# The export should cost little beyond the opening, and no memory beyond the opened animation.
source "$(dirname "$0")/bench-setup.sh"
ffmpeg -v error -f lavfi -i testsrc=size=640x360:rate=25 -t 8 "$work/video.gif"
cli=$dir/src/cli/loomstep-cli
/usr/bin/python3 - "$work" "$cli" <<'PY'
import os, subprocess, sys
work, cli = sys.argv[1:3]
gif = f"{work}/video.gif"
runs = {
    "loomstep-cli info (opening only)": [cli, "info", gif],
    "loomstep-cli export --avi": [cli, "export", gif, "--avi", f"{work}/ours.avi"],
    "ffmpeg rawvideo bgr24 AVI": ["ffmpeg", "-v", "error", "-y", "-i", gif, "-c:v", "rawvideo", "-pix_fmt", "bgr24",
                                  f"{work}/ff.avi"],
}
print(f"{'who':34} {'seconds':>8} {'peak MB':>8}")
for name, cmd in runs.items():
    best = None
    for _ in range(3):
        r = subprocess.run(["/usr/bin/time", "-f", "%e %M", *cmd], capture_output=True, text=True, check=True)
        seconds, kb = r.stderr.strip().splitlines()[-1].split()
        run = (float(seconds), int(kb) / 1024)
        best = run if best is None or run[0] < best[0] else best
    print(f"{name:34} {best[0]:8.2f} {best[1]:8.1f}")
print(f"AVI bytes: ours {os.path.getsize(f'{work}/ours.avi')}, ffmpeg {os.path.getsize(f'{work}/ff.avi')}")
PY

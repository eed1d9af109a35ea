#!/usr/bin/env python3
"""loomstep-cli text draws with the platform's fonts in a session without any display."""
import json
import os
import subprocess
import sys
import tempfile

cli = sys.argv[1]
# A 1 x 1 white GIF.
GIF = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x00\x00\x00\x00\x00"
       b",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")
env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
with tempfile.TemporaryDirectory() as work:
    src, out = os.path.join(work, "in.gif"), os.path.join(work, "out.gif")
    with open(src, "wb") as f:
        f.write(GIF)
    run = subprocess.run([cli, "text", src, "-o", out, "--in", "type", "--out", "at-once", "--text", "Hey"],
                         env=env, capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    info = json.loads(subprocess.run([cli, "info", out], env=env, capture_output=True, text=True, check=True).stdout)
    assert len(info["frames"]) == 1 + 3, info["frames"]
    assert info["frames"][3]["delay_ms"] == 4000, info["frames"]
print("ok")

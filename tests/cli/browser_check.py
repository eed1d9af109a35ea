#!/usr/bin/python3
"""A real browser shows the files loomstep-cli writes: headless Chromium loads a page served on
loopback that draws the first frame of each animated picture and video into a canvas and posts
the pixels back; they must be the first frame that was saved (within the format's loss), with
transparency where the format keeps it.
Usage: browser_check.py LOOMSTEP_CLI"""

import http.server
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from animated_formats_check import DELAYS, W, H, clip, opaque_psnr  # noqa: E402

# Each file with its options and the least PSNR of its first frame in the browser. Chromium shows
# lossless AVIF sequences (identity matrix) through a YUV conversion, avifenc's own as ours: the
# AVIF is checked lossy. The lossy ones are bounded by 4:2:0 chroma on this tiny clip's saturated
# edges (ffmpeg's own libx264 encode of it reaches 26.6 dB).
FILES = {"out.webp": (["--lossless"], 99), "out.png": ([], 99), "out.avif": (["--quality", "90"], 25),
         "out.mp4": (["--quality", "80"], 25), "out.webm": (["--quality", "80"], 25)}

PAGE = """<html><head><link rel="icon" href="data:,"></head><body><script>
const files = %s, result = {};
function grab(name, el, w, h) {
  const c = document.createElement("canvas"); c.width = w; c.height = h;
  const g = c.getContext("2d"); g.drawImage(el, 0, 0);
  result[name] = {w: w, h: h, rgba: Array.from(g.getImageData(0, 0, w, h).data)};
  if (Object.keys(result).length == files.length) fetch("/result", {method: "POST", body: JSON.stringify(result)});
}
function failed(name, why) { grab(name, document.createElement("canvas"), 1, 1); result[name] = why; }
for (const f of files) {
  if (/\\.(mp4|webm)$/.test(f)) {
    const v = document.createElement("video"); v.muted = true; v.preload = "auto";
    v.addEventListener("loadeddata", () => grab(f, v, v.videoWidth, v.videoHeight));
    v.addEventListener("error", () => failed(f, "error " + (v.error && v.error.code)));
    v.src = f;
  } else {
    const i = new Image(); i.src = f;
    i.decode().then(() => grab(f, i, i.naturalWidth, i.naturalHeight), () => failed(f, "cannot decode"));
  }
}
</script></body></html>"""


def browse(folder):
    """The page's report, or None when the browser sent none within a minute."""
    got, arrived = {}, threading.Event()

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=folder, **kwargs)

        def log_message(self, *args):
            pass

        def do_POST(self):
            got.update(json.loads(self.rfile.read(int(self.headers["Content-Length"]))))
            self.send_response(204)
            self.end_headers()
            arrived.set()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    profile = tempfile.mkdtemp()
    browser = subprocess.Popen(["chromium", "--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                                "--disable-sync", f"--user-data-dir={profile}",
                                f"http://127.0.0.1:{server.server_address[1]}/index.html"],
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        return got if arrived.wait(60) else None
    finally:
        browser.terminate()
        browser.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)


def main():
    cli = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        frames = clip(tmp)
        source = os.path.join(tmp, "source.webp")
        args = ["img2webp", "-lossless"]
        for d, f in zip(DELAYS, frames):
            args += ["-d", str(d), f]
        subprocess.run(args + ["-o", source], check=True, capture_output=True)
        for name, (options, _) in FILES.items():
            subprocess.run([cli, "save", source, "-o", os.path.join(tmp, name), *options], check=True, capture_output=True)
        with open(os.path.join(tmp, "index.html"), "w") as page:
            page.write(PAGE % json.dumps(list(FILES)))
        report = browse(tmp)
        if report is None:
            print("FAIL the browser reported nothing")
            sys.exit(1)
        first = Image.open(frames[0]).convert("RGBA")
        for name in FILES:
            shot = report.get(name)
            if not isinstance(shot, dict):
                failures.append(f"{name}: {shot}")
                continue
            shown = Image.frombytes("RGBA", (shot["w"], shot["h"]), bytes(shot["rgba"])).crop((0, 0, W, H))
            value = opaque_psnr(shown, first)
            ok = value >= FILES[name][1]
            alpha = shown.getpixel((3, 20))[3]
            ok = ok and (alpha > 250 if name == "out.mp4" else alpha < 10)
            print(("ok   " if ok else "FAIL ") + f"{name}: {shot['w']} x {shot['h']}, {value:.1f} dB, alpha {alpha} at (3, 20)")
            if not ok:
                failures.append(name)
    print(f"{len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""loomstep-cli export read back by other programs: ffprobe and ffmpeg read the AVI video frame
by frame, an HTML5 parser reads the HTML code.

Usage: export_check.py LOOMSTEP_CLI CORPUS_DIR
"""

import hashlib
import json
import os
import subprocess
import sys
import tempfile
import urllib.parse

import html5lib
from PIL import Image

CLI = sys.argv[1]
CORPUS = sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True)


def write_gif(path, colours, delays, size=(5, 3)):
    """Frames of one colour each with a transparent top-left pixel."""
    frames = []
    for colour in colours:
        frame = Image.new("P", size, 1)
        frame.putpalette([0, 0, 0] + list(colour) + [0] * (254 * 3))
        frame.putpixel((0, 0), 0)
        frames.append(frame)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=delays, loop=0,
                   transparency=0, disposal=2, optimize=False)


def expected_md5s(gif, folder):
    """MD5 of every frame as the editor holds it, over the background, as top-down BGR rows
    (as ffmpeg decodes them), each repeated as the export repeats it."""
    info = json.loads(run(CLI, "info", gif).stdout)
    frames_dir = os.path.join(folder, "frames-" + os.path.basename(gif))
    check(run(CLI, "frames", gif, frames_dir).returncode == 0, "frames of " + gif)
    background = tuple(int(info["background"][i:i + 2], 16) for i in (1, 3, 5))
    delays = [f["delay_ms"] for f in info["frames"]]
    frame_time = sorted(delays)[len(delays) // 2] or 10
    sums = []
    for index, delay in enumerate(delays):
        picture = Image.open(os.path.join(frames_dir, "frame-%04d.png" % (index + 1))).convert("RGBA")
        over = Image.new("RGBA", picture.size, background + (255,))
        over.alpha_composite(picture)
        r, g, b, _ = over.split()
        digest = hashlib.md5(Image.merge("RGB", (b, g, r)).tobytes()).hexdigest()
        sums += [digest] * (delay // frame_time if delay >= 2 * frame_time else 1)
    return frame_time, sums


def check_avi(gif, folder):
    avi = os.path.join(folder, os.path.basename(gif) + ".avi")
    result = run(CLI, "export", gif, "--avi", avi)
    check(result.returncode == 0, "export --avi %s: %s" % (gif, result.stderr))
    frame_time, sums = expected_md5s(gif, folder)
    probe = run("ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                "stream=codec_name,pix_fmt,r_frame_rate,nb_read_frames", "-of", "json", avi)
    stream = json.loads(probe.stdout)["streams"][0]
    check(stream["codec_name"] == "rawvideo" and stream["pix_fmt"] == "bgr24", "%s: %s" % (gif, stream))
    num, den = (int(x) for x in stream["r_frame_rate"].split("/"))
    check(num * frame_time == den * 1000, "%s: rate %s for a frame time of %d ms" % (gif, stream["r_frame_rate"], frame_time))
    check(int(stream["nb_read_frames"]) == len(sums), "%s: %s frames, expected %d" % (gif, stream["nb_read_frames"], len(sums)))
    md5 = run("ffmpeg", "-v", "error", "-i", avi, "-f", "framemd5", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-")
    got = [line.split(",")[-1].strip() for line in md5.stdout.splitlines() if line and not line.startswith("#")]
    check(got == sums, "%s: frames differ from the frames over the background" % gif)


def check_html(folder):
    hostile_name = 'a "b" <c>&\'#?%.gif'
    cases = [
        # (file name, alt, border, href, target, link expected)
        ("plain.gif", None, None, None, None, False),
        ("plain.gif", "A hint", "7", "https://example.org/x?a=1&b=2", "_blank", True),
        ("plain.gif", "", "0", "HTTP://", "_top", False),
        ("plain.gif", None, None, None, "_top", False),
        ("plain.gif", None, None, "example.org", None, True),
        ("plain.gif", '5" onerror="alert(1)', None, None, None, False),
        ("plain.gif", "</a><script>x</script>", "0", '"><script>alert(1)</script>', '" onclick="y', True),
        (hostile_name, "<&>'\"", "30000", "http://e.org/'\"<>", "_parent", True),
    ]
    for name, alt, border, href, target, link in cases:
        gif = os.path.join(folder, name)
        if not os.path.exists(gif):
            write_gif(gif, [(255, 0, 0)], [100])
        out = os.path.join(folder, "code.html")
        args = [CLI, "export", gif, "--html", out]
        for option, value in (("--alt", alt), ("--border", border), ("--href", href), ("--target", target)):
            if value is not None:
                args += [option, value]
        result = run(*args)
        what = "html for %r" % ([name, alt, border, href, target],)
        check(result.returncode == 0, what + ": " + result.stderr)
        with open(out, encoding="utf-8") as f:
            code = f.read()
        tree = html5lib.parse(code, namespaceHTMLElements=False)
        images = tree.findall(".//img")
        links = tree.findall(".//a")
        check(len(images) == 1 and not tree.findall(".//script"), what + ": one img, no script: " + code)
        if len(images) != 1:
            continue
        img = images[0]
        want = {"src": urllib.parse.quote(name, safe=""), "width": "5", "height": "3", "border": border or "0"}
        if alt:
            want["alt"] = alt
        check(dict(img.attrib) == want, what + ": img %r" % dict(img.attrib))
        check(urllib.parse.unquote(img.get("src")) == name, what + ": src names the file")
        if link:
            want_a = {"href": href}
            if target:
                want_a["target"] = target
            check(len(links) == 1 and dict(links[0].attrib) == want_a and img in list(links[0]),
                  what + ": one a around the img: " + code)
        else:
            check(not links, what + ": no link: " + code)


def check_refusal(folder):
    big = os.path.join(folder, "big.gif")
    write_gif(big, [(1, 2, 3), (4, 5, 6), (7, 8, 9)], [10, 10, 655350], size=(640, 480))
    out = os.path.join(folder, "big.avi")
    result = run(CLI, "export", big, "--avi", out)
    check(result.returncode == 1 and "4 GB" in result.stderr and result.stderr.count("\n") == 1,
          "a 60 GB AVI is refused on one line: %d %r" % (result.returncode, result.stderr))
    check(not os.path.exists(out), "nothing is written for a refused AVI")


with tempfile.TemporaryDirectory(prefix="loomstep-export-") as folder:
    three = os.path.join(folder, "three.gif")
    write_gif(three, [(200, 10, 10), (10, 200, 10), (10, 10, 200)], [100, 100, 300])
    check_avi(three, folder)
    zero = os.path.join(folder, "zero.gif")
    write_gif(zero, [(1, 1, 1), (250, 250, 250)], [0, 0])
    check_avi(zero, folder)
    check_avi(os.path.join(CORPUS, "gif", "giflib-fire.gif"), folder)
    check_html(folder)
    check_refusal(folder)

if failures:
    sys.exit("%d check(s) failed" % len(failures))
print("all export checks passed")

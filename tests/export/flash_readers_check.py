#!/usr/bin/python3
"""Other programs read the Flash movies that `loomstep-cli export --swf` writes:

- yaswfp reads the header, the timeline, the link button, the frame actions and the sound;
- ffmpeg's swf demuxer decodes every bitmap to the frame as the editor holds it, recoded
  (clear where alpha is 0, black as 0,0,1, everything else opaque);
- the embedded MP3 decodes to the length of the sound it was made from;
- html5lib finds one object and one embed in the printed code, naming the movie's file even
  when that name is hostile to HTML.
"""

import math
import os
import struct
import subprocess
import sys
import tempfile
import urllib.parse
import wave

import html5lib
from PIL import Image
from yaswfp import swfparser

CLI = sys.argv[1]
FAILURES = []


def check(cond, what):
    if not cond:
        FAILURES.append(what)
        print("FAIL:", what)


def make_gif(path):
    """Three 5 x 4 frames with a clear pixel and black pixels, 100, 70 and 170 ms."""
    frames = []
    for i in range(3):
        im = Image.new("RGBA", (5, 4), (200, 40 * i, 90, 255))
        im.putpixel((0, 0), (0, 0, 0, 0))  # clear
        im.putpixel((1, 0), (0, 0, 0, 255))  # black
        im.putpixel((4, 3), (10 * i, 255, 30, 255))
        frames.append(im)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=[100, 70, 170], loop=0,
                   disposal=2, optimize=False)


def make_wav(path, rate, seconds):
    n = int(rate * seconds)
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(struct.pack("<hh", int(9000 * math.sin(2 * math.pi * 440 * k / rate)), 0)
                               for k in range(n)))
    return n


def recoded(png):
    """The frame as the movie must show it, in ARGB byte order."""
    out = bytearray()
    for r, g, b, a in Image.open(png).convert("RGBA").getdata():
        if a == 0:
            out += bytes(4)
        elif (r, g, b) == (0, 0, 0):
            out += bytes((255, 0, 0, 1))
        else:
            out += bytes((255, r, g, b))
    return bytes(out)


def tags_named(swf, name):
    return [t for t in swf.tags if t.name == name]


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def main():
    with tempfile.TemporaryDirectory(prefix="loomstep-flash-") as tmp:
        gif = os.path.join(tmp, "in.gif")
        make_gif(gif)
        wav = os.path.join(tmp, "tone.wav")
        wav_samples = make_wav(wav, 48000, 1.5)
        frames_dir = os.path.join(tmp, "frames")
        subprocess.run([CLI, "frames", gif, frames_dir], check=True)
        expected = [recoded(os.path.join(frames_dir, f)) for f in sorted(os.listdir(frames_dir))]
        check(len(expected) == 3, "three frames read from the GIF")

        name = "a \"b<c&d#e f'\u00e9.swf"
        out = os.path.join(tmp, name)
        link = "https://example.org/?a=1&b=2"
        r = run("export", gif, "--swf", out, "--link", link, "--sound", wav, "--play-once")
        check(r.returncode == 0, "export succeeds: " + r.stderr)

        # yaswfp: header and timeline.
        swf = swfparser.parsefile(out)
        h = swf.header
        check(h.Signature == "FWS" and h.Version == 6, "uncompressed version 6")
        check(h.FileLength == os.path.getsize(out), "file length in the header")
        check(h.FrameRate == 20 * 256, "20 frames per second")
        # sound-only frame + 2 + 1 + 3 (170 ms) + the go-to frame
        check(h.FrameCount == 8, "frame count %d" % h.FrameCount)
        check(len(tags_named(swf, "ShowFrame")) == 8, "ShowFrame records")
        with open(out, "rb") as f:
            check(f.read()[-2:] == b"\0\0", "ends with the End tag")

        shapes = tags_named(swf, "DefineShape")
        check(len(shapes) == 3, "a shape per frame")
        for s in shapes:
            check(tuple(s.ShapeBounds) == (0, 100, 0, 80), "shape bounds in twips: %r" % (s.ShapeBounds,))
            fill = s.Shapes.FillStyles.FillStyles[0]
            check(fill.FillStyleType == 0x41 and fill.BitmapMatrix.ScaleX == 20 << 16, "clipped bitmap fill, 20 twips a pixel")

        timeline = []  # (frame, depth, character, move) of every placement
        frame = 1
        for t in swf.tags:
            if t.name == "ShowFrame":
                frame += 1
            elif t.name == "PlaceObject2":
                timeline.append((frame, t.Depth, t.CharacterId, t.PlaceFlagMove))
        buttons = tags_named(swf, "DefineButton2")
        check(len(buttons) == 1, "one link button")
        button = buttons[0]
        shape_ids = [s.ShapeId for s in shapes]
        check(timeline == [(2, 2, button.ButtonId, 0), (2, 1, shape_ids[0], 0), (4, 1, shape_ids[1], 1),
                           (5, 1, shape_ids[2], 1)], "timeline %r" % timeline)
        rec = button.Characters[0]
        check((rec.ButtonStateUp, rec.ButtonStateOver, rec.ButtonStateDown, rec.ButtonStateHitTest) == (1, 1, 1, 1)
              and rec.CharacterId == shape_ids[0] and rec.PlaceDepth == 1, "button shows the first frame in all states")
        cond = button.Actions[0]
        check(cond.CondOverDownToOverUp == 1, "link on release")
        geturl = cond.Actions[0]
        check(geturl.name == "ActionGetURL" and geturl.UrlString == link and geturl.TargetString == "_blank",
              "get URL %r" % (geturl,))
        place = tags_named(swf, "PlaceObject2")[0]
        check(place.ColorTransform.AlphaMultTerm == 0, "button invisible")

        actions = tags_named(swf, "DoAction")
        check(len(actions) == 1, "one frame action")
        push, goto = actions[0].Actions[:2]
        check(push.name == "ActionPush" and push.Integer == 2, "goes to frame 2, past the sound's frame")
        check(goto.name == "ActionGotoFrame2" and goto.raw_payload == b"\x01", "and plays")

        # The sound: MP3, 44.1 kHz stereo, started once before the first shown frame.
        sound = tags_named(swf, "DefineSound")[0].raw_payload
        sid, flags, count = struct.unpack("<HBI", sound[:7])
        check(flags == (2 << 4 | 3 << 2 | 1 << 1 | 1), "MP3 44.1 kHz 16-bit stereo: %#x" % flags)
        check(abs(count - round(wav_samples * 44100 / 48000)) <= 2, "sample count %d" % count)
        start = tags_named(swf, "StartSound")[0].raw_payload
        check(start == struct.pack("<HBH", sid, 0x14, 1), "started once, no multiple starts")
        first_show = next(i for i, t in enumerate(swf.tags) if t.name == "ShowFrame")
        check(swf.tags[first_show - 1].name == "StartSound", "the first frame holds only the sound's start")
        mp3 = os.path.join(tmp, "sound.mp3")
        with open(mp3, "wb") as f:
            f.write(sound[9:])
        pcm = subprocess.run(["ffmpeg", "-v", "error", "-f", "mp3", "-i", mp3, "-f", "s16le", "-ac", "1", "-"],
                             capture_output=True, check=True).stdout
        decoded = len(pcm) // 2
        # MP3 adds the encoder's delay and pads the last frame: at most about 3000 samples.
        check(count <= decoded <= count + 3500, "MP3 decodes to %d samples for %d" % (decoded, count))

        # ffmpeg's swf demuxer: each bitmap as ARGB.
        raw = subprocess.run(["ffmpeg", "-v", "error", "-i", out, "-map", "0:v", "-fps_mode", "passthrough",
                              "-f", "rawvideo", "-pix_fmt", "argb", "-"], capture_output=True, check=True).stdout
        size = 5 * 4 * 4
        got = [raw[i:i + size] for i in range(0, len(raw), size)]
        check(got == expected, "ffmpeg decodes the recoded frames")

        # html5lib: one object and one embed naming the file.
        doc = html5lib.parse(r.stdout, namespaceHTMLElements=False)
        objects = doc.findall(".//object")
        embeds = doc.findall(".//embed")
        check(len(objects) == 1 and len(embeds) == 1, "one object and one embed")
        embed = embeds[0]
        check(urllib.parse.unquote(embed.get("src")) == name, "embed src %r" % embed.get("src"))
        movie = [p for p in objects[0].iter("param") if p.get("name") == "movie"]
        check(len(movie) == 1 and urllib.parse.unquote(movie[0].get("value")) == name, "movie parameter")
        check((embed.get("width"), embed.get("height")) == ("5", "4"), "embed size")
        check((objects[0].get("width"), objects[0].get("height")) == ("5", "4"), "object size")

        # No link, no sound: frame 1 is the first frame again, and no button.
        plain = os.path.join(tmp, "plain.swf")
        r = run("export", gif, "--swf", plain, "--link", "http://")
        check(r.returncode == 0, "plain export")
        swf = swfparser.parsefile(plain)
        check(swf.header.FrameCount == 7, "plain frame count")
        check(not tags_named(swf, "DefineButton2") and not tags_named(swf, "DefineSound"), "no button, no sound")
        check(tags_named(swf, "DoAction")[0].Actions[0].Integer == 1, "loops to frame 1")

    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

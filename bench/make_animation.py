#!/usr/bin/python3
"""Writes the open-and-render benchmark input: a 300-frame 640 x 480 pan over a photograph, each
frame with its own colour table, disposal methods mixed (1, 2, 3 in turn), frames cropped to what
changed (Pillow's writer does that). Usage: make_animation.py PHOTO OUT.gif [FRAMES]"""

import math
import sys

from PIL import Image


def pan(photo, count, least):
    """count 640 x 480 views of a figure-eight pan over the photograph, enlarged to at least `least`."""
    src = Image.open(photo).convert("RGB")
    if src.width < least[0] or src.height < least[1]:
        src = src.resize((max(least[0], src.width), max(least[1], src.height)), Image.LANCZOS)
    for i in range(count):
        t = i / count * 2 * math.pi
        x = int((src.width - 640) * (0.5 + 0.5 * math.sin(t)))
        y = int((src.height - 480) * (0.5 + 0.5 * math.sin(2 * t)))
        yield src.crop((x, y, x + 640, y + 480))


def main():
    photo, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    frames = []
    for i, frame in enumerate(pan(photo, count, (800, 600))):
        if i % 5 == 0:  # now and then a still moment, so that some images are small patches
            frame = frames[-1].convert("RGB").copy() if frames else frame
            frame.paste((255, 255 - i % 256, i % 256), (300, 200, 340, 240))
        frames.append(frame.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE))
    disposal = [1 + i % 3 for i in range(count)]
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=40, loop=0, disposal=disposal)


if __name__ == "__main__":
    main()

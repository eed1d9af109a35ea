#!/usr/bin/python3
"""Writes the video-like benchmark input: a pan over a photograph in which every image is the
full 640 x 480 frame with its own colour table, not interlaced, no disposal (what converters of
videos and screen recordings write). A dot in two corners changes every frame, so that the
writer never crops an image to what changed. Usage: make_video_like.py PHOTO OUT.gif [FRAMES]"""

import os
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_animation import pan  # noqa: E402


def main():
    photo, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 300
    frames = []
    for i, frame in enumerate(pan(photo, count, (960, 720))):
        dot = (255 * (i % 2), 0, 255 * (1 - i % 2))
        frame.putpixel((0, 0), dot)
        frame.putpixel((639, 479), dot)
        frames.append(frame.quantize(256, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.FLOYDSTEINBERG))
    frames[0].save(out, save_all=True, append_images=frames[1:], duration=40, loop=0, disposal=1,
                   interlace=False, optimize=False)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the frames of the quality benchmark as PNG files DIR/f000.png ...
video:  a pan over a photograph, 640 x 480, every frame different everywhere (as from a video);
screen: a screen recording, 640 x 480: flat colours, anti-aliased text appearing line by line,
        a pointer moving, a progress bar; little changes from one frame to the next.
Usage: make_quality_frames.py video|screen DIR [FRAMES] [PHOTO]"""

import math
import os
import sys

from PIL import Image, ImageDraw, ImageFilter


def video(out, count, photo):
    src = Image.open(photo).convert("RGB")
    src = src.resize((1280, int(1280 * src.height / src.width)), Image.LANCZOS)
    for i in range(count):
        t = i / count
        x = int((src.width - 640) * (0.5 - 0.5 * math.cos(math.pi * t)))
        y = int((src.height - 480) * (0.5 + 0.4 * math.sin(2 * math.pi * t)))
        src.crop((x, y, x + 640, y + 480)).save(os.path.join(out, f"f{i:03d}.png"))


def screen(out, count):
    base = Image.new("RGB", (640, 480), (236, 238, 241))
    d = ImageDraw.Draw(base)
    d.rectangle((0, 0, 639, 27), fill=(52, 101, 164))
    d.rectangle((0, 28, 159, 479), fill=(250, 250, 250))
    for k in range(12):
        d.rectangle((12, 44 + 30 * k, 140, 60 + 30 * k), fill=(200 + k * 3, 205, 215))
    d.rectangle((180, 50, 620, 440), fill=(255, 255, 255), outline=(180, 180, 190))
    for i in range(count):
        frame = base.copy()
        f = ImageDraw.Draw(frame)
        lines = i // 4
        for k in range(min(lines, 18)):
            words = 3 + (k * 7) % 6
            x = 196
            for w in range(words):
                width = 20 + ((k * 13 + w * 29) % 50)
                f.rectangle((x, 64 + 20 * k, x + width, 74 + 20 * k), fill=(40, 40, 48))
                x += width + 8
        # the text is drawn soft, as a font renderer's anti-aliasing leaves it
        box = (180, 50, 620, 440)
        frame.paste(frame.crop(box).filter(ImageFilter.GaussianBlur(0.7)), box[:2])
        f = ImageDraw.Draw(frame)
        f.rectangle((200, 420, 200 + int(400 * i / max(1, count - 1)), 430), fill=(76, 154, 42))
        px, py = 300 + int(200 * math.sin(i / 9)), 200 + int(120 * math.cos(i / 13))
        f.polygon([(px, py), (px, py + 16), (px + 5, py + 12), (px + 11, py + 12)], fill=(0, 0, 0), outline=(255, 255, 255))
        frame.save(os.path.join(out, f"f{i:03d}.png"))


def main():
    kind, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    photo = sys.argv[4] if len(sys.argv) > 4 else "/usr/share/backgrounds/mate/nature/Garden.jpg"
    os.makedirs(out, exist_ok=True)
    if kind == "video":
        video(out, count, photo)
    else:
        screen(out, count)


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""Writes the screen-like benchmark input: a recording of someone typing into a window at 10
frames a second, as screen recorders write it. Most frames repeat the one before exactly (nothing
moved), some differ only by the blinking caret, some by typed letters, the pointer or a scrolled
page. Every image is a full frame with one fixed palette; repeated frames are stored again, as
recorders that write a frame per tick do (gifsicle joins the single-frame files without merging).
Usage: make_screen_like.py OUT.gif [FRAMES] [WIDTH] [HEIGHT]"""

import os
import random
import subprocess
import sys
import tempfile

from PIL import Image, ImageDraw

DESK, TITLE, WINDOW, PAPER, INK, CARET, POINTER = (
    (38, 92, 110), (44, 87, 154), (214, 214, 214), (255, 255, 255), (20, 20, 20), (0, 0, 0), (250, 250, 250))


def palette_image():
    pal = Image.new("P", (1, 1))
    colours = [DESK, TITLE, WINDOW, PAPER, INK, CARET, POINTER, (120, 120, 120)]
    flat = [c for rgb in colours for c in rgb]
    pal.putpalette(flat + [0] * (768 - len(flat)))
    return pal


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    width = int(sys.argv[3]) if len(sys.argv) > 3 else 800
    height = int(sys.argv[4]) if len(sys.argv) > 4 else 600
    rnd = random.Random(37)
    pal = palette_image()
    left, top, right, bottom = 40, 30, width - 40, height - 40
    text_left, text_top, line_h, glyph_w = left + 16, top + 40, 18, 8
    lines_fit = (bottom - text_top - 10) // line_h
    cols_fit = (right - text_left - 16) // glyph_w
    glyphs = [[(rnd.random() < 0.45) for _ in range(6 * 11)] for _ in range(40)]
    text = [[]]  # lines of glyph numbers
    pointer = [width // 2, height // 2]
    pointer_target = list(pointer)
    state, left_in_state, caret_on = "idle", 12, True

    def draw():
        im = Image.new("RGB", (width, height), DESK)
        d = ImageDraw.Draw(im)
        d.rectangle((left, top, right, bottom), fill=WINDOW)
        d.rectangle((left, top, right, top + 24), fill=TITLE)
        d.rectangle((left + 8, top + 32, right - 8, bottom - 8), fill=PAPER)
        px = im.load()
        shown = text[-lines_fit:]
        for row, line in enumerate(shown):
            for col, g in enumerate(line):
                x0, y0 = text_left + col * glyph_w, text_top + row * line_h
                for i, on in enumerate(glyphs[g]):
                    if on:
                        px[x0 + i % 6, y0 + i // 6] = INK
        if caret_on:
            row = len(shown) - 1
            x0, y0 = text_left + len(shown[-1]) * glyph_w, text_top + row * line_h - 2
            d.rectangle((x0, y0, x0 + 1, y0 + 14), fill=CARET)
        x, y = pointer
        d.polygon([(x, y), (x, y + 17), (x + 5, y + 12), (x + 12, y + 12)], fill=POINTER, outline=INK)
        return im.quantize(palette=pal, dither=Image.Dither.NONE)

    with tempfile.TemporaryDirectory() as work:
        files, last, changed = [], None, True
        for f in range(count):
            if left_in_state == 0:
                state = rnd.choices(["idle", "typing", "pointer", "scroll"], [45, 35, 15, 5])[0]
                left_in_state = {"idle": rnd.randint(8, 40), "typing": rnd.randint(5, 30),
                                 "pointer": rnd.randint(4, 15), "scroll": 1}[state]
                if state == "pointer":
                    pointer_target = [rnd.randint(0, width - 20), rnd.randint(0, height - 20)]
            left_in_state -= 1
            if state == "typing":
                caret_on = True
                if len(text[-1]) >= cols_fit or rnd.random() < 0.04:
                    text.append([])
                else:
                    text[-1].append(rnd.randrange(len(glyphs)))
                changed = True
            elif state == "pointer":
                for k in (0, 1):
                    pointer[k] += (pointer_target[k] - pointer[k]) // max(1, left_in_state + 1)
                changed = True
            elif state == "scroll":
                text.extend([[] for _ in range(3)])
                changed = True
            elif f % 5 == 0:  # idle: only the caret blinks
                caret_on = not caret_on
                changed = True
            if changed or last is None:
                last = os.path.join(work, f"f{f:05d}.gif")
                draw().save(last)
                changed = False
            files.append(last)
        with open(out, "wb") as target:
            subprocess.run(["gifsicle", "--no-warnings", "--delay", "10", "--loopcount=forever"] + files,
                           stdout=target, check=True)


if __name__ == "__main__":
    main()

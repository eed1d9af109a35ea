#!/usr/bin/python3
"""Every corpus file loomstep-cli can read is recoded, and Pillow reads the copy as it reads the
original: same frame count, same composed frames. Each dump is also checked to be valid JSON.
Every file the editor opens is also saved through the save pipeline, and Pillow and ImageMagick
read what was written without complaint, Pillow finding the frames the editor finds."""

import csv
import hashlib
import json
import os
import subprocess
import sys
import tempfile

from PIL import Image, ImageSequence

# Files where the codec's rules read differently from Pillow, so the copy differs on purpose.
DIFFERENT_BY_RULE = {
    # A second "GIF89a" header between two images: the codec stops at an unknown block.
    "pillow-test_extents_transparency.gif": "blocks end at an unknown block type",
    # Images reaching past the logical screen: the screen grows to contain every image.
    "peterdn-animated_transparent_loop_frames_out_of_bounds.gif": "the screen grows",
    "pillow-test_extents.gif": "the screen grows",
    "wuffs-art-frame-out-of-bounds.gif": "the screen grows",
    # Minimum code size 11: the codec takes any size above 8 as 8.
    "pillow-issue_2811.gif": "minimum code size above 8 taken as 8",
    "suite-max-codes.gif": "minimum code size above 8 taken as 8",
}


def frames(path):
    with Image.open(path) as im:
        return [hashlib.sha256(f.convert("RGBA").tobytes()).hexdigest() for f in ImageSequence.Iterator(im)]


# Saved files that trip up the decoders here for their own reasons.
SAVED_QUIRKS = {
    # Pillow 9.4 fails when the background index lies past the first image's local table.
    "pixbuf-circular-table.gif": "Pillow",
    # Pillow 9.4 fails on the original too ("image has no palette": an image with its own table
    # and a transparent colour after one drawn from the global table); the save keeps both images.
    "pillow-no_palette_with_transparency_after_rgb.gif": "Pillow",
    # Debian's ImageMagick policy refuses pictures wider or taller than 16K pixels.
    "suite-max-width.gif": "ImageMagick",
    "suite-max-height.gif": "ImageMagick",
}


def check_save(cli, src, out):
    if subprocess.run([cli, "save", src, "-o", out], capture_output=True).returncode != 0:
        return []  # files the editor cannot open are checked elsewhere
    name = os.path.basename(src)
    info = json.loads(subprocess.run([cli, "info", out], capture_output=True, text=True, check=True).stdout)
    found = []
    if SAVED_QUIRKS.get(name) != "Pillow":
        try:
            with Image.open(out) as im:
                count = sum(1 for _ in ImageSequence.Iterator(im))
            if count != len(info["frames"]):
                found.append(f"{name}: Pillow finds {count} frames in the saved file, the editor {len(info['frames'])}")
        except Exception as e:  # noqa: BLE001 - any Pillow failure is a finding
            found.append(f"{name}: Pillow cannot read the saved file: {e}")
    if SAVED_QUIRKS.get(name) != "ImageMagick":
        im = subprocess.run(["/usr/bin/identify", out], capture_output=True, text=True)
        if im.returncode != 0 or im.stderr.strip():
            found.append(f"{name}: ImageMagick complains about the saved file: {im.stderr.strip()}")
    return found


def main():
    cli, corpus = sys.argv[1], sys.argv[2]
    with open(os.path.join(corpus, "MANIFEST.tsv"), newline="") as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if r["file"].endswith(".gif")]
    failures, compared = [], 0
    with tempfile.TemporaryDirectory() as tmp:
        for row in rows:
            src = os.path.join(corpus, "gif", row["file"])
            dump = subprocess.run([cli, "dump", src], capture_output=True, text=True)
            if dump.returncode == 0:
                try:
                    json.loads(dump.stdout)
                except ValueError as e:
                    failures.append(f"{row['file']}: dump is not JSON: {e}")
            if row["expected_outcome"] == "valid":
                failures += check_save(cli, src, os.path.join(tmp, "saved-" + row["file"]))
            out = os.path.join(tmp, row["file"])
            if subprocess.run([cli, "recode", src, "-o", out], capture_output=True).returncode != 0:
                continue
            try:
                theirs = frames(src)
            except Exception:  # noqa: BLE001 - Pillow refuses the original: nothing to compare with
                theirs = None
            try:
                mine = frames(out)
            except Exception as e:  # noqa: BLE001 - any Pillow failure on a copy it should read is a finding
                if theirs is not None:
                    failures.append(f"{row['file']}: Pillow cannot read the copy: {e}")
                continue
            if theirs is None:
                continue
            if row["file"] in DIFFERENT_BY_RULE or row["expected_outcome"] != "valid":
                continue
            compared += 1
            if mine != theirs:
                bad = [i for i, (a, b) in enumerate(zip(mine, theirs)) if a != b]
                failures.append(f"{row['file']}: {len(mine)} vs {len(theirs)} frames, differing {bad[:5]}")
    for f in failures:
        print(f)
    print(f"{compared} files compared, {len(failures)} failed")
    return 1 if failures or compared < 200 else 0


if __name__ == "__main__":
    sys.exit(main())

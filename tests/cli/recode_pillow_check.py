#!/usr/bin/python3
"""Every corpus file loomstep-cli can read is recoded, and Pillow reads the copy as it reads the
original: same frame count, same composed frames. Each dump is also checked to be valid JSON."""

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

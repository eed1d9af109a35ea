"""Helpers of the comparison scripts: timing other programs and comparing pictures."""

import math
import subprocess
import time

from PIL import ImageChops, ImageStat


def best_time(cmd, runs=3):
    """The shortest of several runs of a command, in seconds."""
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(cmd, check=True, capture_output=True)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def squared_error(a, b):
    """Sum of squared channel differences of two RGB pictures of one size."""
    return sum(ImageStat.Stat(ImageChops.difference(a, b)).sum2)


def psnr(total_squared_error, samples):
    return 10 * math.log10(255 * 255 / (total_squared_error / samples))

"""Helpers of the comparison scripts: timing other programs and comparing pictures."""

import math
import os
import statistics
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


def process_figures(cmd, runs=3):
    """A command run as a whole process several times: the median of each figure, as a dict of
    elapsed, user and system seconds, minor page faults and peak memory in MiB."""
    rows = []
    for _ in range(runs):
        start = time.perf_counter()
        child = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        took = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)
        if child.returncode != 0:
            raise subprocess.CalledProcessError(child.returncode, cmd)
        rows.append({"elapsed": took, "user": usage.ru_utime, "sys": usage.ru_stime,
                     "faults": usage.ru_minflt, "peak": usage.ru_maxrss / 1024})
    return {key: statistics.median(row[key] for row in rows) for key in rows[0]}


def figures_table(results, ours="Loomstep"):
    """Prints whole-process figures, one row a program, with its elapsed time as a multiple of ours."""
    print(f"  {'who':28} {'elapsed':>8} {'user':>6} {'sys':>6} {'faults':>8} {'peak MiB':>9} {'x ours':>7}")
    base = results[ours]["elapsed"]
    for name, r in results.items():
        print(f"  {name:28} {r['elapsed']:8.2f} {r['user']:6.2f} {r['sys']:6.2f} {r['faults']:8.0f} "
              f"{r['peak']:9.0f} {r['elapsed'] / base:7.2f}")

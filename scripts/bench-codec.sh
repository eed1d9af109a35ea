#!/usr/bin/env bash
# Runs the codec benchmark once and prints, per file, our speed beside giflib's and the ratio.
# Extra arguments go to the benchmark (for example --benchmark_min_time=2).
set -euo pipefail
cd "$(dirname "$0")/.."
bench=${LOOMSTEP_BUILD_DIR:-build}/bench/gif_codec_bench
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$bench" --benchmark_format=json --benchmark_out="$out" --benchmark_out_format=json "$@" >/dev/null
python3 - "$out" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"] if "bytes_per_second" in b}
print(f"{'work':6} {'file':42} {'ours MB/s':>10} {'giflib MB/s':>12} {'ratio':>6}")
for name, b in runs.items():
    work, who, file = name.split("/", 2)
    if who != "ours":
        continue
    other = runs.get(f"{work}/giflib/{file}")
    ours = b["bytes_per_second"] / 1e6
    theirs = other["bytes_per_second"] / 1e6 if other else float("nan")
    print(f"{work:6} {file:42} {ours:10.1f} {theirs:12.1f} {ours / theirs:6.2f}")
PY

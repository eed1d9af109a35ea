#!/usr/bin/env bash
# Builds the GIF reader fuzzer with clang (libFuzzer, address and undefined-behaviour sanitizers)
# and runs it, seeded with the shared GIF corpus. Usage: scripts/fuzz.sh [SECONDS] [libFuzzer flags]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
scripts/deps.sh build fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLOOMSTEP_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target gif_reader_fuzz
mkdir -p fuzz-out/corpus fuzz-out/crashes
seeds=${LOOMSTEP_CORPUS_DIR:-../shared/corpus}/gif
exec build-fuzz/fuzz/gif_reader_fuzz fuzz-out/corpus "$seeds" -max_total_time="$seconds" \
  -artifact_prefix=fuzz-out/crashes/ -max_len=16384 -rss_limit_mb=2048 -timeout=10 "$@"

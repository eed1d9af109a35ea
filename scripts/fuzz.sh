#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) into
# build-fuzz/ and runs one of them, or all in turn, each for SECONDS (default 600), seeded from
# the repository and the shared corpus.
# Usage: scripts/fuzz.sh [TARGET|all] [SECONDS] [libFuzzer flags]
# New inputs go to fuzz-out/<target>/corpus/, findings to fuzz-out/<target>/crashes/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
all=(gif_reader_fuzz clipboard_fuzz icon_file_fuzz language_file_fuzz data_file_fuzz button_category_fuzz
     webp_reader_fuzz apng_reader_fuzz avif_reader_fuzz project_reader_fuzz)
[[ -f fuzz/web_search_answer_fuzz.cpp ]] && all+=(web_search_answer_fuzz)
which=${1:-all}
seconds=${2:-600}
shift $(( $# < 2 ? $# : 2 ))
if [[ $which == all ]]; then targets=("${all[@]}"); else targets=("$which"); fi
for t in "${targets[@]}"; do
  [[ " ${all[*]} " == *" $t "* ]] || { echo "fuzz.sh: unknown target '$t' (one of: ${all[*]})" >&2; exit 2; }
done

scripts/deps.sh build fuzz
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DLOOMSTEP_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target "${targets[@]}" loomstep_data

corpus=${LOOMSTEP_CORPUS_DIR:-../shared/corpus}
seeds_of() {
  case $1 in
    gif_reader_fuzz) echo "$corpus/gif" ;;
    clipboard_fuzz) echo "$root/fuzz/seeds/clipboard" ;;
    icon_file_fuzz) echo "$root/fuzz/seeds/icon_file" ;;
    language_file_fuzz) echo "$root/data/lang" ;;
    data_file_fuzz) echo "$root/fuzz/seeds/data_file" ;;
    button_category_fuzz) echo "$root/build-fuzz/data/buttons" ;;
    web_search_answer_fuzz) echo "$root/fuzz/seeds/web_search_answer" ;;
    project_reader_fuzz) echo "$root/fuzz/seeds/project_file" ;;
    webp_reader_fuzz) echo "$root/fuzz/seeds/webp" ;;
    apng_reader_fuzz) echo "$root/fuzz/seeds/apng" ;;
    avif_reader_fuzz) echo "$root/fuzz/seeds/avif" ;;
  esac
}

status=0
for t in "${targets[@]}"; do
  # Shorter inputs keep the runs many where a run costs more per byte.
  max_len=65536; [[ $t == data_file_fuzz ]] && max_len=1024; [[ $t == gif_reader_fuzz ]] && max_len=16384
  out=fuzz-out/$t
  mkdir -p "$out/corpus" "$out/crashes"
  echo "== $t ($seconds s)"
  build-fuzz/fuzz/$t "$out/corpus" "$(seeds_of "$t")" -max_total_time="$seconds" \
    -artifact_prefix="$out/crashes/" -max_len=$max_len -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 "$@" \
    || status=1
done
exit $status

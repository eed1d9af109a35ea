#!/usr/bin/env bash
# Builds Loomstep with the address and undefined-behaviour sanitizers into build-asan/ (ccache
# shared with the normal build's compiler, its own cache entries) and runs the whole suite under
# them. Any undefined behaviour stops the test at once; leaks are reported, except those listed in
# scripts/lsan-suppressions.txt (system libraries only). Strings are checked as far as the callee
# reads them: a stricter check flags strndup on unterminated buffers, which is valid C and what
# the X keyboard library does. Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test
dir=${LOOMSTEP_ASAN_DIR:-build-asan}
cmake -S . -B "$dir" -G Ninja -DLOOMSTEP_SANITIZE=ON >/dev/null
cmake --build "$dir" --parallel
root=$(pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=1}
ctest --test-dir "$dir" --output-on-failure --no-tests=error --parallel "$(nproc)" "$@"

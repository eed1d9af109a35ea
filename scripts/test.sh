#!/usr/bin/env bash
# Installs what is missing, builds Loomstep with its tests and benchmarks, and runs every test.
# Extra arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test
scripts/configure.sh
dir=${LOOMSTEP_BUILD_DIR:-build}
cmake --build "$dir" --parallel
ctest --test-dir "$dir" --output-on-failure --no-tests=error --parallel "$(nproc)" "$@"

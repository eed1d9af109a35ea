#!/usr/bin/env bash
# Configures the build tree (default build/); extra arguments go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${LOOMSTEP_BUILD_DIR:-build}
cmake -S . -B "$dir" -G Ninja -DLOOMSTEP_BUILD_BENCH=ON "$@" >/dev/null

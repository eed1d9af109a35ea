#!/usr/bin/env bash
# Installs what is missing, builds Loomstep and starts it. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh build test
scripts/configure.sh
cmake --build "${LOOMSTEP_BUILD_DIR:-build}" --parallel
exec "${LOOMSTEP_BUILD_DIR:-build}/src/app/loomstep" "$@"

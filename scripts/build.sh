#!/usr/bin/env bash
# Configures and builds Karvista into a build folder.
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]
# Installs what building and running need first (KARVISTA_DEPS=test: the test tools too).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
shift || true
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build "$build" -j "$jobs"

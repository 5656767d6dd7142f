#!/usr/bin/env bash
# Configures and builds Karvista into a build folder.
#   scripts/build.sh [BUILD_DIR] [extra cmake arguments...]   e.g. --preset dev (CMakePresets.json)
# Installs what building and running need first (KARVISTA_DEPS=test: the test tools too).
# KARVISTA_JOBS: parallel compile jobs (default: all cores).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$here/build"}
shift || true
"$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
jobs=${KARVISTA_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --build "$build" -j "$jobs"

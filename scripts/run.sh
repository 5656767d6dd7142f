#!/usr/bin/env bash
# Builds what the program needs (not the tests) and starts Karvista on the demo database.
# A build folder configured before is not configured again: the build itself
# configures anew when a CMake file changed. KARVISTA_JOBS: parallel compile jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
if [ ! -f "$build/CMakeCache.txt" ]; then
    "$here/scripts/install-deps.sh"
    cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
jobs=${KARVISTA_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --build "$build" -j "$jobs" --target karvista demo_database >/dev/null
# Chromium's sandbox cannot start as root; the program turns it off itself then.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under Xvfb." >&2
    exec xvfb-run -a -s "-screen 0 1280x900x24" "$build/bin/karvista" "$@"
fi
exec "$build/bin/karvista" "$@"

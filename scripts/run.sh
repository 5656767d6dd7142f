#!/usr/bin/env bash
# Sets up, builds and starts Karvista on the demo database.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
"$here/scripts/build.sh" "$build"
# Chromium's sandbox cannot start as root; the program turns it off itself then.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting under Xvfb." >&2
    exec xvfb-run -a -s "-screen 0 1280x900x24" "$build/bin/karvista" "$@"
fi
exec "$build/bin/karvista" "$@"

#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite; ends with CTest's summary.
#   scripts/test.sh            plain build in build/ (CMake preset dev)
#   KARVISTA_SANITIZE=1 scripts/test.sh   AddressSanitizer + UBSan build in build-asan/ (preset asan)
# Each test runs in a home of its own under the build folder; the suite fails if the user's
# settings, data or cache folders change.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [ "${KARVISTA_SANITIZE:-0}" = 1 ]; then
    build="$here/build-asan"
    args=(--preset asan)
else
    build="$here/build"
    args=(--preset dev)
fi
# The test, benchmark and packaging tools on top of what running needs.
export KARVISTA_DEPS=test
"$here/scripts/build.sh" "$build" "${args[@]}"
export QT_QPA_PLATFORM=offscreen
# Chromium's sandbox cannot start as root; users are not root, so it stays on for them.
if [ "$(id -u)" -eq 0 ]; then
    export QTWEBENGINE_DISABLE_SANDBOX=1
fi
# Chromium inside QtWebEngine is not built for ASan: its own allocator trips the leak checker and
# its sized deletes look mismatched. Those two checks stay off; everything else aborts the test.
export ASAN_OPTIONS="detect_leaks=0:new_delete_type_mismatch=0:alloc_dealloc_mismatch=0:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:${UBSAN_OPTIONS:-}"
cd "$build"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
# shellcheck disable=SC2086
ctest --output-on-failure -j "$jobs" ${CTEST_ARGS:-}

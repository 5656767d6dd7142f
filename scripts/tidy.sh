#!/usr/bin/env bash
# Runs clang-tidy (14, Debian 12) with .clang-tidy over the libraries' sources, in parallel, with
# the compile commands of a build; fails (exit 1) on any finding and lists them as file:line: check.
#   scripts/tidy.sh [BUILD_DIR] [FILE...]   (default: build/, every tracked .cpp outside tests/,
#                                            bench/ and fuzz/)
# KARVISTA_JOBS: parallel runs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
shift || true
clang_tidy=${CLANG_TIDY:-$(command -v clang-tidy-14 || command -v clang-tidy || true)}
if [ -z "$clang_tidy" ]; then
    echo "tidy.sh: clang-tidy is not installed (scripts/install-deps.sh test)" >&2
    exit 2
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy.sh: no $build/compile_commands.json (configure that build first)" >&2
    exit 2
fi
cd "$root"
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp' | grep -Ev '^(tests|bench|fuzz)/')
fi
# Findings in the tree's own headers count too (not in Qt's, nor in generated files in builds).
folders=$(printf '%s\n' "${files[@]}" | cut -d/ -f1 | sort -u | paste -sd'|')
jobs=${KARVISTA_JOBS:-$(nproc 2>/dev/null || echo 2)}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# The build may use GCC: clang does not know all of its warning options.
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -I{} sh -c \
    '"$1" -p "$2" --quiet --header-filter="$3" --extra-arg=-Wno-unknown-warning-option "$4" \
        >"$5/$(echo "$4" | tr / _).log" 2>&1 || true' \
    tidy "$clang_tidy" "$build" "^$root/($folders)/" {} "$out"
# One line a finding, each once (a header's findings come with every file including it).
findings=$(cat "$out"/*.log | sed -n "s#^$root/##; s#^\([^ :]*:[0-9]*\):[0-9]*: \(warning\|error\): .* \[\([^]]*\)\]\$#\1: \3#p" | sort -u)
errors=$(cat "$out"/*.log | grep -E '^(Error|error):' | sort -u || true)
if [ -n "$errors" ]; then
    echo "$errors" >&2
fi
if [ -n "$findings" ]; then
    echo "$findings"
    echo "clang-tidy: $(echo "$findings" | wc -l) findings in ${#files[@]} files" >&2
    exit 1
fi
[ -n "$errors" ] && exit 1
echo "clang-tidy: no findings in ${#files[@]} files"

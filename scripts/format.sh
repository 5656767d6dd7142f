#!/usr/bin/env bash
# Formats the tracked C++ files in place with .clang-format (clang-format 14, Debian 12).
#   scripts/format.sh [FILE...]     (default: every tracked .cpp and .h)
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format)}
if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
"$clang_format" -i --style=file "${files[@]}"

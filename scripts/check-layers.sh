#!/usr/bin/env bash
# Fails (exit 1) when a library includes a header of a library above it, naming the file, the line
# and the folder it may not use. The libraries, lowest first:
#   analysis < interaction < market < db < upkeep < extract < browser/core < browser/data
#   < browser/widgets < watch < app, with cli beside app (neither uses the other)
# and demo/ (the demo database's builder) on top of upkeep. Only "folder/File.h" includes of the
# tree's own folders count; a header of the same folder, Qt's and the system's are always allowed.
# tests/, bench/ and fuzz/ may use everything.
set -euo pipefail
cd "$(dirname "$0")/.."

# What each folder may include besides itself.
declare -A allowed=(
    [analysis]=""
    [interaction]="analysis"
    [market]="analysis interaction"
    [db]="analysis interaction market"
    [upkeep]="analysis interaction market db"
    [extract]="analysis interaction market db upkeep"
    [browser/core]="analysis interaction market db upkeep extract"
    [browser/data]="analysis interaction market db upkeep extract browser/core"
    [browser/widgets]="analysis interaction market db upkeep extract browser/core browser/data"
    [watch]="analysis interaction market db upkeep extract browser/core browser/data browser/widgets"
    [app]="analysis interaction market db upkeep extract browser/core browser/data browser/widgets watch"
    [cli]="analysis interaction market db upkeep extract browser/core browser/data browser/widgets watch"
    [demo]="analysis interaction market db upkeep"
)

# The library folder a path (of a file, or of an include) belongs to; empty for none of them.
folder_of() {
    case "$1" in
    browser/core/* | browser/data/* | browser/widgets/*)
        local rest=${1#browser/}
        echo "browser/${rest%%/*}"
        ;;
    */*) [ -n "${allowed[${1%%/*}]+set}" ] && echo "${1%%/*}" || true ;;
    esac
}

failures=0
checked=0
while IFS= read -r file; do
    from=$(folder_of "$file")
    [ -n "$from" ] || continue
    checked=$((checked + 1))
    while IFS=: read -r line header; do
        to=$(folder_of "$header")
        [ -n "$to" ] && [ "$to" != "$from" ] || continue
        case " ${allowed[$from]} " in
        *" $to "*) ;;
        *)
            echo "$file:$line: $from may not include $header ($to is not below it)"
            failures=$((failures + 1))
            ;;
        esac
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/')
done < <(git ls-files '*.cpp' '*.h')

if [ "$failures" -gt 0 ]; then
    echo "check-layers: $failures includes of a library above (in $checked files)" >&2
    exit 1
fi
echo "check-layers: every include goes downward ($checked files)"

#!/usr/bin/env bash
# user-folders.sh record STATE HOMES NAME...   lists the user's folders into STATE and makes
#                                              HOMES/NAME/{config,data,cache,runtime} afresh
# user-folders.sh compare STATE                fails, naming the entries, if the folders changed
# The folders: settings, data and cache (the XDG ones when set, else under HOME) and Qt's test-mode
# folder. Each entry is listed with its type, mode, size and modification time, so a file written
# and a file created and deleted again (its folder's time) both show.
set -euo pipefail
mode=$1 state=$2

list() {
    local dir
    for dir in "${XDG_CONFIG_HOME:-$HOME/.config}" "${XDG_DATA_HOME:-$HOME/.local/share}" \
               "${XDG_CACHE_HOME:-$HOME/.cache}" "$HOME/.qttest"; do
        if [ -e "$dir" ]; then
            find "$dir" -printf '%y %m %s %T@ %p\n'
        else
            echo "absent $dir"
        fi
    done | LC_ALL=C sort -k5
}

case "$mode" in
record)
    homes=$3
    shift 3
    list >"$state"
    rm -rf "$homes"
    for name in "$@"; do
        mkdir -p "$homes/$name/config" "$homes/$name/data" "$homes/$name/cache" "$homes/$name/runtime"
        chmod 700 "$homes/$name/runtime"
    done
    echo "recorded $(wc -l <"$state") entries of the user's folders"
    ;;
compare)
    if ! changes=$(diff "$state" <(list)); then
        echo "The tests changed the user's folders (< before, > after):"
        echo "$changes"
        exit 1
    fi
    echo "the user's folders are unchanged ($(wc -l <"$state") entries)"
    ;;
*)
    echo "user-folders.sh: record or compare" >&2
    exit 2
    ;;
esac

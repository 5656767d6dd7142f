#!/usr/bin/env bash
# Compares what two builds of karvista-cli make of the same inputs, byte for byte: a change that
# should leave the analysis alone passes when every line says "same".
#   scripts/compare-analysis.sh OLD_CLI NEW_CLI
# The inputs come from this repository: the demo ads (demo/DemoAds.txt) as JSON lines, the
# labelled ads (../shared/ads-truth/*.jsonl beside the repository, when present, or the folder
# in KARVISTA_ADS_TRUTH), and recombined corpora from bench/analysis/make_corpus.py. Each goes
# through `analyse` (standard output and standard error) without a database and with the demo
# database's colours; then a copy of the demo database is cleared and filled by each build's
# `update` and the two `sqlite3 .dump`s compared. Exit 0 when all is the same, 1 otherwise.
# KARVISTA_CORPUS_SIZE: ads per recombined corpus (default 100000).
set -uo pipefail
if [ $# -ne 2 ]; then
    echo "usage: scripts/compare-analysis.sh OLD_CLI NEW_CLI" >&2
    exit 2
fi
old=$(readlink -f "$1") new=$(readlink -f "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
for cli in "$old" "$new"; do
    [ -x "$cli" ] || { echo "compare-analysis.sh: $cli is not a program" >&2; exit 2; }
done
command -v sqlite3 >/dev/null || { echo "compare-analysis.sh: sqlite3 is not installed" >&2; exit 2; }
demo_db=$(dirname "$new")/DemoDatabase.sqlite
[ -f "$demo_db" ] || demo_db=$(dirname "$old")/DemoDatabase.sqlite
[ -f "$demo_db" ] || { echo "compare-analysis.sh: no DemoDatabase.sqlite beside either program" >&2; exit 2; }
truth=${KARVISTA_ADS_TRUTH:-$root/../shared/ads-truth}
size=${KARVISTA_CORPUS_SIZE:-100000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Neither program sees the user's settings or caches.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_DATA_HOME=$work/home/data \
    XDG_CACHE_HOME=$work/home/cache QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
mkdir -p "$HOME"

python3 - "$root/demo/DemoAds.txt" >"$work/demo.jsonl" <<'PY'
import json, sys
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        fields = line.rstrip("\n").split("|")
        if len(fields) >= 7:
            print(json.dumps({"ad": fields[6], "newspaper": fields[0], "city": fields[1]}, ensure_ascii=False))
PY
inputs=("$work/demo.jsonl")
if [ -d "$truth" ]; then
    for f in "$truth"/*.jsonl; do
        [ -f "$f" ] && inputs+=("$f")
    done
else
    echo "(no labelled ads at $truth)"
fi
for seed in 7 3; do
    python3 "$root/bench/analysis/make_corpus.py" "$size" "$seed" >"$work/corpus-$seed.jsonl"
    inputs+=("$work/corpus-$seed.jsonl")
done

ok=1
same() { # same WHAT FILE_OLD FILE_NEW
    if cmp -s "$2" "$3"; then
        echo "same: $1"
    else
        echo "DIFFERENT: $1 ($(cmp "$2" "$3" 2>&1 | head -1 | sed "s|.*differ: ||; s|^cmp: EOF on [^ ]*|ends early|"))"
        ok=0
    fi
}
for input in "${inputs[@]}"; do
    name=$(basename "$input" .jsonl)
    for db in "" "$demo_db"; do
        for side in old new; do
            cli=$old
            [ $side = new ] && cli=$new
            "$cli" analyse --db "$db" <"$input" >"$work/$side.out" 2>"$work/$side.err"
            echo "exit $?" >>"$work/$side.err"
        done
        what="analyse $name${db:+ --db demo}"
        same "$what" "$work/old.out" "$work/new.out"
        same "$what, standard error" "$work/old.err" "$work/new.err"
    done
done

for side in old new; do
    cli=$old
    [ $side = new ] && cli=$new
    cp "$demo_db" "$work/$side.sqlite"
    "$cli" clear --db "$work/$side.sqlite" >"$work/$side.update" 2>&1
    "$cli" update --db "$work/$side.sqlite" >>"$work/$side.update" 2>&1
    echo "exit $?" >>"$work/$side.update"
    sqlite3 "$work/$side.sqlite" .dump >"$work/$side.dump"
done
same "clear + update of the demo database: .dump" "$work/old.dump" "$work/new.dump"
same "clear + update of the demo database: output" "$work/old.update" "$work/new.update"

if [ $ok = 1 ]; then
    echo "ALL SAME"
    exit 0
fi
exit 1

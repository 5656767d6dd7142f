#!/usr/bin/env bash
# karvista-cli update of N ads (default 100,000) on a local PostgreSQL
# server, against the server's floor (bench/db/update_floor_server.sh: one
# bulk UPDATE of the same 29 columns), both on two cores with the server
# pinned with them, each run on a fresh copy of the collection as
# `karvista-cli clear` leaves it (CREATE DATABASE … TEMPLATE).
#   RUNS=5 bench/db/update_server_bench.sh BUILD-DIR [N]
# The file is made by bench/db/make_update_db.py and kept as
# BUILD-DIR/bench-update-N.sqlite for later runs.
set -euo pipefail
build=$(cd "$1" && pwd)
n=${2:-100000}
runs=${RUNS:-5}
here=$(cd "$(dirname "$0")/../.." && pwd)
cli="$build/bin/karvista-cli"
big="$build/bench-update-$n.sqlite"
state="$build/bench-update-server.state"
work=$(mktemp -d)
export HOME="$work/home"
mkdir -p "$HOME"
trap '"$here/scripts/pg-test-server.sh" stop "$state"; rm -rf "$work"' EXIT

[ -s "$big" ] || python3 "$here/bench/db/make_update_db.py" "$build/bin/DemoDatabase.sqlite" "$here/demo/DemoAds.txt" "$n" "$big"
taskset -c 0,1 "$here/scripts/pg-test-server.sh" start "$state" >/dev/null
host=$(cat "$state")
psql=(psql -q -X -h "$host" -U postgres -v ON_ERROR_STOP=1)
"${psql[@]}" -d postgres -c "CREATE DATABASE tmpl"
"$cli" copy --from "$big" --to "postgresql://postgres@/tmpl?host=$host" >/dev/null
"${psql[@]}" -d tmpl -c "VACUUM ANALYZE"
echo "ads: $("${psql[@]}" -d tmpl -At -c 'SELECT COUNT(*) FROM tblad')"
fresh="psql -q -X -h $host -U postgres -d postgres -c 'DROP DATABASE IF EXISTS run' -c 'CREATE DATABASE run TEMPLATE tmpl'"
hyperfine -r "$runs" -N \
    --prepare "$fresh" "taskset -c 0,1 $here/bench/db/update_floor_server.sh $host run" \
    --prepare "$fresh" "taskset -c 0,1 $cli update --db postgresql://postgres@/run?host=$host"

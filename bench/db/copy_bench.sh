#!/usr/bin/env bash
# karvista-cli copy of N ads (default 1,000,000) from an SQLite file to a
# local PostgreSQL server, against the server's own COPY FROM of the same
# rows (psql's \copy of tblAd as the copy left it), both on two cores (the
# server pinned with them).
#   bench/db/copy_bench.sh BUILD-DIR [N]
# The ads are the demo database's, repeated with a number appended to each
# text; the file is kept as BUILD-DIR/bench-copy.sqlite for later runs.
set -euo pipefail
build=$(cd "$1" && pwd)
n=${2:-1000000}
here=$(cd "$(dirname "$0")/../.." && pwd)
cli="$build/bin/karvista-cli"
big="$build/bench-copy.sqlite"
state="$build/bench-copy-server.state"
work=$(mktemp -d)
export HOME="$work/home"
mkdir -p "$HOME"
trap '"$here/scripts/pg-test-server.sh" stop "$state"; rm -rf "$work"' EXIT

if [ ! -s "$big" ] || [ "$(sqlite3 "$big" 'SELECT COUNT(*) FROM tblAd')" != "$n" ]; then
    rm -f "$big"
    cp "$build/bin/DemoDatabase.sqlite" "$big"
    cols=$(sqlite3 "$big" "SELECT group_concat(name, ', ') FROM pragma_table_info('tblAd') WHERE name NOT IN ('ID', 'Ad')")
    sqlite3 "$big" <<SQL
ATTACH '$build/bin/DemoDatabase.sqlite' AS demo;
CREATE TEMP TABLE src AS SELECT row_number() OVER (ORDER BY ID) - 1 AS k, * FROM demo.tblAd;
DELETE FROM tblAd;
WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < $n - 1)
INSERT INTO tblAd (Ad, $cols)
SELECT s.Ad || ' (' || n.i || ')', $cols FROM n JOIN src s ON s.k = n.i % (SELECT COUNT(*) FROM src);
SQL
fi
echo "ads: $(sqlite3 "$big" 'SELECT COUNT(*) FROM tblAd'), file $(du -h "$big" | cut -f1)"

taskset -c 0,1 "$here/scripts/pg-test-server.sh" start "$state" >/dev/null
host=$(cat "$state")
psql=(psql -q -X -h "$host" -U postgres -v ON_ERROR_STOP=1)
fresh() { # a database made by new-db, empty of ads
    "${psql[@]}" -d postgres -c "DROP DATABASE IF EXISTS $1" -c "CREATE DATABASE $1" 2>/dev/null
    "$cli" new-db --to "postgresql://postgres@/$1?host=$host" 2>/dev/null
}

# The rows COPY FROM reads: tblAd as copy leaves it on the server.
fresh probe
"$cli" copy --from "$big" --to "postgresql://postgres@/probe?host=$host" >/dev/null
"${psql[@]}" -d probe -c "\\copy tblad TO '$work/ads.tsv'"
echo "rows for COPY FROM: $(du -h "$work/ads.tsv" | cut -f1)"

# Each run gets a fresh database made by new-db.
cat >"$work/fresh.sh" <<SH
#!/usr/bin/env bash
set -e
psql -q -X -h "$host" -U postgres -d postgres -c "DROP DATABASE IF EXISTS target" -c "CREATE DATABASE target" 2>/dev/null
"$cli" new-db --to "postgresql://postgres@/target?host=$host" 2>/dev/null
SH
chmod +x "$work/fresh.sh"
hyperfine -w 1 -r "${RUNS:-3}" \
    --prepare "$work/fresh.sh" \
    "taskset -c 0,1 $cli copy --from $big --to 'postgresql://postgres@/target?host=$host'" \
    --prepare "$work/fresh.sh" \
    "taskset -c 0,1 psql -q -X -h $host -U postgres -d target -c \"\\\\copy tblad FROM '$work/ads.tsv'\""

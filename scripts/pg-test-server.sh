#!/usr/bin/env bash
# A private PostgreSQL server for the tests: a cluster of its own in a fresh
# temporary folder, reached only through a Unix socket in that folder (no TCP),
# UTF8, trusting local connections of the superuser "postgres"; the role
# "ann" (password "secret") must give her password, for the tests of asking it.
#   scripts/pg-test-server.sh start STATE   starts it; writes the socket folder to STATE
#   scripts/pg-test-server.sh stop STATE    stops it and removes its folder and STATE
# The server refuses to run as root: as root it runs as the "postgres" system
# user (Debian's package makes it), which owns the folder.
set -euo pipefail
what=${1:-}
state=${2:-}
if [ -z "$state" ] || { [ "$what" != start ] && [ "$what" != stop ]; }; then
    echo "usage: pg-test-server.sh start|stop STATE-FILE" >&2
    exit 2
fi

bindir=""
if command -v pg_config >/dev/null 2>&1 && [ -x "$(pg_config --bindir)/initdb" ]; then
    bindir=$(pg_config --bindir)
else
    for d in /usr/lib/postgresql/*/bin; do
        [ -x "$d/initdb" ] && bindir=$d
    done
fi
if [ -z "$bindir" ]; then
    echo "pg-test-server.sh: no PostgreSQL server found (Debian: scripts/install-deps.sh test)" >&2
    exit 1
fi

as_server=()
if [ "$(id -u)" -eq 0 ]; then
    if ! id postgres >/dev/null 2>&1; then
        echo "pg-test-server.sh: running as root, and there is no 'postgres' user to run the server" >&2
        exit 1
    fi
    as_server=(runuser -u postgres --)
fi

stop_server() {
    local dir=$1
    if [ -f "$dir/data/postmaster.pid" ]; then
        "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
}

if [ "$what" = stop ]; then
    [ -f "$state" ] || exit 0
    dir=$(cat "$state")
    # Only a folder this script made is removed.
    case "$dir" in
    */karvista-pg.*) stop_server "$dir" ;;
    esac
    rm -f "$state"
    exit 0
fi

# A server left by an interrupted run goes first.
if [ -f "$state" ]; then
    "$0" stop "$state"
fi
dir=$(mktemp -d /tmp/karvista-pg.XXXXXX)
chmod 755 "$dir"
if [ ${#as_server[@]} -gt 0 ]; then
    chown postgres "$dir"
fi
log="$dir/server.log"
if ! "${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
    --no-sync >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    echo "pg-test-server.sh: initdb failed" >&2
    exit 1
fi
# ann gives a password; everyone else is trusted.
{ echo "local all ann scram-sha-256"; cat "$dir/data/pg_hba.conf"; } >"$dir/hba" && cat "$dir/hba" >"$dir/data/pg_hba.conf"
rm -f "$dir/hba"
if ! "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c max_connections=100" \
    start >/dev/null; then
    cat "$log" >&2
    rm -rf "$dir"
    echo "pg-test-server.sh: the server did not start" >&2
    exit 1
fi
if ! "$bindir/pg_isready" -q -h "$dir" -U postgres -t 30; then
    cat "$log" >&2
    stop_server "$dir"
    echo "pg-test-server.sh: the server does not answer" >&2
    exit 1
fi
if ! "$bindir/psql" -q -X -h "$dir" -U postgres -d postgres \
    -c "CREATE ROLE ann LOGIN PASSWORD 'secret' CREATEDB" >/dev/null; then
    stop_server "$dir"
    echo "pg-test-server.sh: could not make the test role" >&2
    exit 1
fi
mkdir -p "$(dirname "$state")"
echo "$dir" >"$state"
echo "PostgreSQL test server: host=$dir user=postgres"

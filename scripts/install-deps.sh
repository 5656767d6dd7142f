#!/usr/bin/env bash
# Installs the Debian 12 packages Karvista needs; only missing packages are
# installed, apt-get runs through sudo when not root.
#   scripts/install-deps.sh [run|test]     (default: $KARVISTA_DEPS, else run)
#     run   what building and running the program need (scripts/run.sh)
#     test  that, plus the test, benchmark and packaging tools (scripts/test.sh, CI)
set -euo pipefail
profile=${1:-${KARVISTA_DEPS:-run}}

# Building.
packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
    libqt6opengl6-dev libgl-dev libsqlite3-dev libxlsxwriter-dev qt6-charts-dev libpq-dev libssl-dev
)
# Running: the SQLite driver, the PostgreSQL driver and client library (a
# collection on a server), the platform plugins, Cyrillic fonts, Qt's
# Russian translations, the launcher behind the help and the links, and Xvfb
# for starting without a display.
packages+=(
    libqt6sql6-sqlite libqt6sql6-psql libpq5 qt6-qpa-plugins fonts-dejavu-core qt6-translations-l10n xdg-utils
    xvfb xauth
)
case "$profile" in
run) ;;
test)
    # Benchmarks, the fuzz target, the PDF and spreadsheet checks (the CSV
    # files read back by LibreOffice), the
    # checks of the installed files and the Debian package, a private
    # session bus for the test of the desktop notification, and the format
    # and static-analysis checks (scripts/check-format.sh, scripts/tidy.sh),
    # and the database server the tests start privately (scripts/pg-test-server.sh).
    packages+=(
        libbenchmark-dev clang libclang-rt-dev clang-format clang-tidy poppler-utils unzip sqlite3
        desktop-file-utils appstream man-db lintian file dpkg-dev librsvg2-bin hyperfine dbus-daemon
        libreoffice-calc-nogui postgresql
    )
    ;;
*)
    echo "install-deps.sh: unknown profile '$profile' (run or test)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

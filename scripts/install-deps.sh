#!/usr/bin/env bash
# Installs the Debian 12 packages Karvista needs to build, test and run.
# Only missing packages are installed; apt-get runs through sudo when not root.
set -euo pipefail

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools
    libqt6sql6-sqlite qt6-qpa-plugins libqt6opengl6-dev libgl-dev
    libsqlite3-dev sqlite3
    libbenchmark-dev
    fonts-dejavu-core qt6-translations-l10n
    xvfb xauth
)
# The optional tools behind the fuzz target, the PDF checks and the timings.
if [ "${KARVISTA_EXTRA_TOOLS:-1}" = 1 ]; then
    packages+=(clang libclang-rt-dev poppler-utils hyperfine)
fi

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

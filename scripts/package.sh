#!/usr/bin/env bash
# Builds the Debian package: a Release build with Debian's hardening flags
# into build-pkg/, stripped and installed into /usr by CPack, then checked
# with lintian (errors and warnings fail).
#   scripts/package.sh            -> build-pkg/karvista_<version>_<arch>.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${KARVISTA_PKG_BUILD:-"$here/build-pkg"}
KARVISTA_DEPS=test "$here/scripts/install-deps.sh"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags="$(dpkg-buildflags --get LDFLAGS)"
# The preset package: Release, prefix /usr, no tests or benchmarks, warnings are errors.
cmake -S "$here" -B "$build" --preset package \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
jobs=${KARVISTA_JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake --build "$build" -j "$jobs"
rm -f "$build"/karvista_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/karvista_*.deb)
# lintian refuses nothing as root but says so; the help and the address list
# are the program's data, read from /usr/share/karvista, not documentation.
set +e
report=$(lintian --fail-on error,warning --suppress-tags package-contains-documentation-outside-usr-share-doc "$deb" 2>&1)
status=$?
set -e
echo "$report" | grep -v '^running with root privileges' || true
if [ $status != 0 ]; then
    echo "lintian found errors or warnings in $deb" >&2
    exit 1
fi
echo "$deb"

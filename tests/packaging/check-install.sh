#!/usr/bin/env bash
# check-install.sh BUILD_DIR APP_ID VERSION
# Installs the build into a scratch root with the prefix /usr and checks what
# a desktop and a package manager read. Exit 77 (skipped) when a validator is
# not installed (scripts/install-deps.sh test installs them all).
set -euo pipefail
build=$1 id=$2 version=$3
for tool in desktop-file-validate appstreamcli man lexgrog; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr --strip >/dev/null
usr="$root/usr"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

for f in bin/karvista bin/karvista-cli \
         "share/applications/$id.desktop" "share/metainfo/$id.metainfo.xml" \
         share/icons/hicolor/scalable/apps/karvista.svg \
         share/icons/hicolor/16x16/apps/karvista.png share/icons/hicolor/48x48/apps/karvista.png \
         share/icons/hicolor/256x256/apps/karvista.png \
         share/man/man1/karvista.1.gz share/man/man1/karvista-cli.1.gz \
         share/karvista/DemoDatabase.sqlite share/karvista/UrlList.txt share/karvista/help/index.html \
         share/doc/karvista/copyright share/doc/karvista/changelog.gz; do
    [ -f "$usr/$f" ] || bad "not installed: /usr/$f"
done
# Nothing is left outside /usr, and the programs are stripped.
extra=$(cd "$root" && find . -mindepth 1 -maxdepth 1 ! -name usr)
[ -z "$extra" ] || bad "installed outside /usr: $extra"
for p in karvista karvista-cli; do
    if command -v file >/dev/null && ! file "$usr/bin/$p" | grep -q "stripped" ; then
        bad "$p is not an ELF file"
    elif command -v file >/dev/null && file "$usr/bin/$p" | grep -q "not stripped"; then
        bad "$p is not stripped"
    fi
done

desktop-file-validate "$usr/share/applications/$id.desktop" || bad "desktop-file-validate"
grep -q '^Name\[ru\]=\|^GenericName\[ru\]=' "$usr/share/applications/$id.desktop" || bad "no Russian name in the launcher"
grep -q '^Comment\[ru\]=' "$usr/share/applications/$id.desktop" || bad "no Russian comment in the launcher"
grep -q '^Categories=Office;Database;$' "$usr/share/applications/$id.desktop" || bad "categories"
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$id.metainfo.xml" || bad "appstreamcli validate"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$id.metainfo.xml" || bad "metainfo release is not $version"

for page in karvista karvista-cli; do
    gz="$usr/share/man/man1/$page.1.gz"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$gz" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || bad "man warnings in $page.1: $warnings"
    lexgrog "$gz" >/dev/null || bad "no whatis entry in $page.1"
    zcat "$gz" | grep -q "^.TH .* \"Karvista $version\"" || bad "$page.1 does not carry version $version"
    zcat "$gz" | grep -q "КОДЫ ВЫХОДА" || bad "$page.1 lists no exit codes"
done
# Every command karvista-cli knows has its place in the man page.
commands=$("$usr/bin/karvista-cli" --help | sed -n '/^Команды:/,/^$/p' | awk 'NF && !/^Команды:/ {print $1}')
[ -n "$commands" ] || bad "karvista-cli --help lists no commands"
described=$(zcat "$usr/share/man/man1/karvista-cli.1.gz" | sed 's/\\-/-/g' | awk '/^\.TP/ {getline; print $2}')
for c in $commands; do
    echo "$described" | grep -qx -- "$c" || bad "karvista-cli.1 does not describe the command $c"
done

# The installed programs, away from the build tree: the version, and the
# shipped files found in ../share/karvista.
[ "$("$usr/bin/karvista" --version)" = "karvista $version" ] || bad "karvista --version"
[ "$("$usr/bin/karvista-cli" --version)" = "karvista-cli $version" ] || bad "karvista-cli --version"
out=$(cd "$root" && echo '{"ad": "Продаю ВАЗ 2107 синий металлик, 1995 г.в., 1500$"}' |
      HOME="$root/home" "$usr/bin/karvista-cli" analyse) || bad "installed karvista-cli analyse failed"
echo "$out" | grep -q '"Color":"синий"' || bad "installed karvista-cli analyse found no colour table: $out"

[ $fail = 0 ] && echo "installed tree OK"
exit $fail

#!/usr/bin/env bash
# check-install.sh BUILD_DIR APP_ID VERSION DEB_REVISION
# Installs the build into a scratch root with the prefix /usr and checks what
# a desktop and a package manager read. Exit 77 (skipped) when a validator is
# not installed (scripts/install-deps.sh test installs them all).
set -euo pipefail
build=$1 id=$2 version=$3 revision=$4
sources=$(cd "$(dirname "$0")/../.." && pwd)
for tool in desktop-file-validate appstreamcli man lexgrog groff; do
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
         share/doc/karvista/copyright share/doc/karvista/changelog.Debian.gz; do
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

# The licence: the copyright file in the machine-readable format names it for
# every file and points at the system's copy of its text, which is the text in
# the sources; the metainfo names the same licence; no other licence text is
# installed (the copyright file is the place for it).
copyright="$usr/share/doc/karvista/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    bad "copyright is not in the machine-readable format"
licence=$(awk '/^Files: \*$/ {all=1} all && /^License:/ {print $2; exit}' "$copyright")
[ "$licence" = GPL-3.0-or-later ] || bad "copyright: Files: * has the licence '$licence', not GPL-3.0-or-later"
awk -v RS= -v l="$licence" 'index($0, "License: " l "\n") == 1' "$copyright" |
    grep -q '/usr/share/common-licenses/GPL-3' || bad "copyright: no paragraph for $licence pointing at /usr/share/common-licenses/GPL-3"
if [ -f /usr/share/common-licenses/GPL-3 ]; then
    cmp -s "$sources/LICENSE" /usr/share/common-licenses/GPL-3 || bad "LICENSE is not the text of /usr/share/common-licenses/GPL-3"
fi
grep -q "<project_license>$licence</project_license>" "$usr/share/metainfo/$id.metainfo.xml" ||
    bad "metainfo project_license is not $licence"
others=$(cd "$usr" && find . -type f -iregex '.*/\(copying\|licen[cs]e\|gpl\)[^/]*' ! -path './share/doc/karvista/examples/*')
[ -z "$others" ] || bad "licence texts installed besides the copyright file: $others"

# The package version: the program's version with the package's revision, the
# same in the changelog's first entry.
entry=$(zcat "$usr/share/doc/karvista/changelog.Debian.gz" | sed -n 1p)
[[ "$entry" == "karvista ($version-$revision) "* ]] || bad "changelog.Debian's first entry is not $version-$revision: $entry"

desktop-file-validate "$usr/share/applications/$id.desktop" || bad "desktop-file-validate"
# A database file is offered to the program ("Open with"), and the window
# names the launcher it belongs to; nothing makes the program the default.
grep -q '^Exec=karvista %f$' "$usr/share/applications/$id.desktop" || bad "the launcher does not pass a file (Exec=karvista %f)"
grep -q '^MimeType=\(.*;\)\?application/vnd\.sqlite3;' "$usr/share/applications/$id.desktop" || bad "the launcher does not take application/vnd.sqlite3"
grep -qx "StartupWMClass=$id" "$usr/share/applications/$id.desktop" || bad "StartupWMClass is not the desktop id $id"
defaults=$(cd "$usr" && find . -name 'mimeapps.list' -o -name '*-mimeapps.list')
[ -z "$defaults" ] || bad "installs default applications: $defaults"
grep -q '^Name\[ru\]=\|^GenericName\[ru\]=' "$usr/share/applications/$id.desktop" || bad "no Russian name in the launcher"
grep -q '^Comment\[ru\]=' "$usr/share/applications/$id.desktop" || bad "no Russian comment in the launcher"
grep -q '^Categories=Office;Database;$' "$usr/share/applications/$id.desktop" || bad "categories"
appstreamcli validate --no-net --pedantic "$usr/share/metainfo/$id.metainfo.xml" || bad "appstreamcli validate"
grep -q "<release version=\"$version\"" "$usr/share/metainfo/$id.metainfo.xml" || bad "metainfo release is not $version"
grep -q '<mediatype>application/vnd.sqlite3</mediatype>' "$usr/share/metainfo/$id.metainfo.xml" || bad "metainfo provides no mediatype application/vnd.sqlite3"

for page in karvista karvista-cli; do
    gz="$usr/share/man/man1/$page.1.gz"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 "$gz" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || bad "man warnings in $page.1: $warnings"
    warnings=$(zcat "$gz" | groff -k -ww -Tutf8 -man -z 2>&1 || true)
    [ -z "$warnings" ] || bad "groff warnings in $page.1: $warnings"
    # Every JSON example renders as written, quotes and all.
    rendered=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$gz" 2>/dev/null | sed 's/\xe2\x88\x92/-/g; s/\xe2\x80\x90/-/g')
    while IFS= read -r json; do
        [ -z "$json" ] || grep -qF -- "$json" <<<"$rendered" || bad "$page.1 renders the example $json otherwise"
    done < <(zcat "$gz" | sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(dq/"/g' | grep -o '{"[^}]*}')
    lexgrog "$gz" >/dev/null || bad "no whatis entry in $page.1"
    zcat "$gz" | grep -q "^.TH .* \"Karvista $version\"" || bad "$page.1 does not carry version $version"
    zcat "$gz" | grep -q "КОДЫ ВЫХОДА" || bad "$page.1 lists no exit codes"
done
# Every command karvista-cli knows has its heading in the rendered man page,
# on one line (the description starts on the next), holding every option and
# argument the command's --help lists.
commands=$("$usr/bin/karvista-cli" --help | sed -n '/^Команды:/,/^$/p' | awk 'NF && !/^Команды:/ {print $1}')
[ -n "$commands" ] || bad "karvista-cli --help lists no commands"
section=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$usr/share/man/man1/karvista-cli.1.gz" 2>/dev/null |
          sed 's/\xe2\x88\x92/-/g; s/\xe2\x80\x90/-/g' | sed -n '/^КОМАНДЫ$/,/^[^ ]/p')
for c in $commands; do
    heading=$(awk -v c="$c" 'index($0, "       " c) == 1 && substr($0, 8 + length(c), 1) ~ /^( |)$/ {
                                 print; getline; if ($0 !~ /^              [^ ]/) print "(continues) " $0; exit }' <<<"$section")
    if [ -z "$heading" ]; then
        bad "karvista-cli.1 does not describe the command $c"
        continue
    fi
    case "$heading" in *"(continues)"*) bad "karvista-cli.1: the heading of $c is not one line: $heading" ;; esac
    [ "$(tr -cd '[' <<<"$heading" | wc -c)" = "$(tr -cd ']' <<<"$heading" | wc -c)" ] ||
        bad "karvista-cli.1: unbalanced brackets in the heading of $c: $heading"
    words=" $(echo "$heading" | tr '[]|' '   ' | sed 's/\.\.\.//g' | tr -s ' ') "
    for o in $("$usr/bin/karvista-cli" "$c" --help | sed -n '/^\(Параметры\|Options\):/,/^$/p;/^\(Аргументы\|Arguments\):/,/^$/p' |
               awk '/^  [^ ]/ {sub(/,$/, "", $1); print $1}'); do
        case "$o" in -h|--help|--version) continue ;; esac
        [[ "$words" == *" $o "* ]] || bad "karvista-cli.1: the heading of $c lacks $o: $heading"
    done
done

# The installed programs, away from the build tree: the version, and the
# shipped files found in ../share/karvista.
# The first line of --version is the program's number (without the package's
# revision); the licence may follow it.
for p in karvista karvista-cli; do
    first=$("$usr/bin/$p" --version | sed -n 1p)
    [ "$first" = "$p $version" ] || bad "$p --version says '$first', not '$p $version'"
    "$usr/bin/$p" --version | grep -q 'GPL-3.0-or-later' || bad "$p --version names no licence"
done
out=$(cd "$root" && echo '{"ad": "Продаю ВАЗ 2107 синий металлик, 1995 г.в., 1500$"}' |
      HOME="$root/home" "$usr/bin/karvista-cli" analyse) || bad "installed karvista-cli analyse failed"
echo "$out" | grep -q '"Color":"синий"' || bad "installed karvista-cli analyse found no colour table: $out"

[ $fail = 0 ] && echo "installed tree OK"
exit $fail

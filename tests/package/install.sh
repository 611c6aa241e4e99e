#!/bin/bash
# cmake --install into a DESTDIR puts every file where it belongs, and the record
# directory as a plain one: owner, group and modes are set only by an install for real.
#   install.sh BUILD_DIR RECORD_DIR
set -eu
build=$1 records=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
root=$(mktemp -d); trap 'rm -rf "$root"' EXIT

DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1 \
    || { cat "$root.log"; rm -f "$root.log"; fail "cmake --install failed"; }
rm -f "$root.log"

game=$root/usr/games/memoria
[ -x "$game" ] || fail "no executable usr/games/memoria"
file -b "$game" | grep -q ELF || fail "usr/games/memoria is not a program"
[ ! -e "$root/usr/bin" ] || fail "something went to usr/bin: $(ls "$root/usr/bin")"
desktop=$root/usr/share/applications/memoria.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "installed desktop entry invalid"
# A full path: the PATH of a systemd user session has no /usr/games.
grep -qx 'Exec=/usr/games/memoria' "$desktop" || fail "desktop entry: $(grep '^Exec=' "$desktop"), not the installed game"
# The manual page in English, and in Italian where man looks for an Italian locale; each
# renders without a warning.
for page in man6/memoria.6 it/man6/memoria.6; do
    file=$root/usr/share/man/$page
    [ "$(sed -n 's/^\.TH \([^ ]*\) \([0-9]\).*/\1 \2/p' "$file")" = "MEMORIA 6" ] \
        || fail "no manual page memoria(6) at usr/share/man/$page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man -l usr/share/man/$page: $warnings"
done
grep -q '^\.SH NAME' "$root/usr/share/man/man6/memoria.6" || fail "man6/memoria.6 is not the English page"
grep -q '^\.SH NOME' "$root/usr/share/man/it/man6/memoria.6" || fail "it/man6/memoria.6 is not the Italian page"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null) || fail "no metainfo"
# The component's own id comes first; <replaces> names the old one.
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo" | head -n1)
# AppStream finds a component by the file's name.
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "metainfo $(basename "$metainfo") is not named for its id $id"
appstreamcli validate --no-net "$metainfo" || fail "installed metainfo invalid"

svg=$root/usr/share/icons/hicolor/scalable/apps/memoria.svg
[ -f "$svg" ] || fail "no scalable icon"
grep -q '<svg' "$svg" || fail "scalable icon is not SVG"
for size in 16 32 48; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/memoria.png
    [ -f "$png" ] || fail "no ${size}px icon"
    file -b "$png" | grep -q "PNG image data, $size x $size," \
        || fail "${size}px icon is $(file -b "$png")"
done
# The three sizes are renderings, not one picture copied.
[ "$(md5sum <"$root/usr/share/icons/hicolor/16x16/apps/memoria.png")" != \
  "$(md5sum <"$root/usr/share/icons/hicolor/48x48/apps/memoria.png")" ] || fail "16 and 48 px icons are the same file"

dir=$root$records
[ -d "$dir" ] || fail "no record directory $records"
mode=$(stat -c %a "$dir")
[ "$mode" = 755 ] || fail "record directory mode is $mode in a DESTDIR, not 755"
[ -z "$(ls -A "$dir")" ] || fail "record files in a DESTDIR: $(ls -A "$dir")"
echo "install: every file in place under DESTDIR, record directory $records mode $mode"

#!/bin/bash
# cmake --install into a DESTDIR puts every file where it belongs, and the record
# directory writable by all without a sticky bit.
#   install.sh BUILD_DIR RECORD_DIR
set -eu
build=$1 records=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
root=$(mktemp -d); trap 'rm -rf "$root"' EXIT

DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1 \
    || { cat "$root.log"; rm -f "$root.log"; fail "cmake --install failed"; }
rm -f "$root.log"

[ -x "$root/usr/bin/memoria" ] || fail "no executable usr/bin/memoria"
file -b "$root/usr/bin/memoria" | grep -q ELF || fail "usr/bin/memoria is not a program"
desktop=$root/usr/share/applications/memoria.desktop
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "installed desktop entry invalid"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml 2>/dev/null) || fail "no metainfo"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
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
[ "$mode" = 777 ] || fail "record directory mode is $mode, not 777 (writable by all, no sticky bit)"
echo "install: every file in place under DESTDIR, record directory $records mode $mode"

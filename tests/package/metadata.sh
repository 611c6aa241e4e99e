#!/bin/bash
# The desktop entry, the AppStream metainfo and the package's changelog are valid and
# agree with each other and with the project's version.
#   metadata.sh SOURCE_DIR VERSION
set -eu
src=$1 version=$2
desktop=$src/resources/memoria.desktop
metainfo=$src/resources/memoria.metainfo.xml
fail() { echo "FAIL: $*" >&2; exit 1; }
# The component's own id comes first; <replaces> names the old one.
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo" | head -n1)
[ -n "$id" ] || fail "metainfo: no id"

[ -z "$(desktop-file-validate "$desktop" 2>&1)" ] || { desktop-file-validate "$desktop"; fail "desktop-file-validate has remarks on $desktop"; }
# Validated under its installed name, which the validator compares with the id.
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
cp "$metainfo" "$tmp/$id.metainfo.xml"
appstreamcli validate --pedantic --no-net "$tmp/$id.metainfo.xml" >"$tmp/validate.log" 2>&1 \
    || { cat "$tmp/validate.log"; fail "appstreamcli rejects the metainfo"; }
# AppStream before 1.0 (Debian 12's 0.16) knows the developer only by <developer_name>,
# which 1.0 deprecates: it takes the newer <developer> with this one remark.
remarks=$(grep '^[EWIP]: ' "$tmp/validate.log") || true
if ! appstreamcli --version | grep -q 'version: [1-9]'; then
    remarks=$(echo "$remarks" | grep -vx "I: $id:[0-9]*: unknown-tag developer") || true
fi
[ -z "$remarks" ] || { cat "$tmp/validate.log"; fail "appstreamcli --pedantic has remarks"; }

grep -qx 'Name=Memoria' "$desktop" || fail "desktop entry: Name is not Memoria"
grep -qx 'Icon=memoria' "$desktop" || fail "desktop entry: Icon is not memoria"
grep -qx 'Exec=memoria' "$desktop" || fail "desktop entry: Exec is not memoria"
grep -qx 'Categories=Game;CardGame;KidsGame;' "$desktop" || fail "desktop entry: wrong Categories"
# English for the archive and the desktop, with the Italian the game speaks.
for key in GenericName Comment Keywords; do
    grep -q "^$key=." "$desktop" && grep -q "^$key\[it\]=." "$desktop" \
        || fail "desktop entry: $key lacks the English or the Italian text"
done
for element in summary p; do
    grep -q "<$element>" "$metainfo" && grep -q "<$element xml:lang=\"it\">" "$metainfo" \
        || fail "metainfo: <$element> lacks the English or the Italian text"
done
grep -q '<launchable type="desktop-id">memoria.desktop</launchable>' "$metainfo" \
    || fail "metainfo: does not launch memoria.desktop"
# The newest release comes first and must be this version.
first=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n1)
[ "$first" = "<release version=\"$version\"" ] || fail "metainfo: newest release is $first, not $version"
changelog=$(head -n1 "$src/debian/changelog")
[ "${changelog%%)*})" = "memoria ($version)" ] || fail "changelog: newest entry is $changelog, not $version"
sed -n '/<developer id="[a-z]*\.[a-z.]*">/,/<\/developer>/p' "$metainfo" | grep -q '<name>.' \
    || fail "metainfo: no developer with an id and a name"
grep -q '<url type="homepage">https://' "$metainfo" || fail "metainfo: no homepage"
echo "metadata: desktop entry, metainfo and changelog valid, version $version"

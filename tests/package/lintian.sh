#!/bin/bash
# lintian --pedantic on the package's .changes, binary package and source package: no
# error, no warning, and a pedantic or info tag only where the README names it and says
# why (its "Lintian" paragraph).
#   lintian.sh SOURCE_DIR OUT_DIR   (OUT_DIR: what build.sh left)
set -u
src=$1 out=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
changes=$(ls "$out"/memoria_*.changes) && dsc=$(ls "$out"/memoria_*.dsc) || fail "no package in $out"
lintian --pedantic --display-info --display-level '>=pedantic' "$changes" "$dsc" >"$out/lintian.log" 2>&1
status=$?
grep -v 'running with root privileges' "$out/lintian.log"
[ $status -eq 0 ] || fail "lintian ended with status $status"
# The one warning an older lintian gives a package that follows a newer Policy than it
# knows: taken only when this lintian's list of Policy releases lacks the package's.
standards=$(sed -n 's/^Standards-Version: *//p' "$src/debian/control")
tags=$(grep '^[EWP]:' "$out/lintian.log") || true
if python3 -c 'import json, sys
releases = json.load(open("/usr/share/lintian/data/debian-policy/releases.json"))["releases"]
sys.exit(any(r["version"] in (sys.argv[1], sys.argv[1] + ".0") for r in releases))' "$standards"; then
    tags=$(echo "$tags" | grep -vx "W: memoria source: newer-standards-version $standards (current is [0-9.]*)") || true
fi
tags=$(echo "$tags" | grep '^[EW]:') || true
[ -z "$tags" ] || fail "lintian has errors or warnings"
named=$(sed -n '/^### Lintian$/,/^##/p' "$src/README.md")
for tag in $(sed -n 's/^[IP]: [^:]*: \([a-z0-9.-]*\).*/\1/p' "$out/lintian.log" | sort -u); do
    echo "$named" | grep -q "\`$tag\`" || fail "lintian's tag $tag is not named in the README"
done
echo "lintian $(lintian --print-version): $(grep -c '^P:' "$out/lintian.log") pedantic and" \
     "$(grep -c '^I:' "$out/lintian.log") info tags, each named in the README; nothing else"

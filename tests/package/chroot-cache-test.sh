#!/bin/bash
# The chroot cache's locks, on a cache of small stand-in roots: a root is built once and
# then only used; a release's roots of other keys go with what their builds left, unless a
# run holds one, and no other release's root is touched.
#   chroot-cache-test.sh
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/package/chroot-cache.sh
. "$here/chroot-cache.sh"
cache=$(mktemp -d)
holder=
finish() {
    if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
    rm -rf "$cache"
}
trap finish EXIT

root=$cache/build-bookworm-000000000000
builds=0
build() { builds=$((builds + 1)); mkdir "$root.partial" && echo "built" >"$root.partial/marker"; }
# ROOT [BYTES]: a root that a run of its key left ready.
plant() {
    mkdir "$1"
    head -c "${2:-4096}" /dev/zero >"$1/file"
    touch "$1.ready" "$1.lock"
    echo log >"$1.log"
}
plant "$cache/build-bookworm-111111111111" 1048576
plant "$cache/build-bookworm-222222222222"
mkdir "$cache/build-bookworm-333333333333.partial" # a build of it that died
plant "$cache/build-trixie-444444444444"
mkdir "$cache/build-1.01.AbCdEf"                 # the old release's package being built
mkdir "$root.partial"                            # this key's own build that died

# Another run, on the root of key 2, holds its lock for as long as it uses it.
(exec 9>>"$cache/build-bookworm-222222222222.lock" && flock -s 9 && exec sleep 60) &
holder=$!
for _ in $(seq 100); do
    flock -n -x "$cache/build-bookworm-222222222222.lock" true || break
    sleep 0.05
done
flock -n -x "$cache/build-bookworm-222222222222.lock" true && fail "the other run holds no lock"

chroot_cache_take "$root" build
[ "$builds" = 1 ] && [ "$(cat "$root/marker")" = built ] && [ -e "$root.ready" ] \
    && [ ! -e "$root.partial" ] || fail "the root was not built once: $builds builds"
# Held now: no one can take it away or build it again meanwhile.
flock -n -x "$root.lock" true && fail "the run holds no lock on its root"
chroot_cache_take "$root" build
[ "$builds" = 1 ] || fail "a ready root was built again"

freed=$(chroot_cache_prune "$root" 2>&1)
left=$(cd "$cache" && ls -d build-*)
expected="build-1.01.AbCdEf
build-bookworm-000000000000
build-bookworm-000000000000.lock
build-bookworm-000000000000.ready
build-bookworm-111111111111.lock
build-bookworm-222222222222
build-bookworm-222222222222.lock
build-bookworm-222222222222.log
build-bookworm-222222222222.ready
build-bookworm-333333333333.lock
build-trixie-444444444444
build-trixie-444444444444.lock
build-trixie-444444444444.log
build-trixie-444444444444.ready"
[ "$left" = "$expected" ] || fail "after the prune the cache holds
$left
not
$expected"
echo "$freed" | grep -qx 'kept build-bookworm-222222222222: a run uses it' || fail "the prune said: $freed"
echo "$freed" | grep -q '^the bookworm roots of other keys: 1\.[0-9]M freed$' || fail "the prune said: $freed"

# Once that run has ended, its root goes too.
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=
chroot_cache_prune "$root" 2>/dev/null
[ ! -e "$cache/build-bookworm-222222222222" ] || fail "a root no run holds was kept"
[ -e "$cache/build-trixie-444444444444.ready" ] && [ -e "$root.ready" ] || fail "the prune took a root in use"
echo "the chroot cache: built once, held while used, other keys' roots pruned: $freed" | tr '\n' ' '
echo

#!/bin/bash
# Builds the Debian package twice with the README's command, in a throwaway root: once as
# root with umask 022 and nocheck, then, from a copy made after the first build ended (so
# every file has another time) in another folder, as a plain user with umask 002, other
# parallel jobs, and the build-time tests run. The .deb files must be byte for byte the
# same; diffoscope shows what differs if they are not. Leaves the first build's files, and
# the source package made from its copy, in WORK_DIR/out.
#   build.sh SOURCE_DIR WORK_DIR VERSION
set -eu
if [ "${1:-}" != --inside ]; then
    [ "$(id -u)" -eq 0 ] || { echo "FAIL: builds in a private root: run as root, as CI does" >&2; exit 1; }
    mkdir -p "$2"
    here=$(cd "$(dirname "$0")" && pwd)
    exec "$here/sandbox.sh" "$2" "$here/build.sh" --inside "$@"
fi
shift
src=$1 work=$2 version=$3
fail() { echo "FAIL: $*" >&2; exit 1; }
builder=memoria-builder
# A uid far from the first users other roots on this machine make, whose processes another
# test's kill by uid could reach.
id -u $builder >/dev/null 2>&1 || useradd --user-group --no-create-home --uid 62010 $builder

# The README's Install block: what builds the package, and the file it installs.
readme=$(sed -n '/^## Install$/,/^## /p' "$src/README.md" | sed -n '/^```sh$/,/^```$/p' |
         grep -v '^```' | sed 's/ *#.*$//')
build_command=$(echo "$readme" | grep '^dpkg-buildpackage')
[ "$build_command" = "dpkg-buildpackage -us -uc -b" ] || fail "the README builds with '$build_command'"
deb_name=memoria_${version}_$(dpkg --print-architecture).deb
echo "$readme" | grep -qx "apt-get install \./\.\./$deb_name\|apt-get install \.\./$deb_name" \
    || fail "the README does not install ../$deb_name: $readme"

# copy DEST: the project's files, as git sees them, at DEST (new files, new times).
copy() {
    mkdir -p "$1"
    (cd "$src" && git ls-files -z -co --exclude-standard) |
        (cd "$src" && tar --null -T - -cf -) | tar -xf - -C "$1"
}
rm -rf "$work/a" "$work/b" "$work/out"
mkdir -p "$work/a" "$work/b/deeper/folder" "$work/out"

copy "$work/a/memoria"
(cd "$work/a/memoria" && dpkg-source -b . >"$work/a/source.log" 2>&1) \
    || { cat "$work/a/source.log"; fail "dpkg-source -b failed"; }
start=$(date +%s)
(cd "$work/a/memoria" && umask 022 && DEB_BUILD_OPTIONS="nocheck parallel=6" $build_command) \
    >"$work/a/build.log" 2>&1 || { tail -50 "$work/a/build.log"; fail "the build as root, umask 022, failed"; }
echo "build as root, umask 022, nocheck, in $work/a/memoria: $(($(date +%s) - start)) s"

copy "$work/b/deeper/folder/memoria"
chown -R $builder: "$work/b"
start=$(date +%s)
setpriv --reuid=$builder --regid=$builder --clear-groups env -i PATH=/usr/bin:/bin HOME=/nonexistent \
    DEB_BUILD_OPTIONS=parallel=4 sh -c "cd '$work/b/deeper/folder/memoria' && umask 002 && $build_command" \
    >"$work/b/build.log" 2>&1 || { tail -50 "$work/b/build.log"; fail "the build as $builder, umask 002, failed"; }
grep -q '^100% tests passed' "$work/b/build.log" || { tail -50 "$work/b/build.log"; fail "the build-time tests did not run"; }
echo "build as $builder, umask 002, with its tests ($(grep -o '^100% tests passed.*' "$work/b/build.log")), in $work/b/deeper/folder/memoria: $(($(date +%s) - start)) s"

same=yes
for a in "$work"/a/*.deb; do
    b=$work/b/deeper/folder/$(basename "$a")
    [ -f "$b" ] || fail "the second build made no $(basename "$a")"
    sha256sum "$a" "$b"
    if ! cmp -s "$a" "$b"; then
        same=no
        diffoscope --text - "$a" "$b" | head -n 200 || true
    fi
done
[ "$(ls "$work"/a/*.deb | wc -l)" = "$(ls "$work"/b/deeper/folder/*.deb | wc -l)" ] \
    || fail "the two builds made different sets of .deb files"
[ $same = yes ] || fail "the two builds differ"
cp "$work"/a/*.deb "$work"/a/*.changes "$work"/a/*.buildinfo "$work"/a/*.dsc "$work"/a/*.tar.* "$work/out/"
echo "reproducible: the two builds' .deb files are the same bytes"

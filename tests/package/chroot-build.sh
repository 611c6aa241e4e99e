#!/bin/bash
# Builds the source package with its build-time tests in a minbase chroot of a Debian
# release, as a builder of that release would: once as a plain user (source and binary),
# once as root; then lintian of that release on the plain user's build. Neither build may
# change the chroot outside its own folder: no user added, no file of the system written.
# The chroot, debootstrap's minbase with build-essential, lintian and the package's
# Build-Depends, is cached in MEMORIA_TEST_CACHE (/var/cache/memoria-test), one per
# release, keyed by those packages and the mirror (this machine's, mirror.sh); each run
# builds in an overlay of it that vanishes with the run, and removes the release's roots
# of other keys that no run holds (chroot-cache.sh). That release's appstreamcli and
# desktop-file-validate check the metadata too (metadata.sh). Exits 77 if the mirror does
# not carry SUITE.
#   chroot-build.sh SOURCE_DIR WORK_DIR SUITE
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
if [ "${1:-}" != --inside ]; then
    [ "$(id -u)" -eq 0 ] || fail "debootstrap and chroot: run as root, as CI does"
    mkdir -p "$2"
    rm -rf "$2/root"
    # A mount and PID namespace of the run's own: every mount and process goes with it,
    # so the root's folder is removed only once they are gone.
    status=0
    unshare --mount --propagation private --pid --fork --kill-child --mount-proc \
        bash "$0" --inside "$@" || status=$?
    rm -rf "$2/root"
    exit $status
fi
shift
src=$1 work=$2 suite=$3
version=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
# shellcheck source=tests/package/mirror.sh
. "$here/mirror.sh"
mirror=$(debian_mirror) || exit 1
if ! /usr/lib/apt/apt-helper download-file "$mirror/dists/$suite/InRelease" "$work/InRelease" \
    >/dev/null 2>&1; then
    echo "SKIP: the mirror $mirror has no $suite"
    exit 77
fi

# The Build-Depends field, as one line; apt-get satisfy reads it as dpkg-checkbuilddeps does.
build_depends=$(sed -n -e '/^Build-Depends:/,/^[^ ]/{/^Build-Depends:/{s/^[^:]*://;p;d}' -e '/^ /p}' \
    "$src/debian/control" | tr -s ' \n' ' ')
extras="build-essential, lintian, python3, appstream, desktop-file-utils"
cache=${MEMORIA_TEST_CACHE:-/var/cache/memoria-test}
key=$(printf '%s\n' "$build_depends" "$extras" "$mirror" "$suite" | sha256sum | cut -c1-12)
lower=$cache/build-$suite-$key
mkdir -p "$cache"
# shellcheck source=tests/package/chroot-cache.sh
. "$here/chroot-cache.sh"
build_root() (
    echo "building the $suite chroot $lower (once per package list and mirror)" >&2
    start=$(date +%s)
    debootstrap --variant=minbase "$suite" "$lower.partial" "$mirror" >"$lower.log" 2>&1 \
        || { tail -20 "$lower.log" >&2; exit 1; }
    echo "deb $mirror $suite main" >"$lower.partial/etc/apt/sources.list"
    # A mirror that is a snapshot keeps Release files past their date (unstable's lasts a
    # week): this chroot is the test's own and only ever reads that one mirror.
    echo 'Acquire::Check-Valid-Until "false";' >"$lower.partial/etc/apt/apt.conf.d/50memoria-test"
    mount -t proc proc "$lower.partial/proc"
    status=0
    chroot "$lower.partial" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
        sh -ec "apt-get update -qq
            apt-get satisfy -y -qq --no-install-recommends '$extras, $build_depends'
            apt-get clean" >>"$lower.log" 2>&1 || status=$?
    umount "$lower.partial/proc"
    [ $status -eq 0 ] || { tail -20 "$lower.log" >&2; exit 1; }
    echo "the $suite chroot took $(($(date +%s) - start)) s" >&2
)
chroot_cache_take "$lower" build_root || fail "no $suite chroot"
chroot_cache_prune "$lower"

# The run's root: the cached chroot under an overlay whose writes stay in WORK_DIR.
base=$work/root
mkdir "$base" "$base/upper" "$base/work" "$base/root"
mount -t overlay overlay -o "lowerdir=$lower,upperdir=$base/upper,workdir=$base/work" "$base/root"
root=$base/root upper=$base/upper
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
# The devices a build uses, and no other.
mount -t tmpfs -o mode=0755 tmpfs "$root/dev"
for node in null zero full random urandom tty; do
    touch "$root/dev/$node"
    mount --bind "/dev/$node" "$root/dev/$node"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
ln -s /proc/self/fd "$root/dev/fd"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"

builder=memoria-builder builder_uid=62010
chroot "$root" useradd --user-group --create-home --uid $builder_uid $builder 2>/dev/null
# copy DEST: the project's files, as git sees them, at DEST inside the root.
copy() {
    mkdir -p "$root$1"
    (cd "$src" && git ls-files -z -co --exclude-standard) |
        (cd "$src" && tar --null -T - -cf -) | tar -xf - -C "$root$1"
}
copy /build/user/memoria
copy /build/root/memoria
chown -R $builder_uid:$builder_uid "$root/build/user"
in_root() { # USER COMMAND: COMMAND as USER in the root, with a builder's plain environment
    local user=$1
    shift
    chroot "$root" setpriv --reuid="$user" --regid="$user" --init-groups env -i \
        PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$(chroot "$root" getent passwd "$user" | cut -d: -f6)" \
        LANG=C.UTF-8 DEB_BUILD_OPTIONS=parallel=6 sh -c "$1"
}

# What a build changed outside its own folder: the overlay's new entries elsewhere.
stamp=$base/stamp
changes() {
    (cd "$upper" && find . -newer "$stamp" ! -path ./build ! -path './build/*' \
        ! -path ./root ! -path './root/*' ! -path "./home/$builder" ! -path "./home/$builder/*" |
        sort)
}
build() { # WHO USER FOLDER OPTIONS
    local who=$1 user=$2 folder=$3 options=$4 start log=$work/$suite-$1.log left
    touch "$stamp"
    sleep 1 # a file written in the stamp's second is newer than it
    start=$(date +%s)
    in_root "$user" "cd $folder && dpkg-buildpackage -us -uc $options" >"$log" 2>&1 \
        || { tail -60 "$log"; fail "the build as $who on $suite failed"; }
    local tests
    tests=$(grep -o '^100% tests passed, 0 tests failed out of [0-9]*' "$log") \
        || { tail -60 "$log"; fail "the build-time tests did not all run and pass as $who on $suite"; }
    grep -q 'records\.full_disk' "$log" && fail "the build as $who ran records.full_disk"
    left=$(changes)
    [ -z "$left" ] || fail "the build as $who on $suite changed the system: $left"
    echo "$suite, as $who: $(($(date +%s) - start)) s, ${tests#100% }, the system unchanged"
}
# shellcheck disable=SC2016 # the fields are dpkg-query's
echo "$suite from $mirror: Qt $(chroot "$root" dpkg-query -W -f '${Version}' qt6-base-dev), lintian $(chroot "$root" dpkg-query -W -f '${Version}' lintian)"
build "$builder" $builder /build/user/memoria ""
build root root /build/root/memoria -b

# This release's appstreamcli and desktop-file-validate on the metadata.
in_root root "bash /build/root/memoria/tests/package/metadata.sh /build/root/memoria $version" \
    >"$work/$suite-metadata.log" 2>&1 || { cat "$work/$suite-metadata.log"; fail "the metadata on $suite"; }
cat "$work/$suite-metadata.log"

# Lintian of this release, on the plain user's build: its .changes and source package,
# held to what the README's "Lintian" paragraph allows.
mkdir "$root/build/out"
cp "$root"/build/user/*.changes "$root"/build/user/*.dsc "$root"/build/user/*.tar.* \
    "$root"/build/user/*.deb "$root"/build/user/*.buildinfo "$root/build/out/"
in_root root "bash /build/root/memoria/tests/package/lintian.sh /build/root/memoria /build/out" \
    >"$work/$suite-lintian.log" 2>&1 || { cat "$work/$suite-lintian.log"; fail "lintian of $suite"; }
cat "$work/$suite-lintian.log"

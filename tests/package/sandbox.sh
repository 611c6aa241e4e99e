#!/bin/bash
# Runs SCRIPT as root in a throwaway copy of this system: an overlay of / whose writes go to
# a tmpfs, in private mount, PID and network namespaces, entered with chroot. Packages
# installed, users added and files changed in there vanish with it, and so does every
# process started in there, which sees no other: the host is never touched. Paths are the
# same inside, since the copy is of / itself.
#   sandbox.sh WORK_DIR SCRIPT ARGS...
set -eu
if [ -z "${MEMORIA_SANDBOX:-}" ]; then
    work=$1
    mkdir -p "$work"
    base=$(mktemp -d "$work/sandbox.XXXXXX")
    status=0
    MEMORIA_SANDBOX=$base unshare --mount --propagation private --pid --fork --mount-proc --net \
        bash "$0" "$@" || status=$?
    rmdir "$base" 2>/dev/null || true
    exit "$status"
fi

work=$1
shift
base=$MEMORIA_SANDBOX
unset MEMORIA_SANDBOX
mount -t tmpfs -o mode=0755 tmpfs "$base"
mkdir "$base/upper" "$base/work" "$base/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$base/upper,workdir=$base/work" "$base/root"
root=$base/root
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount --rbind /sys "$root/sys"
# A /tmp and a network of its own: an X server started inside, which cannot see the
# processes outside, would take another's lock file for a stale one; here it meets none.
mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
# The checkout, and every file or folder SCRIPT is given (a .deb of a build folder), are
# hidden by that when they lie under /tmp: each comes back, bound as it is.
checkout=$(cd "$(dirname "$0")/../.." && pwd)
bound=
for path in "$checkout" "$@"; do
    case "$path" in /tmp/?*) ;; *) continue ;; esac
    [ -e "$path" ] || continue
    path=$(realpath -- "$path")
    for outer in $bound; do
        case "$path/" in "$outer"/*) continue 2 ;; esac
    done
    if [ -d "$path" ]; then
        mkdir -p "$root$path"
    else
        mkdir -p "$(dirname "$root$path")"
        touch "$root$path"
    fi
    mount --bind "$path" "$root$path"
    bound="$bound $path"
done
# The work directory too, so that the logs written inside outlive the root.
mkdir -p "$root$work"
mount --bind "$work" "$root$work"
mount -t tmpfs -o mode=0755 tmpfs "$root/run"
exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    bash "$@"

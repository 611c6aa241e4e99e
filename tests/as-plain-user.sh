#!/bin/sh
# Runs a test program as the plain user memoria-test (made if missing) when run as root, as
# CI does, so that the system really checks its rights; as the caller otherwise. Its
# temporary files go into a directory of that user's own.
#   as-plain-user.sh [--setgid-helper HELPER DIRECTORY] PROGRAM [ARGUMENT...]
# --setgid-helper (root only): a copy of HELPER, setgid to the group memoria-test-games,
# goes into MEMORIA_TEST_SETGID_HELPER, and DIRECTORY is made afresh, root:memoria-test-games
# mode 2775, as the installed record directory is.
set -eu
user=memoria-test
group=memoria-test-games
helper= directory=
if [ "${1:-}" = --setgid-helper ]; then
    helper=$2 directory=$3
    shift 3
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$(id -u)" -ne 0 ]; then
    if [ -n "$helper" ]; then
        echo "as-plain-user.sh: --setgid-helper needs root" >&2
        exit 1
    fi
    TMPDIR=$work "$@"
    exit
fi

# Other suites may be making the same user or group at this moment: retry until it is there.
until_there() { # KIND NAME COMMAND...
    kind=$1 name=$2
    shift 2
    tries=0
    until getent "$kind" "$name" >/dev/null; do
        "$@" 2>/dev/null || true
        tries=$((tries + 1))
        [ "$tries" -lt 50 ] || { echo "cannot create $kind $name" >&2; exit 1; }
        getent "$kind" "$name" >/dev/null || sleep 0.2
    done
}
until_there passwd "$user" useradd --system --no-create-home --home-dir /nonexistent \
    --shell /usr/sbin/nologin "$user"
chown "$user:" "$work"
if [ -n "$helper" ]; then
    until_there group "$group" groupadd --system "$group"
    cp "$helper" "$work/memoria-record"
    chown "root:$group" "$work/memoria-record"
    chmod 2755 "$work/memoria-record"
    # Whatever is at the directory's place goes, a link as a link; mkdir then fails if
    # anything came back meanwhile.
    rm -rf "$directory"
    mkdir "$directory"
    chown "root:$group" "$directory"
    chmod 2775 "$directory"
    set -- env MEMORIA_TEST_SETGID_HELPER="$work/memoria-record" "$@"
fi
status=0
# The environment is the plain user's own, but for what the test run asks of Qt and the
# sanitizers.
env -i PATH=/usr/bin:/bin TMPDIR="$work" HOME="$work" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-}" ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@" || status=$?
[ -z "$directory" ] || rm -rf "$directory"
exit "$status"

#!/bin/sh
# Runs a test program as the plain user memoria-test (made if missing) when run as root, as
# CI does, so that the system really checks its rights; as the caller otherwise. With
# MEMORIA_TEST_USER, as that user, who must exist: nothing of the system is changed. Its
# temporary files go into a directory of that user's own.
#   as-plain-user.sh PROGRAM [ARGUMENT...]
set -eu
user=${MEMORIA_TEST_USER:-memoria-test}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$(id -u)" -ne 0 ]; then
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
if [ -n "${MEMORIA_TEST_USER:-}" ]; then
    getent passwd "$user" >/dev/null || { echo "no user $user" >&2; exit 1; }
else
    until_there passwd "$user" useradd --system --no-create-home --home-dir /nonexistent \
        --shell /usr/sbin/nologin "$user"
fi
group=$(id -g "$user")
chown "$user:$group" "$work"
status=0
# The environment is the plain user's own, but for what the test run asks of Qt and the
# sanitizers.
env -i PATH=/usr/bin:/bin TMPDIR="$work" HOME="$work" XDG_RUNTIME_DIR="$work" \
    QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-}" ASAN_OPTIONS="${ASAN_OPTIONS:-}" \
    UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" \
    setpriv --reuid="$user" --regid="$group" --clear-groups -- "$@" || status=$?
exit "$status"

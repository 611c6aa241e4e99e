#!/bin/sh
# Runs a test as the pupils run the game: as a plain user. Root (as CI runs) makes the
# system user memoria-test if it is missing and runs the command as that user, with a
# home and a temporary directory of its own; anyone else runs it as themselves.
#   as-plain-user.sh COMMAND [ARGS...]
set -eu
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
user=memoria-test
# Tests run side by side: another may be making the user at this moment.
for _ in $(seq 100); do
    id -u "$user" >/dev/null 2>&1 && break
    useradd --system --no-create-home --shell /usr/sbin/nologin "$user" 2>/dev/null && break
    sleep 0.1
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
chown "$user:" "$home"
uid=$(id -u "$user") gid=$(id -g "$user")
HOME=$home TMPDIR=$home XDG_RUNTIME_DIR=$home \
    setpriv --reuid="$uid" --regid="$gid" --clear-groups --reset-env -- \
    env HOME="$home" TMPDIR="$home" XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-}" \
        ASAN_OPTIONS="${ASAN_OPTIONS:-}" UBSAN_OPTIONS="${UBSAN_OPTIONS:-}" "$@"

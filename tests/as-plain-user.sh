#!/bin/sh
# Runs a test program as the plain user memoria-test (made if missing) when run as root, as
# CI does, so that the system really checks its rights; as the caller otherwise. Its
# temporary files go into a directory of that user's own.
#   as-plain-user.sh PROGRAM [ARGUMENT...]
set -eu
user=memoria-test
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ "$(id -u)" -ne 0 ]; then
    TMPDIR=$work "$@"
    exit
fi
# Other suites may be making the user at the same moment: wait until it is there.
tries=0
until id -u "$user" >/dev/null 2>&1; do
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
        "$user" 2>/dev/null || true
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || { echo "cannot create the user $user" >&2; exit 1; }
    id -u "$user" >/dev/null 2>&1 || sleep 0.2
done
chown "$user:" "$work"
env -i PATH=/usr/bin:/bin TMPDIR="$work" HOME="$work" \
    setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@"

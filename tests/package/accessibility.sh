#!/bin/bash
# Inside a throwaway root (sandbox.sh): the accessibility tree of the installed game, read
# as a pupil, with the record service started from its units as systemd would: a game that
# lost its session bus to a privilege would fail it.
#   accessibility.sh DEB SOURCE_DIR WORK_DIR
set -eu
deb=$1 src=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
install_deb install "$deb"
start_record_service
trap stop_record_service EXIT
pupil=memoria-pupil
add_pupil $pupil
as_user $pupil TMPDIR=/tmp dbus-run-session -- /usr/bin/python3 -B "$src/tests/a11y/a11y_e2e.py" \
    --program /usr/games/memoria >"$work/a11y.log" 2>&1 \
    || { cat "$work/a11y.log"; fail "the accessibility tree of the installed game, as $pupil"; }
tail -n 2 "$work/a11y.log"

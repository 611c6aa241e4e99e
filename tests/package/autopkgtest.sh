#!/bin/bash
# Inside a throwaway root (sandbox.sh): the package's own autopkgtest tests (debian/tests),
# run by autopkgtest on this root (the null runner) against the installed package, with
# the record service started from its units as systemd would; autopkgtest's status 0
# means that every test ran and passed (2: one was skipped). Then the accessibility tree
# of the installed game as a pupil.
#   autopkgtest.sh DEB SOURCE_DIR WORK_DIR
set -eu
deb=$1 src=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
install_deb install "$deb"
start_record_service
trap stop_record_service EXIT
status=0
rm -rf "$work/autopkgtest"
autopkgtest --no-built-binaries --output-dir="$work/autopkgtest" "$src" -- null \
    >"$work/autopkgtest.log" 2>&1 || status=$?
sed -n '/^@@@@@@@@@@@@@@@@@@@@ summary/,$p' "$work/autopkgtest.log"
[ $status -eq 0 ] || { cat "$work/autopkgtest.log"; fail "autopkgtest ended with status $status"; }
echo "autopkgtest: every test passed"

# The accessibility tree of the installed game, read as a pupil: a game that lost its
# session bus to a privilege would fail it.
pupil=memoria-pupil
add_pupil $pupil
as_user $pupil TMPDIR=/tmp dbus-run-session -- /usr/bin/python3 -B "$src/tests/a11y/a11y_e2e.py" \
    --program /usr/games/memoria >"$work/a11y.log" 2>&1 \
    || { cat "$work/a11y.log"; fail "the accessibility tree of the installed game, as $pupil"; }
tail -n 2 "$work/a11y.log"

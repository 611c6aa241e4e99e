#!/bin/bash
# Inside a throwaway root (sandbox.sh): the installed units as systemd reads them. verify
# finds no error (and the program they start exists), and the services' exposure by
# systemd-analyze security is at most 0.4 for the record service, as service.units holds it
# in the source, and 1.1 for the lab's sync, which needs the network to the server (no
# PrivateNetwork=, Internet sockets, and no IP allow list, since the server's address is
# the school's).
#   units.sh DEB WORK_DIR
set -eu
deb=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
install_deb install "$deb"
cd /lib/systemd/system
systemd-analyze verify memoria-record.socket memoria-record.service memoria-lab-sync.service \
    memoria-lab-sync.timer memoria-lab-sync.path >"$work/verify.log" 2>&1 \
    || { cat "$work/verify.log"; fail "systemd-analyze verify"; }
[ ! -s "$work/verify.log" ] || { cat "$work/verify.log"; fail "systemd-analyze verify has something to say"; }
for entry in memoria-record.service=0.4 memoria-lab-sync.service=1.1; do
    unit=${entry%=*} limit=${entry#*=}
    systemd-analyze security --offline=yes --threshold="${limit/./}" "$unit" >"$work/security.log" 2>&1 \
        || { cat "$work/security.log"; fail "systemd-analyze security $unit"; }
    grep '✗' "$work/security.log" || true
    exposure=$(sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$work/security.log")
    [ -n "$exposure" ] || { cat "$work/security.log"; fail "no exposure level in systemd-analyze's output"; }
    awk -v e="$exposure" -v l="$limit" 'BEGIN { exit !(e <= l) }' \
        || fail "$unit's exposure is $exposure, over $limit"
    echo "units: $unit exposure $exposure"
done
# Off until the administrator turns the lab on: nothing of it runs on a computer alone.
for unit in memoria-lab-sync.timer memoria-lab-sync.path; do
    [ ! -e "/etc/systemd/system/${unit##*.}s.target.wants/$unit" ] || fail "$unit enabled at install"
done
echo "units: verify clean"

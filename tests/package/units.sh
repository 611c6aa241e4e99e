#!/bin/bash
# Inside a throwaway root (sandbox.sh): the installed units as systemd reads them. verify
# finds no error (and the program they start exists), and the service's exposure by
# systemd-analyze security is at most 0.4, as service.units holds it in the source.
#   units.sh DEB WORK_DIR
set -eu
deb=$1 work=$2
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
install_deb install "$deb"
cd /lib/systemd/system
systemd-analyze verify memoria-record.socket memoria-record.service >"$work/verify.log" 2>&1 \
    || { cat "$work/verify.log"; fail "systemd-analyze verify"; }
[ ! -s "$work/verify.log" ] || { cat "$work/verify.log"; fail "systemd-analyze verify has something to say"; }
systemd-analyze security --offline=yes --threshold=10 memoria-record.service >"$work/security.log" 2>&1 \
    || { cat "$work/security.log"; fail "systemd-analyze security"; }
grep '✗' "$work/security.log" || true
exposure=$(sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$work/security.log")
[ -n "$exposure" ] || { cat "$work/security.log"; fail "no exposure level in systemd-analyze's output"; }
awk -v e="$exposure" 'BEGIN { exit !(e <= 0.4) }' || fail "the service's exposure is $exposure, over 0.4"
echo "units: verify clean, exposure $exposure"

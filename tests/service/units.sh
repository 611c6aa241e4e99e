#!/bin/bash
# The record service's units as the package ships them: every line that sandboxes the
# service or keeps the socket up under a flood is there, and systemd-analyze's exposure of
# the service is no worse than 0.4. No root, no container: systemd-analyze reads the files.
#   units.sh DEBIAN_DIR
set -eu
debian=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$debian/memoria.memoria-record.service" "$work/memoria-record.service"
cp "$debian/memoria.memoria-record.socket" "$work/memoria-record.socket"

# expect UNIT: each line of standard input is one line of UNIT, exactly.
expect() {
    local missing=
    while IFS= read -r line; do
        grep -qxF -- "$line" "$work/$1" || missing="$missing
  $line"
    done
    [ -z "$missing" ] || fail "$1 lacks:$missing"
}
expect memoria-record.socket <<'LINES'
ListenStream=/run/memoria-record.socket
SocketMode=0666
Accept=no
TriggerLimitIntervalSec=0
RemoveOnStop=yes
LINES
expect memoria-record.service <<'LINES'
ExecStart=/usr/libexec/memoria/memoria-record-service door
User=games
Group=games
UMask=0022
KillMode=mixed
TimeoutStopSec=30
ReadWritePaths=/var/games/memoria
ProtectSystem=strict
ReadOnlyPaths=/run
ProtectHome=yes
PrivateTmp=yes
PrivateDevices=yes
DevicePolicy=closed
PrivateNetwork=yes
PrivateIPC=yes
PrivateMounts=yes
IPAddressDeny=any
RestrictAddressFamilies=AF_UNIX
ProtectKernelTunables=yes
ProtectKernelModules=yes
ProtectKernelLogs=yes
ProtectControlGroups=yes
ProtectClock=yes
ProtectHostname=yes
ProtectProc=invisible
ProcSubset=pid
NoNewPrivileges=yes
CapabilityBoundingSet=
AmbientCapabilities=
RestrictNamespaces=yes
RestrictRealtime=yes
RestrictSUIDSGID=yes
LockPersonality=yes
MemoryDenyWriteExecute=yes
RemoveIPC=yes
KeyringMode=private
SystemCallArchitectures=native
SystemCallFilter=@system-service
SystemCallFilter=~@privileged @resources
SystemCallErrorNumber=EPERM
LINES
# Nothing undoes them further down: a second assignment of the same setting wins.
for key in PrivateNetwork ProtectSystem NoNewPrivileges CapabilityBoundingSet User KillMode; do
    [ "$(grep -c "^$key=" "$work/memoria-record.service")" = 1 ] \
        || fail "memoria-record.service sets $key more than once"
done
grep -q '^SystemCallFilter=$' "$work/memoria-record.service" && fail "an empty SystemCallFilter= resets the filter"
grep -q '^\(StandardInput\|StandardOutput\)=socket' "$work/memoria-record.service" \
    && fail "the door takes no connection on its standard input or output"

# The system scope wants to create /run/systemd, which a plain user in a build chroot or a
# host without systemd cannot; the user scope, with a runtime folder of the test's own, reads
# the same settings and gives the same exposure.
mkdir -m 700 "$work/runtime"
(cd "$work" && XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user security --offline=yes \
    --threshold=10 memoria-record.service) \
    >"$work/security.log" 2>&1 || { cat "$work/security.log"; fail "systemd-analyze security"; }
exposure=$(sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$work/security.log")
[ -n "$exposure" ] || { cat "$work/security.log"; fail "no exposure level in systemd-analyze's output"; }
awk -v e="$exposure" 'BEGIN { exit !(e <= 0.4) }' || { grep '✗' "$work/security.log"; fail "the service's exposure is $exposure, over 0.4"; }
echo "units: every hardening line, exposure $exposure"

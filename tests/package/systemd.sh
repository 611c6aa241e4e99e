#!/bin/bash
# The package under a real systemd: a Debian 12 container booted with systemd as PID 1
# (container.sh), the .deb installed there with apt, and what an administrator relies on:
# the socket enabled and listening; an instance's sandbox as the kernel has it; the real
# game played by a pupil and its record saved and logged; games' times; floods by one
# pupil while a classmate plays; a game's instance killed around its save; a reboot; the package's own tests run by
# autopkgtest; remove, purge, and the way back to 1.01, every one leaving nothing behind.
#   systemd.sh DEB SOURCE_DIR WORK_DIR
set -eu
if [ "${1:-}" != --private ]; then
    [ "$(id -u)" -eq 0 ] || { echo "FAIL: boots a container: run as root, as CI does" >&2; exit 1; }
    # Mounts and processes of its own: whatever it leaves running ends with it.
    exec unshare --mount --propagation private --pid --fork --mount-proc bash "$0" --private "$@"
fi
shift
deb=$1 src=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
. "$here/container.sh"
began=$(date +%s.%N)
since() { awk -v s="$1" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }'; }
step() { echo "[$(since "$began") s] $*"; }

dir=/var/games/memoria
socket=/run/memoria-record.socket
unit=memoria-record.socket
helper=/usr/libexec/memoria/memoria-record
service=/usr/libexec/memoria/memoria-record-service
# The window's wait for the service's first answer after the name (src/records/protocol.h:
# answerWait); a save goes over the game's connection, answered within it too.
game_wait=15

lower=$(container_cache)
old_deb=$(container_old_package "$src")
step "container root $lower, 1.01 from $old_deb"
rm -rf "$work"
mkdir -p "$work/upper" "$work/overlay" "$work/root" "$work/share"
mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/overlay" "$work/root"
share=$work/share
# The project's files as git sees them: the end-to-end harness and what autopkgtest runs.
mkdir "$share/source"
(cd "$src" && git ls-files -z -co --exclude-standard) | (cd "$src" && tar --null -T - -cf -) |
    tar -xf - -C "$share/source"
cp "$deb" "$share/memoria.deb"
cp "$old_deb" "$share/memoria_1.01.deb"
cp "$here/flood.py" "$here/game-client.py" "$share/"
trap container_poweroff EXIT
container_boot "$work/root" "$work/nspawn.log" "$share"
step "booted"

as() { # USER COMMAND...: COMMAND inside as USER alone, with a plain environment
    local user=$1
    shift
    inside setpriv --reuid="$user" --regid="$user" --clear-groups env -i HOME="/home/$user" \
        PATH=/usr/bin:/bin:/usr/games LANG=C.UTF-8 "$@"
}
client() { local user=$1; shift; as "$user" python3 -B /memoria/flood.py $socket "$@"; }
# USER NAME [BOARDS [PAUSE [MARK]]]: a game through the socket, as game-client.py plays it.
game() { local user=$1; shift; as "$user" python3 -B -u /memoria/game-client.py $socket "$@"; }
record() { inside sh -c "cat $dir/tris.txt $dir/ntris.txt | tr -d '\r' | tr '\n' '|'"; }
socket_state() { echo "$(inside systemctl is-active $unit) $(inside systemctl show -p Result --value $unit)"; }
expect_socket_up() { # WHAT
    [ "$(socket_state)" = "active success" ] || fail "$1: the socket is $(socket_state)"
}
apt_install() { # LOG ARGUMENTS...
    local log=$1
    shift
    inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@" >"$work/$log.log" 2>&1 \
        || { cat "$work/$log.log"; fail "apt-get install $* ($log)"; }
}
apt_purge() {
    inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q memoria >"$work/purge.log" 2>&1 \
        || { cat "$work/purge.log"; fail "apt-get purge memoria"; }
}
reset_record() { inside runuser -u games -- $service reset || fail "the administrator's reset failed"; }

# What no version of the package may leave once purged: its files, its directory, its units
# and their enablement, debhelper's state of them, the socket's file, 1.01's statoverride.
expect_nothing_left() { # WHAT
    local left
    inside systemctl daemon-reload
    left=$(inside sh -c "ls -d $dir /etc/memoria /usr/games/memoria /usr/libexec/memoria /lib/systemd/system/memoria* \
            /usr/lib/systemd/system/memoria* /etc/systemd/system/*/memoria* $socket 2>/dev/null
        find /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
            -name '*memoria*' 2>/dev/null
        dpkg-statoverride --list | grep memoria
        systemctl list-unit-files --no-legend 'memoria-record*'
        systemctl list-units --all --no-legend 'memoria-record*'") || true
    [ -z "$left" ] || fail "$1 left: $left"
}

# Uids far from those other roots on this machine give their first users, so that a
# process of theirs that another test's kill by uid could reach is never one of these.
inside useradd --create-home --shell /bin/sh --uid 62001 anna
inside useradd --create-home --shell /bin/sh --uid 62002 mallory
anna_uid=$(inside id -u anna)

# Installed with apt: the socket is enabled and listening at once, its units where this
# release's systemd reads them.
apt_install install /memoria/memoria.deb
[ "$(inside systemctl is-enabled $unit)" = enabled ] || fail "the socket is not enabled: $(inside systemctl is-enabled $unit)"
expect_socket_up "after the install"
[ "$(inside stat -c '%a %U %F' $socket)" = "666 root socket" ] || fail "$socket is $(inside stat -c '%a %U %F' $socket)"
paths=$(inside systemd-analyze unit-paths)
# An instance's name for the template: systemd reads that from the template's file.
for name in memoria-record.socket memoria-record@probe.service; do
    fragment=$(inside systemctl show -p FragmentPath --value "$name")
    [ -n "$fragment" ] && echo "$paths" | grep -qx "${fragment%/*}" \
        || fail "$name is read from '$fragment', not from one of systemd's unit paths"
    echo "$name: $fragment"
done
step "installed: socket enabled and listening"

# An instance as the kernel runs it: mallory's game, its board played, waiting to be left.
game mallory Mallory 1 600 >"$work/held.log" 2>&1 &
player=$!
instance=
for _ in $(seq 100); do
    instance=$(inside systemctl list-units --no-legend --plain --state=running 'memoria-record@*.service' |
        awk 'NR == 1 { print $1 }')
    [ -n "$instance" ] && break
    sleep 0.1
done
[ -n "$instance" ] || fail "no instance of the service ran for a game"
pid=$(inside systemctl show -p MainPID --value "$instance")
status=$(inside cat "/proc/$pid/status")
games_uid=$(inside id -u games) games_gid=$(inside id -g games)
while read -r key expected; do
    actual=$(echo "$status" | sed -n "s/^$key:[[:space:]]*//p" | tr -s '\t ' ' ')
    [ "$actual" = "$expected" ] || fail "$instance: $key is '$actual', not '$expected'"
done <<EOF2
Uid $games_uid $games_uid $games_uid $games_uid
Gid $games_gid $games_gid $games_gid $games_gid
CapInh 0000000000000000
CapPrm 0000000000000000
CapEff 0000000000000000
CapBnd 0000000000000000
CapAmb 0000000000000000
NoNewPrivs 1
Seccomp 2
EOF2
# Its view of the file system, tried as root in its mount namespace: only the record
# directory takes a new file.
writable=
for path in / /etc /usr /usr/games /var /var/lib /var/cache /var/games $dir /run /root /boot /srv; do
    if inside nsenter --target "$pid" --mount sh -c "touch $path/.probe && rm $path/.probe" 2>/dev/null; then
        writable="$writable $path"
    fi
done
[ "$writable" = " $dir" ] || fail "$instance can write to:$writable"
inside nsenter --target "$pid" --mount test ! -e /home/anna || fail "$instance sees the pupils' homes"
inside systemd-analyze security --no-pager "$instance" >"$work/security.log" 2>&1 || true
exposure=$(sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$work/security.log")
[ -n "$exposure" ] || { cat "$work/security.log"; fail "no exposure level for $instance"; }
awk -v e="$exposure" 'BEGIN { exit !(e <= 1.0) }' || { cat "$work/security.log"; fail "$instance's exposure is $exposure"; }
container_kill_tree "$player"
wait "$player" 2>/dev/null || true
for _ in $(seq 100); do inside systemctl is-active --quiet "$instance" || break; sleep 0.1; done
step "instance $instance: user games, no capability, NoNewPrivs, seccomp, only $dir writable, exposure $exposure"

# The real game, played by a pupil under an X server: a board completed, the record saved
# through the service, the journal naming her.
reset_record
inside install -d -o anna -g anna /memoria/e2e
as anna TMPDIR=/tmp dbus-run-session -- python3 -B /memoria/source/tests/e2e/memoria_e2e.py \
    --program /usr/games/memoria --record-dir $dir --artifacts /memoria/e2e installed-save \
    >"$work/e2e.log" 2>&1 || { cat "$work/e2e.log"; fail "anna could not play a board and save"; }
[ "$(record)" = "1|Giò Rossi|" ] || fail "after anna's game the record is $(record)"
journal=$(inside journalctl --no-pager -o cat -t memoria-record-service)
echo "$journal" | grep "salvato" | grep "anna" | grep -q "uid $anna_uid" \
    || fail "the journal does not name anna (uid $anna_uid) for her record: $journal"
step "anna played a board and saved: $(echo "$journal" | grep salvato | tail -n1)"

# A game's times through the real systemd: its start (the connect, the instance's start
# and its first answer), a click's round trip, its end with the save.
for n in $(seq 20); do
    reset_record
    played=$(game anna "giocatore $n" 1) || fail "game $n: $played"
    [ "$(record)" = "1|giocatore $n|" ] || fail "after game $n the record is $(record)"
    echo "$played" | sed -n 's/^times: start \([0-9.]*\) s, clicks [0-9]* median \([0-9.]*\) ms most [0-9.]* ms, end \([0-9.]*\) s$/\1 \2 \3/p'
done >"$work/times"
[ "$(wc -l <"$work/times")" = 20 ] || fail "20 games gave these times: $(cat "$work/times")"
median() { cut -d' ' -f"$1" "$work/times" | sort -n | awk '{ v[NR] = $1 } END { printf "%s (least %s, most %s)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
step "20 games of a board: start $(median 1) s; a click's round trip, median of each game's: $(median 2) ms; end with the save $(median 3) s"

# One pupil's bursts, stalled first lines and a flood of connections while a classmate
# plays: the socket stays up; her game begun before them saves within the game's wait, as
# its save goes over the connection opened at its start; a game begun during them is
# timed, not held to the wait (see the README's table); once they end, games start and
# save again within the wait.
within_wait() { # WHAT: the times just taken
    local start end
    start=$(echo "$times" | sed -n 's/^start \([0-9.]*\) s.*/\1/p')
    end=$(echo "$times" | sed -n 's/.*end \([0-9.]*\) s$/\1/p')
    awk -v s="$start" -v e="$end" -v w=$game_wait 'BEGIN { exit !(s < w && e < w) }' \
        || fail "$1: anna's game took start $start s, end $end s"
}
under_attack() { # WHAT LOG MALLORY'S-MODE...
    local what=$1 log=$2
    shift 2
    reset_record
    # Her board played, she leaves 4 s later: while mallory is at it.
    game anna Anna 1 4 >"$work/before.log" 2>&1 &
    local player=$!
    for _ in $(seq 200); do grep -q '^faces:' "$work/before.log" && break; sleep 0.05; done
    grep -q '^faces:' "$work/before.log" || fail "$what: anna's game did not start: $(cat "$work/before.log")"
    client mallory "$@" >"$work/$log.log" 2>&1 &
    local mallory=$!
    wait "$player" || fail "$what: anna's game begun before it: $(cat "$work/before.log")"
    times=$(sed -n 's/^times: //p' "$work/before.log")
    [ "$(record)" = "1|Anna|" ] || fail "$what: the record is $(record) after anna's game begun before it"
    within_wait "$what, her game begun before it"
    before=$times
    expect_socket_up "$what"
    # Begun during it (a second board beats the first). A connection that systemd drops
    # ends this game; the window would ask once more, then play without a record.
    local status=0
    played=$(game anna Anna 2 2>&1) || status=$?
    case $status in
    0)
        [ "$(record)" = "2|Anna|" ] || fail "$what: the record is $(record) after anna's game begun during it"
        during=$(echo "$played" | sed -n 's/^times: //p')
        ;;
    2) during="dropped by systemd" ;;
    *) fail "$what: anna's game begun during it: $played" ;;
    esac
    expect_socket_up "$what"
    wait "$mallory" || fail "$what: $(cat "$work/$log.log")"
    local ended
    ended=$(date +%s.%N)
    expect_socket_up "after $what"
    # Once it ends, systemd still has the connections it queued to drop: games start again
    # within the window's wait.
    reset_record
    while ! played=$(game anna Anna 1 2>&1); do
        echo "$played" | grep -qx "dropped before the service's first answer" \
            || fail "after $what: anna's game: $played"
        awk -v t="$(since "$ended")" -v w=$game_wait 'BEGIN { exit !(t < w) }' \
            || fail "after $what: no game started within $game_wait s"
        sleep 0.2
    done
    local again
    again=$(since "$ended")
    times=$(echo "$played" | sed -n 's/^times: //p')
    [ "$(record)" = "1|Anna|" ] || fail "after $what: the record is $(record) after anna's game"
    within_wait "after $what"
    step "$what: $(cat "$work/$log.log"); socket $(socket_state); anna's game begun before: $before; begun during: $during; after it (${again} s after its end): $times"
}
under_attack "a burst of 201" burst burst 201
for held in 64 200; do
    inside rm -f /tmp/held
    under_attack "$held held first lines" hold hold $held 20 /tmp/held
done
# Connections opened and closed as fast as one process can for 20 s: systemd accepts each
# and drops those beyond its bound, and its spawns of instances wait behind them.
under_attack "a flood of 20 s" flood flood 20

# A game's instance killed at any moment around its end leaves one whole pair: the files
# as they were (the reset's, empty), or the new pair, or the new score with the new
# holder still in its temporary file, which the next save puts in place. That next save
# leaves no file but the record's and its reserve.
kills=0 kept=0 saved=0 halfway=0
for try in $(seq 20); do
    reset_record
    inside rm -f /tmp/exiting
    game anna "giocatore $try" 1 0.5 /tmp/exiting >/dev/null 2>&1 &
    player=$!
    pid=
    for _ in $(seq 100); do
        pid=$(inside systemctl show -p MainPID --value "$(inside systemctl list-units --no-legend --plain \
            --state=running 'memoria-record@*.service' | awk 'NR == 1 { print $1 }')" 2>/dev/null) || true
        [ -n "$pid" ] && [ "$pid" != 0 ] && break
        sleep 0.05
    done
    [ -n "$pid" ] && [ "$pid" != 0 ] || fail "killed game $try: no instance ran"
    # Root inside, at a random moment from the exit's request to 8 ms after it: its end,
    # the save included, takes 2-5 ms.
    inside python3 -c "
import os, random, signal, sys, time
while not os.path.exists('/tmp/exiting'):
    time.sleep(0.0005)
time.sleep(random.uniform(0, 0.008))
try:
    os.kill($pid, signal.SIGKILL)
except ProcessLookupError:
    sys.exit(1)" && kills=$((kills + 1))
    wait "$player" || true
    pair=$(record)
    case $pair in
    "") kept=$((kept + 1)) ;;
    "1|giocatore $try|") saved=$((saved + 1)) ;;
    "1|"*)
        inside sh -c "grep -lx 'giocatore $try.' $dir/.ntris.txt.??????" >/dev/null \
            || fail "killed game $try: the record is $pair, and no holder file waits with giocatore $try"
        halfway=$((halfway + 1))
        ;;
    *) fail "killed game $try: the record is $pair" ;;
    esac
    game anna "giocatore $try bis" 2 >/dev/null || fail "the game after killed game $try failed"
    [ "$(record)" = "2|giocatore $try bis|" ] || fail "after killed game $try: $(record)"
    left=$(inside ls -A $dir | grep -vx 'tris.txt\|ntris.txt\|storia.txt\|memoria.lock\|\.tris\.txt\.Scorta\|\.ntris\.txt\.Scorta\|games') || true
    [ -z "$left" ] || fail "after killed game $try, $dir holds $left"
done
step "20 games' instances killed with SIGKILL around their end ($kills met a live instance): each left a whole pair ($kept as they were, $saved the new pair, $halfway the new score and its holder waiting)"

# A reboot keeps the record, and the socket listens again.
kept=$(record)
container_reboot
[ "$(record)" = "$kept" ] || fail "after a reboot the record is $(record), not $kept"
expect_socket_up "after a reboot"
reset_record
game anna Anna 1 >/dev/null || fail "no game after a reboot"
[ "$(record)" = "1|Anna|" ] || fail "after a reboot, a game left the record $(record)"
step "rebooted: the record kept, the socket listening"

# The package's own tests, by autopkgtest, on this booted system: status 0 means each ran
# and passed.
status=0
inside autopkgtest --no-built-binaries --output-dir=/memoria/autopkgtest /memoria/source -- null \
    >"$work/autopkgtest.log" 2>&1 || status=$?
sed -n '/@@@@@@@@@@@@@@@@@@@@ summary/,$p' "$work/autopkgtest.log"
[ $status -eq 0 ] || { cat "$work/autopkgtest.log"; fail "autopkgtest ended with status $status"; }
step "autopkgtest: every test passed"

# Remove keeps the record; purge takes everything, half-finished saves included.
inside runuser -u games -- sh -c "printf '77\r\n' >$dir/.tris.txt.Ab12Cd && printf 'Mezzo\r\n' >$dir/.ntris.txt.Xy34Zw"
kept=$(record)
inside env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q memoria >"$work/remove.log" 2>&1 \
    || { cat "$work/remove.log"; fail "apt-get remove memoria"; }
[ "$(record)" = "$kept" ] || fail "the removal did not keep the record: $(record)"
inside test ! -e $socket || fail "the removal left $socket"
[ "$(inside systemctl is-active $unit)" != active ] || fail "the socket is still active after the removal"
apt_purge
expect_nothing_left "install, remove and purge"
step "remove kept the record; purge left nothing"

# The way back: 1.03 with a record, then 1.01 (keeping the record, its helper and
# statoverride back), then a purge of 1.01 leaves nothing.
apt_install reinstall /memoria/memoria.deb
game anna Anna 1 >/dev/null || fail "no game after a reinstall"
apt_install downgrade --allow-downgrades /memoria/memoria_1.01.deb
[ "$(inside dpkg-query -W -f '${Version}' memoria)" = 1.01 ] || fail "not downgraded to 1.01"
[ "$(record)" = "1|Anna|" ] || fail "the downgrade lost the record: $(record)"
inside test ! -e $socket || fail "the downgrade left $socket"
left=$(inside sh -c "ls /etc/systemd/system/*/ 2>/dev/null | grep memoria
    find /var/lib/systemd/deb-systemd-helper-enabled -name '*memoria*'") || true
[ -z "$left" ] || fail "the downgrade left $left"
[ "$(inside dpkg-statoverride --list $helper)" = "games games 6755 $helper" ] || fail "1.01 has no statoverride"
apt_purge
expect_nothing_left "1.03, then 1.01, then purge"
step "downgrade to 1.01 kept the record; its purge left nothing"

# An upgrade over 1.01 whose unpack fails (another package holds one of its files) leaves
# 1.01 as it was, its statoverride included; once the way is clear the upgrade keeps
# 1.01's record.
apt_install old /memoria/memoria_1.01.deb
inside sh -c "printf '3\n' >$dir/tris.txt && printf 'Bea\n' >$dir/ntris.txt"
inside sh -ec "mkdir -p /tmp/blocker/DEBIAN /tmp/blocker${service%/*}
    printf 'Package: memoria-blocker\nVersion: 1\nArchitecture: all\nMaintainer: Test <t@example.org>\nDescription: holds a file\n' >/tmp/blocker/DEBIAN/control
    : >/tmp/blocker$service
    dpkg-deb --root-owner-group --build /tmp/blocker /tmp/blocker.deb >/dev/null
    dpkg -i /tmp/blocker.deb >/dev/null"
if inside dpkg -i /memoria/memoria.deb >"$work/aborted.log" 2>&1; then
    fail "the upgrade went through a file of another package"
fi
grep -q "trying to overwrite '$service'" "$work/aborted.log" || { cat "$work/aborted.log"; fail "the upgrade failed, but not at its unpack"; }
[ "$(inside dpkg-query -W -f '${Status} ${Version}' memoria)" = "install ok installed 1.01" ] \
    || fail "after the aborted upgrade memoria is $(inside dpkg-query -W -f '${Status} ${Version}' memoria)"
[ "$(inside dpkg-statoverride --list $helper)" = "games games 6755 $helper" ] \
    || fail "the aborted upgrade lost 1.01's statoverride: $(inside dpkg-statoverride --list $helper)"
[ "$(inside stat -c '%U %G %a' $helper)" = "games games 6755" ] || fail "after the aborted upgrade $helper is $(inside stat -c '%U %G %a' $helper)"
inside dpkg -P memoria-blocker >/dev/null
apt_install upgrade /memoria/memoria.deb
[ "$(record)" = "3|Bea|" ] || fail "the upgrade from 1.01 lost its record: $(record)"
expect_socket_up "after the upgrade from 1.01"
inside dpkg-statoverride --list $helper >/dev/null && fail "the upgrade kept 1.01's statoverride"
game anna Anna 4 >/dev/null || fail "no game after the upgrade from 1.01"
[ "$(record)" = "4|Anna|" ] || fail "after the upgrade from 1.01, a game left the record $(record)"
apt_purge
expect_nothing_left "1.01, an aborted upgrade, the upgrade, purge"
step "aborted upgrade kept 1.01 and its statoverride; the upgrade kept the record; purge left nothing"
echo "real systemd: every check passed in $(since "$began") s"

#!/bin/bash
# The package under a real systemd: a Debian 12 container booted with systemd as PID 1
# (booted.sh), the .deb installed there with apt, and what an administrator relies on:
# the socket enabled and listening; the door's and a game's sandbox as the kernel has it,
# and no unit that shows who plays; the real game played by a pupil and its record saved
# and logged; games' times, one and 64 at once; floods by one pupil while a classmate
# starts games; a game's process killed around its save; a reboot mid-game; the package's
# own tests run by autopkgtest; remove, purge, the upgrade from 1.03 while games run, and
# the way back to 1.03 and to 1.01, every one leaving nothing behind.
#   systemd.sh DEB SOURCE_DIR WORK_DIR
set -eu
# shellcheck source=tests/package/booted.sh
. "$(dirname "$0")/booted.sh"

unit=memoria-record.socket
helper=/usr/libexec/memoria/memoria-record
service=/usr/libexec/memoria/memoria-record-service
# The window's wait for the service's first answer after the name (src/wire/protocol.h:
# answerWait); a save goes over the game's connection, answered within it too.
game_wait=15

release_deb=$(container_release_package "$src")
step "1.03 from $release_deb"
# The project's files as git sees them: the end-to-end harness and what autopkgtest runs.
mkdir "$share/source"
(cd "$src" && git ls-files -z -co --exclude-standard) | (cd "$src" && tar --null -T - -cf -) |
    tar -xf - -C "$share/source"
cp "$release_deb" "$share/memoria_1.03.deb"
cp "$here/flood.py" "$share/"
booted_start

client() { local user=$1; shift; as "$user" python3 -B /memoria/flood.py $socket "$@"; }
record() { inside sh -c "cat $dir/tris.txt $dir/ntris.txt | tr -d '\r' | tr '\n' '|'"; }
socket_state() { echo "$(inside systemctl is-active $unit) $(inside systemctl show -p Result --value $unit)"; }
expect_socket_up() { # WHAT
    [ "$(socket_state)" = "active success" ] || fail "$1: the socket is $(socket_state)"
}
apt_purge() {
    inside env DEBIAN_FRONTEND=noninteractive apt-get purge -y -q memoria >"$work/purge.log" 2>&1 \
        || { cat "$work/purge.log"; fail "apt-get purge memoria"; }
}
reset_record() { inside runuser -u games -- $service reset || fail "the administrator's reset failed"; }
door_pid() { inside systemctl show -p MainPID --value memoria-record.service; }
# The game processes the door runs, one pid a line.
game_pids() {
    local door
    door=$(door_pid)
    [ -z "$door" ] || [ "$door" = 0 ] || inside ps -o pid= --ppid "$door" | tr -d ' '
}

# What no version of the package may leave once purged: its files, its directory, its units
# and their enablement, debhelper's state of them, the socket's file, 1.01's statoverride.
# Debian 12's systemd in this container sometimes keeps the door's unit in memory after the
# purge, its file gone, nothing running, no control group (its stop's "Failed to kill
# control group ...: Input/output error", a container's); a boot forgets it. Anything
# else of a unit, loaded, running or enabled, still counts.
forgotten='memoria-record.service  *not-found  *inactive  *dead '
expect_nothing_left() { # WHAT
    local left
    inside systemctl daemon-reload
    left=$(inside sh -c "ls -d $dir /etc/memoria /usr/games/memoria /usr/libexec/memoria /lib/systemd/system/memoria* \
            /usr/lib/systemd/system/memoria* /etc/systemd/system/*/memoria* $socket 2>/dev/null
        find /var/lib/systemd/deb-systemd-helper-enabled /var/lib/systemd/deb-systemd-helper-masked \
            -name '*memoria*' 2>/dev/null
        dpkg-statoverride --list | grep memoria
        systemctl list-unit-files --no-legend 'memoria-record*'
        systemctl list-units --all --no-legend 'memoria-record*' | grep -v '$forgotten'") || true
    [ -z "$left" ] || fail "$1 left: $left"
}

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
for name in memoria-record.socket memoria-record.service; do
    fragment=$(inside systemctl show -p FragmentPath --value "$name")
    [ -n "$fragment" ] && echo "$paths" | grep -qx "${fragment%/*}" \
        || fail "$name is read from '$fragment', not from one of systemd's unit paths"
    echo "$name: $fragment"
done
step "installed: socket enabled and listening"

# The door and a game as the kernel runs them: mallory's game, its board played, waiting to
# be left. No unit shows who plays.
game mallory Mallory 1 600 >"$work/held.log" 2>&1 &
player=$!
pid=
for _ in $(seq 100); do
    pid=$(game_pids | head -n1)
    [ -n "$pid" ] && break
    sleep 0.1
done
[ -n "$pid" ] || fail "no game process ran under the door"
door=$(door_pid)
units=$(inside systemctl list-units --all --no-legend --plain 'memoria-record@*')
[ -z "$units" ] || fail "a unit shows who plays: $units"
games_uid=$(inside id -u games) games_gid=$(inside id -g games)
for process in "door $door" "game $pid"; do
    status=$(inside cat "/proc/${process#* }/status")
    while read -r key expected; do
        actual=$(echo "$status" | sed -n "s/^$key:[[:space:]]*//p" | tr -s '\t ' ' ')
        [ "$actual" = "$expected" ] || fail "the $process: $key is '$actual', not '$expected'"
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
done
# Its view of the file system, tried as root in its mount namespace: only the record
# directory takes a new file.
writable=
for path in / /etc /usr /usr/games /var /var/lib /var/cache /var/games $dir /run /root /boot /srv; do
    if inside nsenter --target "$pid" --mount sh -c "touch $path/.probe && rm $path/.probe" 2>/dev/null; then
        writable="$writable $path"
    fi
done
[ "$writable" = " $dir" ] || fail "the game process can write to:$writable"
inside nsenter --target "$pid" --mount test ! -e /home/anna || fail "the game process sees the pupils' homes"
inside systemd-analyze security --no-pager memoria-record.service >"$work/security.log" 2>&1 || true
exposure=$(sed -n 's/^→ Overall exposure level for [^:]*: \([0-9.]*\) .*/\1/p' "$work/security.log")
[ -n "$exposure" ] || { cat "$work/security.log"; fail "no exposure level for memoria-record.service"; }
awk -v e="$exposure" 'BEGIN { exit !(e <= 0.4) }' || { cat "$work/security.log"; fail "the service's exposure is $exposure"; }
container_kill_tree "$player"
wait "$player" 2>/dev/null || true
for _ in $(seq 100); do [ -z "$(game_pids)" ] && break; sleep 0.1; done
[ -z "$(game_pids)" ] || fail "the game process outlived its window"
step "door $door and game $pid: user games, no capability, NoNewPrivs, seccomp, only $dir writable, exposure $exposure; no unit per game"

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
start_median=$(cut -d' ' -f1 "$work/times" | sort -n | sed -n 10p)
awk -v m="$start_median" 'BEGIN { exit !(m <= 0.020) }' || fail "a game's start takes $start_median s (median), over 20 ms"

# 64 games at once, one for each of 64 accounts (the door's bound for the machine): each
# starts, from its connect to the greeting, within 0.3 s.
inside sh -c 'for n in $(seq -w 1 64); do useradd --no-create-home --shell /bin/sh "lab$n" 2>/dev/null; done'
labs=()
for n in $(seq -w 1 64); do
    game "lab$n" "lab $n" 0 >"$work/lab$n.log" 2>&1 &
    labs+=($!)
done
for lab in "${labs[@]}"; do wait "$lab" || true; done
for n in $(seq -w 1 64); do
    sed -n 's/^times: start \([0-9.]*\) s.*/\1/p' "$work/lab$n.log"
done | sort -n >"$work/at-once"
[ "$(wc -l <"$work/at-once")" = 64 ] || fail "of 64 games at once, $(wc -l <"$work/at-once") started: $(cat "$work"/lab*.log | sort | uniq -c)"
at_once="median $(sed -n 32p "$work/at-once") s, most $(tail -n1 "$work/at-once") s"
awk -v m="$(sed -n 32p "$work/at-once")" 'BEGIN { exit !(m <= 0.3) }' || fail "64 games at once: $at_once"
step "64 games at once, 64 accounts: start $at_once"

# Whatever one pupil throws at the socket, a classmate's game begun before it keeps its save,
# and each of her 10 starts during it reaches the greeting at the first try within 1 s
# (EXPECTED: 10, or "measured" to report only, for what no door can hold: a pupil who
# spends whole CPUs keeping the socket's queue full).
under_attack() { # WHAT EXPECTED LOG MALLORY'S-MODE...
    local what=$1 expected=$2 log=$3
    shift 3
    reset_record
    # Her board played, she leaves 3 s later: while mallory is at it.
    game anna Anna 1 3 >"$work/before.log" 2>&1 &
    local player=$!
    for _ in $(seq 200); do grep -q '^faces:' "$work/before.log" && break; sleep 0.05; done
    grep -q '^faces:' "$work/before.log" || fail "$what: anna's game did not start: $(cat "$work/before.log")"
    client mallory "$@" >"$work/$log.log" 2>&1 &
    local mallory=$!
    sleep 0.5
    wait "$player" || fail "$what: anna's game begun before it: $(cat "$work/before.log")"
    [ "$(record)" = "1|Anna|" ] || fail "$what: the record is $(record) after anna's game begun before it"
    local starts=() first=0 played
    for n in $(seq 10); do
        # As a pupil starts her next game: her last one's process has ended by then.
        sleep 0.2
        played=$(game anna "Anna $n" 0 2>&1) || true
        start=$(echo "$played" | sed -n 's/^times: start \([0-9.]*\) s.*/\1/p')
        if [ -n "$start" ] && awk -v s="$start" 'BEGIN { exit !(s < 1) }'; then
            first=$((first + 1))
        fi
        starts+=("${start:-"($(echo "$played" | tail -n1))"}")
    done
    expect_socket_up "$what"
    # Each attack but the burst lasts through her starts.
    [ "$1" = burst ] || kill -0 "$mallory" 2>/dev/null || fail "$what was over before anna's starts: $(cat "$work/$log.log")"
    wait "$mallory" || fail "$what: $(cat "$work/$log.log")"
    expect_socket_up "after $what"
    local sorted
    sorted=$(printf '%s\n' "${starts[@]}" | sort -n | tr '\n' ' ')
    if [ "$expected" != measured ] && [ "$first" -lt "$expected" ]; then
        fail "$what: $first of 10 of anna's starts reached the greeting within 1 s: $sorted"
    fi
    echo "$what|$first|$sorted" >>"$work/attacks"
    step "$what: $(cat "$work/$log.log"); socket $(socket_state); anna's game begun before saved; her starts: $first of 10 within 1 s ($sorted)"
}
: >"$work/attacks"
under_attack "a burst of 201" 10 burst burst 201
under_attack "a loop at full speed" 10 flood flood 12
under_attack "eight loops of 8000 a second" 10 flood8 flood 12 8 8000
for held in 64 500; do
    under_attack "$held stalled first lines, renewed" 10 hold hold $held 12 /tmp/held
done
under_attack "64 slow drips, renewed" 10 drip drip 64 12
under_attack "64 connections of junk lines, renewed" 10 junk junk 64 12
under_attack "eight unpaced loops" measured unpaced flood 12 8
# The journal stays bounded: at most a line a minute for mallory's closed connections.
closed=$(inside journalctl --no-pager -o cat -t memoria-record-service | grep -c "connessioni chiuse per l'utente mallory") || true
minutes=$(awk -v s="$(since "$began")" 'BEGIN { printf "%d", s / 60 + 2 }')
[ "$closed" -le "$minutes" ] || fail "the door logged $closed lines of mallory's closed connections in under $minutes minutes"
suppressed=$(inside journalctl --no-pager -o cat | grep -c 'Suppressed [0-9]* messages') || true
[ "$suppressed" = 0 ] || fail "journald suppressed lines: $(inside journalctl --no-pager -o cat | grep 'Suppressed')"
step "the door's lines of mallory's closed connections: $closed; nothing suppressed by journald"

# A game's process killed at any moment around its end leaves one whole pair: the files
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
        pid=$(game_pids | head -n1)
        [ -n "$pid" ] && break
        sleep 0.05
    done
    [ -n "$pid" ] || fail "killed game $try: no game process ran"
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
step "20 games' processes killed with SIGKILL around their end ($kills met a live one): each left a whole pair ($kept as they were, $saved the new pair, $halfway the new score and its holder waiting)"

# A reboot mid-game ends it as leaving does: her beaten record is saved, and the socket
# listens again.
reset_record
# Her client is a unit of the container's own (a process only nsenter knows would keep the
# shutdown waiting), stopped after the service, so that the stop, not her window
# leaving, is what ends her game.
inside systemd-run --quiet --uid=anna --gid=anna --unit=anna-window -p Before=memoria-record.service \
    -p StandardOutput=file:/memoria/rebooted.log -p StandardError=inherit \
    python3 -B -u /memoria/game-client.py $socket Anna 2 600 || fail "anna's window could not start"
for _ in $(seq 200); do grep -q '^2 boards in' "$share/rebooted.log" 2>/dev/null && break; sleep 0.05; done
grep -q '^2 boards in' "$share/rebooted.log" || fail "anna's game before the reboot: $(cat "$share/rebooted.log")"
# Her 72 or so clicks turned at a hand's pace by then: a record played faster is not kept.
sleep 9
container_reboot
[ "$(record)" = "2|Anna|" ] || fail "after a reboot mid-game the record is $(record), not 2|Anna|"
expect_socket_up "after a reboot"
reset_record
game anna Anna 1 >/dev/null || fail "no game after a reboot"
[ "$(record)" = "1|Anna|" ] || fail "after a reboot, a game left the record $(record)"
step "rebooted mid-game: her beaten record saved, the socket listening"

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

# The upgrade from 1.03 while a game runs: it finishes under 1.03's unit of its own and
# saves; the new socket takes over at once, and the games it starts are the door's.
apt_install release /memoria/memoria_1.03.deb
reset_record
game mallory Mallory 2 6 >"$work/upgraded.log" 2>&1 &
player=$!
for _ in $(seq 200); do grep -q '^2 boards in' "$work/upgraded.log" && break; sleep 0.05; done
grep -q '^2 boards in' "$work/upgraded.log" || fail "mallory's game under 1.03: $(cat "$work/upgraded.log")"
old_unit=$(inside systemctl list-units --no-legend --plain --state=running 'memoria-record@*.service' | awk 'NR == 1 { print $1 }')
[ -n "$old_unit" ] || fail "1.03 ran no unit for mallory's game"
inside dpkg -i /memoria/memoria.deb >"$work/upgrade-1.03.log" 2>&1 \
    || { cat "$work/upgrade-1.03.log"; fail "the upgrade from 1.03"; }
[ "$(inside systemctl show -p Accept --value $unit)" = no ] || fail "after the upgrade from 1.03 the socket starts a unit for each connection"
expect_socket_up "after the upgrade from 1.03"
inside systemctl is-active --quiet "$old_unit" || fail "the upgrade ended mallory's game begun under 1.03"
game anna Anna 1 >/dev/null || fail "no game through the door while 1.03's game runs"
[ "$(record)" = "1|Anna|" ] || fail "anna's game after the upgrade from 1.03 left the record $(record)"
wait "$player" || fail "mallory's game begun under 1.03: $(cat "$work/upgraded.log")"
[ "$(record)" = "2|Mallory|" ] || fail "mallory's game begun under 1.03 left the record $(record)"
for _ in $(seq 50); do [ -z "$(inside systemctl list-units --all --no-legend 'memoria-record@*')" ] && break; sleep 0.1; done
[ -z "$(inside systemctl list-units --all --no-legend 'memoria-record@*')" ] || fail "1.03's unit outlived its game"
step "upgrade from 1.03 mid-game: that game finished under its old unit and saved; the door took the socket at once"

# Back to 1.03: the door goes, 1.03's socket starts a unit for each connection again, a game
# plays and saves, and a purge leaves nothing.
inside dpkg -i /memoria/memoria_1.03.deb >"$work/back-1.03.log" 2>&1 \
    || { cat "$work/back-1.03.log"; fail "going back to 1.03"; }
[ "$(inside systemctl show -p Accept --value $unit)" = yes ] || fail "back on 1.03 the socket does not start a unit for each connection"
expect_socket_up "back on 1.03"
[ "$(inside systemctl is-active memoria-record.service)" != active ] || fail "back on 1.03 the door still runs"
game anna Anna 3 >/dev/null || fail "no game back on 1.03"
[ "$(record)" = "3|Anna|" ] || fail "back on 1.03 a game left the record $(record)"
apt_purge
expect_nothing_left "1.03, the upgrade mid-game, back to 1.03, purge"
step "back to 1.03: its socket and units as they were, a game saved; its purge left nothing"

# The way back to 1.01: this version with a record, then 1.01 (keeping the record, its
# helper and statoverride back), then a purge of 1.01 leaves nothing.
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
expect_nothing_left "this version, then 1.01, then purge"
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

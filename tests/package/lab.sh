#!/bin/bash
# The lab's record under a real systemd: a Debian 12 container booted with systemd as PID 1
# (booted.sh), with the package and a PostgreSQL 15 server of its own set up as the
# README tells an administrator. Off until the settings are written and the units enabled;
# then a pupil's beaten record reaches the server within 2 s of the game's end, from the
# record service through the outbox and the sandboxed sync; the server stopped during
# games: one warning, the records kept, delivered once when it is back; an annulled row
# gives the computer the record before it; the way back to 1.01 with the lab on leaves
# nothing of it.
#   lab.sh DEB SOURCE_DIR WORK_DIR
set -eu
# shellcheck source=tests/package/booted.sh
. "$(dirname "$0")/booted.sh"

settings=/etc/memoria/laboratorio.conf
password='una password; con spazi'
booted_start

sql() { inside runuser -u postgres -- psql -X -q -A -t -v ON_ERROR_STOP=1 -d memoria -c "$1"; }
rows() { sql "SELECT count(*) FROM memoria_lab.deliveries"; }
shown() { inside sh -c "tr '\n' '|' <$dir/lab/record" 2>/dev/null || echo "<none>"; }
sync_journal() { inside journalctl --no-pager -o cat -t memoria-lab-sync; }
# Waits up to SECONDS for COMMAND to print EXPECTED; the time it took, or fails with WHAT.
wait_for() { # WHAT SECONDS EXPECTED COMMAND...
    local what=$1 seconds=$2 expected=$3 start got
    shift 3
    start=$(date +%s.%N)
    for _ in $(seq $((seconds * 20))); do
        got=$("$@" 2>/dev/null) || true
        [ "$got" = "$expected" ] && { since "$start"; return 0; }
        sleep 0.05
    done
    fail "$what: $got, not $expected, after $seconds s"
}

inside useradd --create-home --shell /bin/sh --uid 62001 anna
apt_install install /memoria/memoria.deb

# Off: nothing of the lab runs, and a game saves the computer's record as ever.
for unit in memoria-lab-sync.timer memoria-lab-sync.path; do
    [ "$(inside systemctl is-enabled $unit)" = disabled ] || fail "$unit is $(inside systemctl is-enabled $unit) at install"
done
game anna Prima 1 >"$work/off.log" 2>&1 || fail "a game with the lab off: $(cat "$work/off.log")"
[ ! -e "$work/root$dir/lab" ] || fail "the lab's folder exists with the lab off"
step "off: no unit enabled, the game saves as ever"

# The server, as the README sets it up.
inside systemctl start postgresql@15-main.service
wait_for "the server" 30 "1" inside runuser -u postgres -- psql -X -A -t -c "SELECT 1" >/dev/null
inside runuser -u postgres -- createdb memoria
inside runuser -u postgres -- psql -X -q -v ON_ERROR_STOP=1 -d memoria \
    -f /usr/share/memoria/memoria-lab.sql >/dev/null || fail "loading memoria-lab.sql"
# The password as a psql variable, quoted by psql: never SQL text built from it.
printf '%s\n' "CREATE ROLE aula LOGIN IN ROLE memoria_computers;" \
    "ALTER ROLE aula PASSWORD :'password';" >"$share/role.sql"
inside runuser -u postgres -- psql -X -q -v ON_ERROR_STOP=1 -d memoria \
    -v password="$password" -f /memoria/role.sql || fail "creating the computers' role"
# The computer's settings, as the README's example, readable by root and games only.
inside sh -c "umask 077 && printf '%s\n' 'host = 127.0.0.1' 'dbname = memoria' 'user = aula' \
    'password = $password' >$settings && chown root:games $settings && chmod 0640 $settings"
as anna cat $settings >/dev/null 2>&1 && fail "a pupil reads the settings"
inside systemctl enable --now memoria-lab-sync.timer memoria-lab-sync.path >/dev/null 2>&1
wait_for "the lab turned on" 20 "||" shown >/dev/null
step "on: the server set up, the units enabled, the lab shows no record yet"

# A beaten record, from the game's end to the server.
game anna "Anna Laboratorio" 2 >"$work/on.log" 2>&1 || fail "a game with the lab on: $(cat "$work/on.log")"
took=$(wait_for "the record on the server" 2 "1" rows)
wait_for "the computer shows the lab's record" 5 "2|Anna Laboratorio|" shown >/dev/null
step "figure: a record reached the server $took s after the game's end"
[ "$(sql "SELECT account, clicks > 0, cardinality(board_times) FROM memoria_lab.deliveries")" = \
  "l'utente anna (uid 62001)|t|2" ] || fail "the evidence: $(sql "SELECT * FROM memoria_lab.deliveries")"
[ "$(inside systemctl show -p Result --value memoria-lab-sync.service)" = success ] \
    || fail "the sync's result: $(inside systemctl show -p Result --value memoria-lab-sync.service)"
[ "$(inside stat -c '%U %a' $dir/lab/outbox)" = "games 700" ] || fail "the outbox is $(inside stat -c '%U %a' $dir/lab/outbox)"

# The server away during two games: one warning, the records kept, each delivered once.
inside systemctl stop postgresql@15-main.service
game anna Assente 3 >"$work/away1.log" 2>&1 || fail "a game with the server away: $(cat "$work/away1.log")"
sleep 1
game anna "Assente Ancora" 4 >"$work/away2.log" 2>&1 || fail "a second game with the server away"
sleep 1
[ "$(inside ls $dir/lab/outbox | wc -l)" = 2 ] || fail "the outbox holds $(inside ls $dir/lab/outbox)"
[ "$(sync_journal | grep -c 'non risponde')" = 1 ] || fail "the outage in the journal: $(sync_journal)"
[ "$(inside journalctl --no-pager -o cat -t memoria-lab-sync -p warning | grep -c .)" = 1 ] \
    || fail "the outage is not one warning: $(sync_journal)"
inside systemctl start postgresql@15-main.service
took=$(wait_for "the waiting records delivered" 40 "3" rows)
wait_for "the outbox emptied" 5 "0" inside sh -c "ls $dir/lab/outbox | wc -l" >/dev/null
wait_for "the computer shows the lab's record" 5 "4|Assente Ancora|" shown >/dev/null
sync_journal | grep -q 'risponde di nuovo: 2 record consegnati' || fail "the return in the journal: $(sync_journal)"
step "server away during two games: one warning, both delivered $took s after it came back"

# The administrator annuls a row: the record before it comes back.
sql "UPDATE memoria_lab.deliveries SET annulled = true WHERE name = 'Assente Ancora'"
inside systemctl start memoria-lab-sync.service
[ "$(shown)" = "3|Assente|" ] || fail "after the annulment the computer shows $(shown)"
step "an annulled row gives the record before it back"

# Off again: the settings gone, the local copy goes with the next run.
inside rm $settings
inside systemctl start memoria-lab-sync.service
[ "$(shown)" = "<none>" ] || fail "with no settings the computer still shows $(shown)"
step "off again: the computer's own record only"

# Back to 1.01 with the lab on: its units stop, and neither they, their enablement nor
# debhelper's state of them is left for a version that knows nothing of them.
inside sh -c "printf '%s\n' 'host = 127.0.0.1' 'dbname = memoria' 'user = aula' 'password = x' \
    >$settings && chown root:games $settings && chmod 0640 $settings"
inside systemctl enable --now memoria-lab-sync.timer memoria-lab-sync.path >/dev/null 2>&1
apt_install downgrade --allow-downgrades /memoria/memoria_1.01.deb
inside systemctl daemon-reload
left=$(inside sh -c "ls /lib/systemd/system/memoria-lab* /etc/systemd/system/*/memoria-lab* 2>/dev/null
    find /var/lib/systemd/deb-systemd-helper-enabled -name '*memoria-lab*'
    systemctl list-units --all --no-legend 'memoria-lab*'") || true
[ -z "$left" ] || fail "the downgrade left $left"
step "back to 1.01 with the lab on: nothing of the lab's units left"

#!/bin/bash
# Inside a throwaway root (sandbox.sh): the installed record service against what pupils
# with plain accounts can do to it: forged scores, two games at once, a second game of one
# account, and a hostile pupil who locks, stalls and stops all he can while a classmate
# plays a whole game with a name of 10 000 characters and saves the record.
#   attacks.sh DEB SOURCE_DIR WORK_DIR
set -eu
deb=$1 src=$2 work=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/harness.sh"
dir=/var/games/memoria
service=/usr/libexec/memoria/memoria-record-service
install_deb install "$deb"
add_pupil mallory
add_pupil anna
start_record_service
hostile=
# What the hostile pupil started beside himself ends with the sandbox's PID namespace.
cleanup() {
    if [ -n "$hostile" ]; then kill -KILL "$hostile" 2>/dev/null || true; fi
    stop_record_service
}
trap cleanup EXIT

# tris.txt and ntris.txt as one line, line ends shown.
record() { printf '%s|%s' "$(sed 's/\r/\\r/g' $dir/tris.txt)" "$(sed 's/\r/\\r/g' $dir/ntris.txt)"; }
reset_record() {
    runuser -u games -- "$service" reset || fail "the administrator's reset failed"
    [ "$(record)" = "|" ] || fail "after the reset the record is $(record)"
    for name in tris.txt ntris.txt; do
        [ "$(state $dir/$name)" = "644 games games 1 regular file" ] || fail "after the reset $name is $(state $dir/$name)"
    done
}
uid_of() { id -u "$1"; }

# Forged scores: a request that names its score is refused whatever the score, and the
# journal names the account.
reset_record
while IFS=';' read -r what request; do
    [ -n "$what" ] || continue
    answer=$(record_request mallory "$(printf '%b' "$request")")
    [ "${answer%%$'\n'*}" = 64 ] || fail "$what: the service answered '$answer', not 64"
    [ "$(record)" = "|" ] || fail "$what: the record is $(record)"
    echo "$what: refused"
done <<'EOF2'
a score of 99999;save\n99999\n17\nMallory ha barato
a score of 32767;save\n32767\n7\nMallory
EOF2
journal="richiesta rifiutata dall'utente mallory (uid $(uid_of mallory)): un record si salva solo giocando"
[ "$(grep -cF -- "$journal" "$record_journal")" = 2 ] || { cat "$record_journal"; fail "the journal lacks: $journal"; }

# Two accounts play at once, each its own deal; a second game of one account is told so
# at once, and plays without the service.
reset_record
for pupil in mallory anna; do
    as_user $pupil python3 -B "$here/game-client.py" "$record_socket" "$pupil" 1 3 >"$work/game-$pupil" 2>&1 &
    eval "game_$pupil=\$!"
done
sleep 1
as_user anna python3 -B "$here/game-client.py" "$record_socket" "anna di nuovo" >"$work/game-again" 2>&1 \
    && fail "a second game of anna's was played: $(cat "$work/game-again")"
grep -qx busy "$work/game-again" || fail "a second game of anna's: $(cat "$work/game-again")"
wait $game_mallory || fail "mallory's game: $(cat "$work/game-mallory")"
wait $game_anna || fail "anna's game: $(cat "$work/game-anna")"
[ "$(grep '^faces:' "$work/game-mallory")" != "$(grep '^faces:' "$work/game-anna")" ] \
    || fail "two games had the same deal: $(grep '^faces:' "$work/game-anna")"
case $(record) in '1\r|mallory\r'|'1\r|anna\r') ;; *) fail "after two games of one board the record is $(record)" ;; esac
echo "two games at once, two deals; a second game of one account refused; record $(record)"

# A hostile pupil at work while anna plays a whole game and saves a beaten record.
reset_record
# What each pupil writes goes where only he can write; the root's /tmp is the host's.
for pupil in mallory anna; do
    rm -rf "$work/$pupil"
    install -d -o $pupil -g $pupil "$work/$pupil"
done
as_user mallory python3 -B "$here/hostile-pupil.py" $dir "$record_socket" \
    "$work/mallory/report" "$work/mallory/ready" 2>"$work/mallory/log" &
hostile=$!
for _ in $(seq 100); do [ -e "$work/mallory/ready" ] && break; sleep 0.1; done
[ -e "$work/mallory/ready" ] || { cat "$work/mallory/log"; fail "the hostile pupil did not get going"; }
name=$(python3 -c 'print(("Anna Maria Bianchi " * 600)[:10000])')
started=$(date +%s.%N)
as_user anna MEMORIA_E2E_NAME="$name" TMPDIR=/tmp dbus-run-session -- /usr/bin/python3 -B \
    "$src/tests/e2e/memoria_e2e.py" --program /usr/games/memoria --record-dir $dir \
    --artifacts "$work/anna/e2e" installed-save >"$work/anna/e2e.log" 2>&1 \
    || { cat "$work/anna/e2e.log" "$work/mallory/report"; fail "anna could not play and save under attack"; }
cat "$work/anna/e2e.log"
echo "anna's game, with a name of 10000 characters: $(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.0f", e - s }') s"
cat "$work/mallory/report"
# What the hostile pupil could do: read and lock the record files, never open the lock
# the saves take, and never stop a process that is not his own.
grep -qx 'locked tris.txt' "$work/mallory/report" || fail "the attack did not even lock tris.txt"
grep -qx 'open memoria.lock: EACCES' "$work/mallory/report" || fail "a pupil could open the saves' lock"
grep -q '^cannot signal memoria-record-service .*: EPERM$' "$work/mallory/report" \
    || fail "the attack never met a service instance"
if grep '^stopped ' "$work/mallory/report" | while read -r _ _ pid; do
       [ "$(stat -c %U /proc/"$pid" 2>/dev/null || echo mallory)" != mallory ] && echo "$pid"
   done | grep -q .; then
    fail "the hostile pupil stopped a process that is not his"
fi
# His half requests, however they end, are never taken for whole ones.
[ "$(grep -c "record salvato dall'utente mallory" "$record_journal")" -le 1 ] \
    || fail "a stalled request of mallory's was saved: $(grep "utente mallory" "$record_journal")"
grep -qF "record salvato dall'utente anna (uid $(uid_of anna)): 1 punti" "$record_journal" \
    || fail "the journal does not name anna for her record"
echo "under attack: anna's record saved, the journal names her"

#!/bin/sh
# A pupil who fills the disk that holds the record directory cannot take the next record
# from a classmate: the service saves into the reserve it keeps there, and the journal
# says the disk is full. As root (CI is): a small tmpfs in mount and PID namespaces of the
# test's own, the service as the plain user memoria-test, one instance per connection as
# systemd runs it, the pupil as nobody, writing all he can for as long as the test lasts.
#   full-disk.sh SERVICE AS_PLAIN_USER GAME_CLIENT
set -eu
if [ "${1:-}" != --inside ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "SKIP: only root can mount a filesystem small enough to fill"
        exit 77
    fi
    sh "$2" true # makes the plain user memoria-test if missing
    exec unshare --mount --pid --fork --kill-child --mount-proc -- sh "$0" --inside "$@"
fi
shift
service=$1 client=$3
user=memoria-test
pupil=nobody

fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
chmod 0755 "$work" # the service and the pupil reach their folders through it
filler= activator=
cleanup() {
    for pid in $filler $activator; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    umount "$work/disk" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

mount --make-rprivate /
mkdir "$work/disk"
mount -t tmpfs -o size=512k,mode=0755 memoria-full-disk "$work/disk"
records=$work/disk/records home=$work/disk/pupil
mkdir "$records" "$home"
chown "$user:" "$records"
chown "$pupil:" "$home"
as_service() { setpriv --reuid="$user" --regid="$user" --clear-groups -- "$@"; }
as_service "$service" create "$records"

socket=$work/record.socket journal=$work/journal
systemd-socket-activate --listen="$socket" --accept --inetd \
    setpriv --reuid="$user" --regid="$user" --clear-groups -- "$service" serve "$records" \
    2>>"$journal" &
activator=$!
for _ in $(seq 100); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || fail "no socket after 5 s"

# The pupil writes until the disk is full, says so, then keeps taking every block that
# comes free.
fill() {
    rm -f "$work/full"
    setpriv --reuid="$pupil" --regid="$(id -g "$pupil")" --clear-groups -- /usr/bin/python3 -c '
import os, sys
home = sys.argv[1]
with open(os.path.join(home, "fill"), "wb", buffering=0) as f:
    try:
        while True:
            f.write(bytes(65536))
    except OSError:
        pass
sys.stdout.write("full\n")
sys.stdout.flush()
n = 0
while True:
    n += 1
    name = os.path.join(home, "more%d" % n)
    try:
        with open(name, "wb", buffering=0) as f:
            f.write(bytes(4096))
    except OSError:
        try:
            os.unlink(name)
        except OSError:
            pass
' "$home" >"$work/full" &
    filler=$!
    for _ in $(seq 100); do grep -q full "$work/full" 2>/dev/null && return; sleep 0.05; done
    fail "the pupil did not fill the disk"
}
stop_filling() {
    kill "$filler"
    wait "$filler" 2>/dev/null || true
    filler=
    rm -rf "${home:?}"/*
}
record() { printf '%s|%s' "$(cat -v "$records/tris.txt")" "$(cat -v "$records/ntris.txt")"; }

# A game through the service, its board completed, then the exit and its record.
game() { /usr/bin/python3 -B "$client" "$socket" Anna; }

# Without the reserve, a full disk loses the save, and the journal says why.
fill
answer=$(game) && fail "a game saved on a full disk: $answer"
echo "$answer" | grep -qx 'end 1' || fail "a game on a full disk ended: $answer"
[ "$(record)" = "|" ] || fail "a failed save left the record $(record)"
grep -qF "<3>partita dell'utente root (uid 0): \"Problema con il file dei record $records/tris.txt il disco è pieno\"" "$journal" \
    || { cat "$journal"; fail "the journal does not say the disk is full, at error"; }
grep -qF "<4>manca la riserva di spazio per i record: il disco è pieno" "$journal" \
    || { cat "$journal"; fail "the journal does not warn that the reserve is missing"; }
echo "a full disk, no reserve yet: the save fails, the journal says the disk is full"
stop_filling

# With room again, the next game makes the reserve as it starts (this one completes no
# board: no record); the pupil fills the disk again.
answer=$(/usr/bin/python3 -B "$client" "$socket" Bea 0) || fail "a game without a board: $answer"
[ "$(record)" = "|" ] || fail "a game without a board left the record $(record)"
for name in .tris.txt.Scorta .ntris.txt.Scorta; do
    [ "$(stat -c '%s %U %a' "$records/$name" 2>/dev/null)" = "8192 $user 644" ] \
        || fail "no reserve $name: $(ls -la "$records")"
done
fill
answer=$(game) || { cat "$journal"; fail "a classmate's game on a disk filled by a pupil: $answer"; }
[ "$(record)" = '1^M|Anna^M' ] || fail "after the save the record is $(record)"
grep -qF "<4>il disco è pieno: record salvato nello spazio di riserva" "$journal" \
    || { cat "$journal"; fail "the journal does not say the reserve was taken"; }
grep -qF "<5>record salvato dall'utente root (uid 0): 1 punti, nome \"Anna\"" "$journal" \
    || { cat "$journal"; fail "the journal does not name the saving account"; }
[ -z "$(find "$records" -maxdepth 1 -name '.*' ! -name '.*.Scorta' -newer "$records/memoria.lock")" ] \
    || fail "temporary files left: $(ls -la "$records")"
echo "the disk filled by a pupil: the classmate's record saved from the reserve"

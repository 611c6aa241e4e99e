# Sourced inside a throwaway root (sandbox.sh): the package's world as a school machine
# has it, for any test that needs the installed package, its record service and pupils.
#   fail MESSAGE                 print FAIL: MESSAGE and exit 1
#   install_deb LOG DEB...       dpkg -i, its output kept in $work/LOG.log
#   add_pupil NAME               a plain user of this root, in no group but its own
#   as_user NAME COMMAND...      COMMAND as NAME alone, with an empty environment
#   state PATH                   "MODE OWNER GROUP LINKS TYPE" of PATH, never following it
#   start_record_service         the installed socket and service units, run for real by
#                                systemd-socket-activate (there is no systemd in here): the
#                                door, its standard error, its journal, to $record_journal
#   stop_record_service
#   record_request USER BYTES    send BYTES to the socket as USER, print the answer
# Needs $work, a directory that outlives the root.

export DEBIAN_FRONTEND=noninteractive
units=/lib/systemd/system
record_journal=$work/record-service.journal
record_service_pid=
: >"$record_journal" # a journal of this run only

fail() { echo "FAIL: $*" >&2; exit 1; }

# The manual page index is not what is tested, and rebuilding it is slow.
echo 'man-db man-db/auto-update boolean false' | debconf-set-selections

install_deb() {
    local log=$1; shift
    dpkg -i "$@" >"$work/$log.log" 2>&1 || { cat "$work/$log.log"; fail "dpkg -i $* failed ($log)"; }
}

add_pupil() {
    id -u "$1" >/dev/null 2>&1 || useradd --user-group --create-home --shell /bin/sh "$1"
}

as_user() {
    local user=$1; shift
    setpriv --reuid="$user" --regid="$user" --clear-groups env -i \
        HOME="$(getent passwd "$user" | cut -d: -f6)" PATH=/usr/bin:/bin:/usr/games "$@"
}

state() { stat -c '%a %U %G %h %F' -- "$1" | sed 's/regular empty file/regular file/'; }

# unit_value UNIT KEY: the last value KEY has in the installed UNIT (a later line wins).
unit_value() {
    sed -n "s/^$2=//p" "$units/$1" | tail -n1
}

start_record_service() {
    local socket mode user group exec
    socket=$(unit_value memoria-record.socket ListenStream)
    mode=$(unit_value memoria-record.socket SocketMode)
    user=$(unit_value memoria-record.service User)
    group=$(unit_value memoria-record.service Group)
    exec=$(unit_value memoria-record.service ExecStart)
    # One door for every connection, given the listening socket as systemd gives it.
    [ "$(unit_value memoria-record.socket Accept)" = no ] || fail "the socket starts a service for each connection"
    [ -n "$socket" ] && [ -n "$user" ] && [ -n "$group" ] && [ -n "$exec" ] ||
        fail "the units lack ListenStream, User, Group or ExecStart"
    rm -f "$socket"
    # shellcheck disable=SC2086 # ExecStart is a command line
    # An empty environment but for the socket systemd-socket-activate passes, to the same
    # process.
    systemd-socket-activate --listen="$socket" \
        setpriv --reuid="$user" --regid="$group" --clear-groups \
        sh -c 'exec env -i LISTEN_FDS="$LISTEN_FDS" LISTEN_PID="$LISTEN_PID" "$@"' sh $exec \
        2>>"$record_journal" &
    record_service_pid=$!
    for _ in $(seq 100); do
        [ -S "$socket" ] && break
        kill -0 "$record_service_pid" 2>/dev/null || fail "systemd-socket-activate ended: $(cat "$record_journal")"
        sleep 0.05
    done
    [ -S "$socket" ] || fail "no socket $socket after 5 s"
    chmod "$mode" "$socket"
    record_socket=$socket
}

stop_record_service() {
    if [ -n "$record_service_pid" ]; then
        kill "$record_service_pid" 2>/dev/null || true
        wait "$record_service_pid" 2>/dev/null || true
        record_service_pid=
    fi
}

# What the game does: one request, its side shut down, then the answer.
record_request() {
    as_user "$1" python3 -B "$(dirname "${BASH_SOURCE[0]}")/record-client.py" "$record_socket" "$2"
}

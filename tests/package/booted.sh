# shellcheck shell=bash
# Sourced first by the tests of the package under a real systemd (lab.sh, systemd.sh), with
# their arguments DEB SOURCE_DIR WORK_DIR. Runs the test again, as root, in mount and PID
# namespaces of its own, so that whatever it leaves mounted or running ends with it; then
# readies a Debian 12 container booted with systemd as PID 1 (container.sh) on an overlay
# of the cached root, whose writes stay in WORK_DIR:
#   deb src work here            the arguments, and the folder of the package tests
#   dir socket                   the record directory and the record service's socket inside
#   share                        WORK_DIR/share, bound at /memoria inside; it holds
#                                memoria.deb (DEB), memoria_1.01.deb and game-client.py, and
#                                a test adds its own files before booted_start
#   booted_start                 boots the container, which is powered off when the test ends
#   fail MESSAGE                 print FAIL: MESSAGE and exit 1
#   since START                  the seconds since START (date +%s.%N)
#   step MESSAGE                 print MESSAGE after the seconds since the test began
#   as USER COMMAND...           COMMAND inside as USER alone, with a plain environment
#   game USER NAME [BOARDS...]   a game through the socket, as game-client.py plays it
#   apt_install LOG ARGUMENTS... apt-get install inside, its output kept in WORK_DIR/LOG.log
# Pupils' uids lie far from those other roots on this machine give their first users, so
# that a process of theirs that another test's kill by uid could reach is never one of these.

if [ "${1:-}" != --private ]; then
    [ "$(id -u)" -eq 0 ] || { echo "FAIL: boots a container: run as root, as CI does" >&2; exit 1; }
    exec unshare --mount --propagation private --pid --fork --mount-proc bash "$0" --private "$@"
fi
shift
deb=$1 src=$2 work=$3
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
# shellcheck source=tests/package/container.sh
. "$here/container.sh"
began=$(date +%s.%N)
since() { awk -v s="$1" -v e="$(date +%s.%N)" 'BEGIN { printf "%.2f", e - s }'; }
step() { echo "[$(since "$began") s] $*"; }

dir=/var/games/memoria
socket=/run/memoria-record.socket

lower=$(container_cache)
old_deb=$(container_old_package "$src")
step "container root $lower, 1.01 from $old_deb"
rm -rf "$work"
mkdir -p "$work/upper" "$work/overlay" "$work/root" "$work/share"
mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/overlay" "$work/root"
share=$work/share
cp "$deb" "$share/memoria.deb"
cp "$old_deb" "$share/memoria_1.01.deb"
cp "$here/game-client.py" "$share/"

booted_start() {
    trap container_poweroff EXIT
    container_boot "$work/root" "$work/nspawn.log" "$share"
    step "booted"
}

as() { # USER COMMAND...
    local user=$1
    shift
    inside setpriv --reuid="$user" --regid="$user" --clear-groups env -i HOME="/home/$user" \
        PATH=/usr/bin:/bin:/usr/games LANG=C.UTF-8 "$@"
}
game() { local user=$1; shift; as "$user" python3 -B -u /memoria/game-client.py $socket "$@"; }
apt_install() { # LOG ARGUMENTS...
    local log=$1
    shift
    inside env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@" >"$work/$log.log" 2>&1 \
        || { cat "$work/$log.log"; fail "apt-get install $* ($log)"; }
}

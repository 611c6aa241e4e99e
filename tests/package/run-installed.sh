#!/bin/bash
# Starts the installed PROGRAM as USER under an X server of its own, answers the name
# prompt and the greeting as a person would, sees the main window, and checks that the
# game's process holds no privilege: its four group ids (real, effective, saved, file
# system) are equal, or libdbus would refuse the session bus and the screen reader with it.
#   run-installed.sh USER PROGRAM
set -eu
user=$1 program=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

. "$here/../../scripts/xserver.sh"
start_xserver 40 49
pid=
runtime=$(mktemp -d)
chown "$user:" "$runtime"
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; fi
    stop_xserver
    rm -rf "$runtime"
}
trap cleanup EXIT

setpriv --reuid="$user" --regid="$user" --clear-groups \
    env -i HOME="$(getent passwd "$user" | cut -d: -f6)" DISPLAY="$DISPLAY" \
    XDG_RUNTIME_DIR="$runtime" PATH=/usr/bin:/bin:/usr/games \
    "$program" </dev/null >"$runtime/log" 2>&1 &
pid=$!

window() { # TITLE-REGEX: waits for a visible window of that title and prints its id
    timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1
}
prompt=$(window '^Memoria$') || true
[ -n "$prompt" ] || { cat "$runtime/log"; fail "no window titled Memoria (the name prompt) appeared"; }
kill -0 "$pid" || fail "the program ended at its name prompt"
echo "name prompt: window $prompt"

xdotool windowfocus --sync "$prompt"
xdotool type --delay 20 "Prova"
xdotool key Return
# The greeting box follows, titled Memoria too; the main window shows once it is closed.
main=
for _ in $(seq 50); do
    main=$(xdotool search --onlyvisible --name '^ Allena la tua memoria' 2>/dev/null | head -n1) || true
    [ -n "$main" ] && break
    greeting=$(xdotool search --onlyvisible --name '^Memoria$' 2>/dev/null | head -n1) || true
    if [ -n "$greeting" ] && [ "$greeting" != "$prompt" ]; then
        xdotool windowfocus --sync "$greeting" && xdotool key Return
    fi
    sleep 0.2
done
[ -n "$main" ] || { cat "$runtime/log"; fail "the main window did not appear after the prompt and greeting"; }
kill -0 "$pid" || fail "the program ended at its main window"
echo "main window: $(xdotool getwindowname "$main")"

uid=$(id -u "$user") gid=$(id -g "$user")
status=$(grep -E '^(Uid|Gid):' "/proc/$pid/status")
echo "$status" | grep -qxP "Uid:\t$uid\t$uid\t$uid\t$uid" || fail "the game runs with $(echo "$status" | head -1)"
echo "$status" | grep -qxP "Gid:\t$gid\t$gid\t$gid\t$gid" || fail "the game runs with $(echo "$status" | tail -1)"
echo "the game runs as $user, group ids $(echo "$status" | tail -1 | cut -f2- | tr '\t' ' ')"

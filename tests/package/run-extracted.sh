#!/bin/bash
# Inside a private mount namespace: starts PROGRAM under its own X server, answers the
# name prompt and the greeting as a person would, sees the main window, and checks the
# program made its record files in the private /var/games/memoria.
#   run-extracted.sh PROGRAM
set -eu
program=$1
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ -d /var/games ]; then
    mount -t tmpfs tmpfs /var/games
else
    # No /var/games to cover: cover /var, keeping its cache (fonts start faster with it).
    keep=$(mktemp -d)
    mount --bind /var "$keep"
    mount -t tmpfs tmpfs /var
    mkdir -p /var/games /var/cache /var/tmp
    mount --bind "$keep/cache" /var/cache
fi
[ -z "$(ls -A /var/games)" ] || fail "private /var/games is not empty"

. "$here/../../scripts/xserver.sh"
start_xserver 40 49
pid=
cleanup() {
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true; fi
    stop_xserver
}
trap cleanup EXIT

unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export XDG_RUNTIME_DIR=$(mktemp -d)
"$program" </dev/null >"$XDG_RUNTIME_DIR/log" 2>&1 &
pid=$!

window() { # TITLE-REGEX: waits for a visible window of that title and prints its id
    timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1
}
prompt=$(window '^Memoria$') || true
[ -n "$prompt" ] || { cat "$XDG_RUNTIME_DIR/log"; fail "no window titled Memoria (the name prompt) appeared"; }
kill -0 "$pid" || fail "the program ended at its name prompt"
echo "name prompt: window $prompt"

xdotool windowfocus --sync "$prompt"
xdotool type --delay 20 "Prova"
xdotool key Return
# The greeting box follows, titled Memoria too; the main window shows once it is closed.
for _ in $(seq 50); do
    main=$(xdotool search --onlyvisible --name '^ Allena la tua memoria' 2>/dev/null | head -n1) || true
    [ -n "$main" ] && break
    greeting=$(xdotool search --onlyvisible --name '^Memoria$' 2>/dev/null | head -n1) || true
    if [ -n "$greeting" ] && [ "$greeting" != "$prompt" ]; then
        xdotool windowfocus --sync "$greeting" && xdotool key Return
    fi
    sleep 0.2
done
[ -n "$main" ] || { cat "$XDG_RUNTIME_DIR/log"; fail "the main window did not appear after the prompt and greeting"; }
kill -0 "$pid" || fail "the program ended at its main window"
echo "main window: $(xdotool getwindowname "$main")"

[ -d /var/games/memoria ] || fail "the program made no /var/games/memoria"
ls -A /var/games/memoria | grep -q . || fail "no record files in /var/games/memoria"
echo "record directory: $(ls -A /var/games/memoria | tr '\n' ' ')"

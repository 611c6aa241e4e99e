#!/bin/sh
# Makes docs/screenshot.png: the real main window under its own X server, after a
# player has typed a name. Needs a dev build (cmake --workflow --preset dev).
# The game keeps its records in the dev build tree, so this touches nothing else.
set -eu
cd "$(dirname "$0")/.."
game=build/dev/src/memoria
records=build/dev/records

mkdir -p "$records" docs
printf '3\r\n' > "$records/tris.txt"
printf 'Giulia\r\n' > "$records/ntris.txt"

. scripts/xserver.sh
start_xserver 30 39
game_pid=
trap 'kill $game_pid 2>/dev/null; stop_xserver' EXIT
"$game" >/dev/null 2>&1 &
game_pid=$!

xdotool search --sync --name '^Memoria$' >/dev/null
sleep 0.5
xdotool type --delay 50 'Marco'
xdotool key Return
sleep 0.5
xdotool key Return
window=$(xdotool search --sync --name 'Allena la tua memoria' | head -n 1)
sleep 1
import -window "$window" docs/screenshot.png
echo "docs/screenshot.png written"

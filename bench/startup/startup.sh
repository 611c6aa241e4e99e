#!/bin/bash
# Start-up and idle cost of X11 programs, side by side, over interleaved runs (A B C A B C ...).
#
#   startup.sh [-n RUNS] [--idle SECONDS] [--settle SECONDS] [--prompted LABEL]...
#              LABEL=PROGRAM...
#
# Each run starts a fresh Xvfb (first free display of :60-:69, -noreset), watches the
# root window with `xev -root -event substructure`, launches PROGRAM and measures:
#   first_ms   launch to the first map of a top-level window (the map event itself)
#   rss_first  resident memory (VmRSS, kB) at that moment
#   greet_ms   (a --prompted program) the name's Return to the greeting's map
#   main_ms    (a --prompted program) the greeting's Return to the main window's map
#   rss_main   resident memory when the main window maps
#   idle       CPU time (utime+stime, ms per second, ns resolution from schedstat) over
#              SECONDS after the main window maps and SETTLE seconds more
# A --prompted program first shows a name prompt and a greeting box: they are answered
# with xdotool (a name, Return; Return) and the main window is the next one mapped.
# A LABEL whose PROGRAM is not installed is reported as skipped.
set -eu
runs=5 idle=10 settle=1
declare -A prompted=()
labels=() programs=()
while [ $# -gt 0 ]; do
    case $1 in
    -n) runs=$2; shift 2 ;;
    --idle) idle=$2; shift 2 ;;
    --settle) settle=$2; shift 2 ;;
    --prompted) prompted[$2]=1; shift 2 ;;
    *=*) label=${1%%=*} program=${1#*=}; shift
         if [ -x "$program" ]; then labels+=("$label"); programs+=("$program")
         else echo "# $label: $program is not installed, skipped"; fi ;;
    *) sed -n '2,/^set -eu/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 2 ;;
    esac
done
[ ${#labels[@]} -gt 0 ] || { echo "nothing to measure" >&2; exit 2; }

tmp=$(mktemp -d)
xvfb= xev= app=
cleanup() {
    for p in $app $xev $xvfb; do kill "$p" 2>/dev/null || true; done
    for p in $app $xev $xvfb; do wait "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }
rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status"; }
cpu_ns() { # every thread's run time, ns
    local sum=0 t v
    for t in /proc/"$1"/task/*/schedstat; do read -r v _ <"$t" && sum=$((sum + v)); done
    echo "$sum"
}

. "$(dirname "$0")/../../scripts/xserver.sh"
# Reads xev's output until the next map of a top-level, not override-redirect, window
# (within TIMEOUT seconds, default 30); sets mapped_us (when its line arrived) and mapped
# (its id).
next_map() {
    local line
    while IFS= read -r -t "${1:-30}" line <&"${XEV[0]}"; do
        case $line in
        MapNotify*)
            IFS= read -r -t 5 line <&"${XEV[0]}"
            mapped_us=$(now_us)
            if [[ $line == *"override NO"* ]]; then
                mapped=${line#*window }; mapped=${mapped%%,*}
                return 0
            fi ;;
        esac
    done
    return 1
}

answer() { # focuses the window and sends keys, as a person at the keyboard
    local window=$1; shift
    xdotool windowfocus --sync "$window" 2>/dev/null || true
    xdotool "$@"
}

measure() { # LABEL PROGRAM: sets row to "label first_ms rss_first rss_main idle_ms_per_s greet_ms main_ms"
    local label=$1 program=$2 t0 first rss_first rss_main c0 c1 probe ready= t1 greet=0 main=0
    start_xserver 60 69 || exit 1
    xvfb=$XVFB_PID
    coproc XEV { exec stdbuf -oL xev -root -event substructure 2>/dev/null; }
    xev=$XEV_PID
    # xev is listening once it reports a window that a throwaway client maps; a probe
    # mapped before xev listened goes unseen, so probe again.
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        xmessage -timeout 1 ready >/dev/null 2>&1 &
        probe=$!
        if next_map 2; then ready=1; fi
        kill "$probe" 2>/dev/null || true; wait "$probe" 2>/dev/null || true
        [ -n "$ready" ] && break
    done
    [ -n "$ready" ] || { echo "xev reports no map on $DISPLAY" >&2; exit 1; }
    # Drop what the probes left, so the next map is the program's.
    while IFS= read -r -t 0.3 _ <&"${XEV[0]}"; do :; done

    t0=$(now_us)
    "$program" </dev/null >"$tmp/$label.log" 2>&1 &
    app=$!
    next_map || { cat "$tmp/$label.log" >&2; echo "$label: no window" >&2; exit 1; }
    rss_first=$(rss_kb "$app")
    first=$(( (mapped_us - t0) / 1000 ))
    if [ -n "${prompted[$label]:-}" ]; then
        sleep 0.3 # let the prompt take its focus before typing into it
        answer "$mapped" type --delay 10 "Bench"
        t1=$(now_us)
        answer "$mapped" key Return
        next_map || { echo "$label: no greeting" >&2; exit 1; }
        greet=$(( (mapped_us - t1) / 1000 ))
        sleep 0.3
        t1=$(now_us)
        answer "$mapped" key Return
        next_map || { echo "$label: no main window" >&2; exit 1; }
        main=$(( (mapped_us - t1) / 1000 ))
    fi
    rss_main=$(rss_kb "$app")
    sleep "$settle"
    c0=$(cpu_ns "$app")
    sleep "$idle"
    c1=$(cpu_ns "$app")
    kill -0 "$app" 2>/dev/null || { echo "$label ended while idle" >&2; exit 1; }
    row="$label $first $rss_first $rss_main $(awk -v d=$((c1 - c0)) -v s="$idle" 'BEGIN {printf "%.3f", d / 1e6 / s}') $greet $main"

    kill "$app" "$xev" "$xvfb" 2>/dev/null || true
    wait "$app" "$xev" "$xvfb" 2>/dev/null || true
    app= xev= xvfb=
}

printf '%-8s %4s %9s %10s %10s %10s %9s %8s\n' program run first_ms rss_first_kB rss_main_kB idle_ms/s greet_ms main_ms
for run in $(seq "$runs"); do
    for i in "${!labels[@]}"; do
        measure "${labels[$i]}" "${programs[$i]}"
        read -r l f r1 r2 c g m <<<"$row"
        printf '%-8s %4s %9s %10s %10s %10s %9s %8s\n' "$l" "$run" "$f" "$r1" "$r2" "$c" "$g" "$m"
        echo "$l $f $r1 $r2 $c $g $m" >>"$tmp/rows"
    done
done

median() { # LABEL COLUMN
    awk -v l="$1" -v c="$2" '$1 == l {print $c}' "$tmp/rows" | sort -g |
        awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
echo
echo "medians of $runs interleaved runs each (idle: ${idle} s after the main window and ${settle} s settling)"
printf '| %-8s | %19s | %22s | %21s | %21s | %14s | %14s |\n' program "first window (ms)" "RSS at first (MB)" "RSS at main (MB)" "idle CPU (ms/s)" "greeting (ms)" "main (ms)"
printf '|%s|%s|%s|%s|%s|%s|%s|\n' ---------- --------------------- ------------------------ ----------------------- ----------------------- ---------------- ----------------
for l in "${labels[@]}"; do
    awk -v l="$l" -v f="$(median "$l" 2)" -v r1="$(median "$l" 3)" -v r2="$(median "$l" 4)" -v c="$(median "$l" 5)" \
        -v g="$(median "$l" 6)" -v m="$(median "$l" 7)" \
        'BEGIN {printf "| %-8s | %19d | %22.1f | %21.1f | %21.2f | %14d | %14d |\n", l, f, r1 / 1024, r2 / 1024, c, g, m}'
done
if [[ " ${labels[*]} " == *" floor "* ]]; then
    ff=$(median floor 2) fr=$(median floor 4)
    for l in "${labels[@]}"; do
        [ "$l" = floor ] && continue
        awk -v l="$l" -v f="$(median "$l" 2)" -v ff="$ff" -v r="$(median "$l" 4)" -v fr="$fr" -v c="$(median "$l" 5)" \
            'BEGIN {printf "%s: first window %.2f x floor; RSS at main window floor %+.1f MB; idle %.2f ms/s\n", l, f / ff, (r - fr) / 1024, c}'
    done
fi

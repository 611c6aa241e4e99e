#!/bin/bash
# Each row: the arguments, the exit status, the stream that must hold exactly one line and
# a pattern it must match; the other stream must stay empty. Every row runs with an empty
# environment, so nothing may need a display but the last.
#   options.sh PROGRAM VERSION
set -u
program=$1 version=$2
failures=0
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

row_env=()
run_row() { # STATUS STREAM PATTERN ARGS...
    local want=$1 stream=$2 pattern=$3; shift 3
    env -i "${row_env[@]}" "$program" "$@" </dev/null >"$tmp/out" 2>"$tmp/err"
    local status=$?
    local other=err; [ "$stream" = err ] && other=out
    local problem=
    if [ "$status" -ne "$want" ]; then problem="exit status $status, not $want"
    elif [ -s "$tmp/$other" ]; then problem="std$other is not empty"
    elif [ "$stream" != out-many ] && [ "$(wc -l <"$tmp/$stream")" -ne 1 ]; then
        problem="std$stream has $(wc -l <"$tmp/$stream") lines, not one"
    elif ! grep -Eq -- "$pattern" "$tmp/${stream%-many}"; then problem="std${stream%-many} does not match /$pattern/"
    fi
    if [ -n "$problem" ]; then
        echo "FAIL: memoria $*: $problem"; sed 's/^/  out: /' "$tmp/out"; sed 's/^/  err: /' "$tmp/err"
        failures=$((failures + 1))
    else
        echo "ok: memoria $* -> $status"
    fi
}

v=${version//./\\.}
run_row 0 out "^memoria $v\$" --version
run_row 0 out "^memoria $v\$" -v
# Qt's own options are left for QApplication, not refused.
run_row 0 out "^memoria $v\$" -platform offscreen --version
run_row 0 out-many '^  -v, --version +mostra la versione ed esce$' --help
run_row 0 out-many '^Uso: memoria \[opzioni\]$' -h
run_row 2 err '^memoria: opzione sconosciuta: --colore \(memoria --help mostra le opzioni\)$' --colore
run_row 2 err '^memoria: opzione sconosciuta: -x ' -x --version
run_row 2 err '^memoria: argomento inatteso: partita ' partita
run_row 2 err '^memoria: opzioni non valide ' -platform
# No display at all: one line that names what is missing, and a plain failure, not the
# abort (status 134) of Qt's platform plugin.
run_row 1 err '^memoria: nessuno schermo grafico \(DISPLAY e WAYLAND_DISPLAY non sono impostate\)'

# No platform plugin of Qt starts (here: Wayland asked for, on no Wayland desktop): our own
# one line and a plain failure, not Qt's abort. A runtime directory, as every session has:
# where Qt's Wayland plugin is installed, libwayland would otherwise add a line of its own
# about the missing variable.
mkdir -m 0700 "$tmp/runtime"
row_env=(XDG_RUNTIME_DIR="$tmp/runtime")
run_row 1 err '^memoria: la grafica non si avvia, nessun modulo di piattaforma di Qt funziona qui' -platform wayland
row_env=()

# -platform offscreen needs no display: the game starts (it waits at the name prompt, so
# it is still running when stopped) and says nothing of a missing display.
env -i timeout 3 "$program" -platform offscreen </dev/null >"$tmp/out" 2>"$tmp/err"
status=$?
if [ "$status" -ne 124 ] || grep -q 'schermo' "$tmp/err"; then
    echo "FAIL: memoria -platform offscreen without DISPLAY did not start: status $status"
    sed 's/^/  err: /' "$tmp/err"
    failures=$((failures + 1))
else
    echo "ok: memoria -platform offscreen starts without DISPLAY"
fi

[ "$failures" -eq 0 ] || { echo "$failures row(s) failed"; exit 1; }

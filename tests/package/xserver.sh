# Sourced: start_xserver starts Xvfb on the first free display of :40-:49 and sets DISPLAY
# and XVFB_PID; stop_xserver stops it by its PID.
start_xserver() {
    for n in 40 41 42 43 44 45 46 47 48 49; do
        [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ] && continue
        Xvfb :$n -noreset -nolisten tcp -screen 0 1024x768x24 >/dev/null 2>&1 &
        XVFB_PID=$!
        for _ in $(seq 100); do
            if xdpyinfo -display :$n >/dev/null 2>&1; then
                export DISPLAY=:$n
                return 0
            fi
            kill -0 "$XVFB_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null || true
    done
    echo "no free X display in :40-:49" >&2
    return 1
}

stop_xserver() {
    if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null || true; fi
    XVFB_PID=
}

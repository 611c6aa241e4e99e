# Sourced: start_xserver FIRST LAST starts Xvfb on the first free display of :FIRST-:LAST,
# with the Italian keyboard layout, and sets DISPLAY and XVFB_PID; stop_xserver stops it by
# its PID. Each suite has a range of its own, so suites running side by side never share a
# server. -noreset keeps the layout when the last client disconnects; with a key for every
# letter, xdotool never remaps a spare key while typing (which a busy program may miss).
start_xserver() {
    _xs_first=$1 _xs_last=$2
    _xs_n=$_xs_first
    _xs_ready=$(mktemp)
    while [ "$_xs_n" -le "$_xs_last" ]; do
        if ! [ -e /tmp/.X$_xs_n-lock ] && ! [ -e /tmp/.X11-unix/X$_xs_n ]; then
            # The server writes its number once it listens, and only if the number was free:
            # someone else's server on that number is never taken for ours.
            Xvfb :$_xs_n -displayfd 1 -noreset -nolisten tcp -screen 0 1024x768x24 \
                >"$_xs_ready" 2>/dev/null &
            XVFB_PID=$!
            for _ in $(seq 300); do
                if [ "$(cat "$_xs_ready")" = "$_xs_n" ]; then
                    rm -f "$_xs_ready"
                    if ! setxkbmap -display :$_xs_n -layout it; then
                        stop_xserver
                        echo "setxkbmap could not set the Italian layout on :$_xs_n" >&2
                        return 1
                    fi
                    export DISPLAY=:$_xs_n
                    return 0
                fi
                kill -0 "$XVFB_PID" 2>/dev/null || break
                sleep 0.1
            done
            stop_xserver
        fi
        _xs_n=$((_xs_n + 1))
    done
    rm -f "$_xs_ready"
    echo "no free X display in :$_xs_first-:$_xs_last" >&2
    return 1
}

stop_xserver() {
    if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null; wait "$XVFB_PID" 2>/dev/null || true; fi
    XVFB_PID=
}

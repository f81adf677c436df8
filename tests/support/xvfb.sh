# The real program in a real X window, for the tests that start it under Xvfb. Sourced; the
# caller gives $work (a folder of its own) and stops $xvfb_pid in its clean-up.

# Starts Xvfb on a display it chooses itself, then points DISPLAY and Qt at it; fails (with
# Xvfb's log) when no display comes.
start_xvfb() {
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    local display
    display=$(tr -dc '0-9' <"$work/display")
    if [ -z "$display" ]; then
        echo "Xvfb gave no display within 10 s:" >&2
        cat "$work/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
}

# Prints the window of process $1 titled exactly $2 once it is mapped (only a mapped window takes
# the focus: one found before is refused with BadMatch); prints nothing when the process ends or
# no such window comes within 20 s.
find_window() { # pid title
    local pid=$1 title=$2 window=""
    for _ in $(seq 200); do
        window=$(xdotool search --onlyvisible --all --pid "$pid" --name "^${title}\$" 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "$window"
}

# Sends keys to a window.
press() { # window keys...
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    xdotool key --clearmodifiers "$@"
}

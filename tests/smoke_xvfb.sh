#!/usr/bin/env bash
# Starts the program under Xvfb three times and quits it with Ctrl+Q each time:
#   from a folder without a translation          -> the source title
#   with the translation only beside the program -> still the source title
#   from the folder that holds the translation   -> the translated title
# Every run must show its window and exit with status 0.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/xvfb.sh"
program=$1
translation=$2

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# A settings store and a cache folder of its own, so that no user's window geometry is touched.
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
unset QT_LOGGING_RULES
start_xvfb

mkdir -p "$work/plain" "$work/translated" "$work/bin"
cp "$translation" "$work/translated/cvreport_tr.qm"
cp "$program" "$work/bin/cvreport"
cp "$translation" "$work/bin/cvreport_tr.qm"

run_once() { # folder program expected-title
    local folder=$1 binary=$2 title=$3 window status=0
    (cd "$folder" && exec "$binary") >"$work/run.log" 2>&1 &
    local pid=$!
    window=$(find_window "$pid" "$title")
    if [ -z "$window" ]; then
        echo "no window titled '$title' from $binary in $folder"
        xwininfo -root -tree | grep -i -E 'corvane|test' || true
        cat "$work/run.log"
        kill "$pid" 2>/dev/null || true
        return 1
    fi
    press "$window" ctrl+q
    wait "$pid" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "exit status $status"
        cat "$work/run.log"
        return 1
    fi
    grep -q "Settings written." "$work/run.log" || { echo "no 'Settings written.'"; cat "$work/run.log"; return 1; }
    grep -q "Database Closed." "$work/run.log" || { echo "no 'Database Closed.'"; cat "$work/run.log"; return 1; }
    echo "ok: '$title' from $folder"
}

run_once "$work/plain" "$program" "Corvane Report Viewer"
run_once "$work/plain" "$work/bin/cvreport" "Corvane Report Viewer"
run_once "$work/translated" "$program" "Testbetrachter"

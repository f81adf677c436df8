#!/usr/bin/env bash
# The program as started from a shell, a file manager or a desktop menu.
#   startup_check.sh options PROGRAM VERSION
#       --help and --version print their texts and exit 0; an unknown option or a second report
#       is a usage error, exit 2. All of them answer without a display: no DISPLAY, no
#       QT_QPA_PLATFORM, as in a terminal over ssh.
#   startup_check.sh report PROGRAM REPORTGEN
#       under Xvfb: "cvreport FILE" opens FILE (a relative path) and titles the window with its
#       full path; a path that cannot be opened gives the failure box in front of a window that
#       still takes Ctrl+Q.
#   startup_check.sh language PREFIX
#       under Xvfb, the program installed in PREFIX, started from a folder without a translation:
#       with LANG=de_DE.UTF-8 it loads the installed German translation and Qt's own German,
#       and shows the German window and failure box, and --help answers in German; with LANG=C
#       it shows the English ones.
# Each run has a settings store and a working directory of its own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/support/xvfb.sh"

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
unset LANGUAGE LC_ALL LC_MESSAGES QT_LOGGING_RULES
export LANG=C.UTF-8

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Starts the program in the background from folder $2 with further arguments; sets $pid.
launch() { # program folder [arguments...]
    local program=$1 folder=$2
    shift 2
    (cd "$folder" && exec "$program" "$@") >"$work/run.log" 2>&1 &
    pid=$!
}

# The window of $pid titled exactly $1 must come: sets $window to it, or fails, dumps the output
# and stops the program.
expect_window() { # title what
    window=$(find_window "$pid" "$1")
    if [ -z "$window" ]; then
        fail "$2: no window titled '$1'"
        xwininfo -root -tree | grep -i -E 'corvane|datei|file' || true
        cat "$work/run.log"
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        return 1
    fi
}

# Ctrl+Q on the main window must end the program with status 0.
quit() { # window what
    local status=0
    press "$1" ctrl+q
    wait "$pid" || status=$?
    [ "$status" -eq 0 ] || { fail "$2: exit status $status"; cat "$work/run.log"; }
}

check_options() {
    local program=$1 version=$2 status
    mkdir -p "$work/folder"
    run_option() { # expected-status arguments...
        local expected=$1
        shift
        status=0
        (cd "$work/folder" && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
            timeout 30 "$program" "$@") >"$work/out" 2>"$work/err" || status=$?
        [ "$status" -eq "$expected" ] ||
            { fail "cvreport $*: status $status instead of $expected"; cat "$work/out" "$work/err"; }
    }
    run_option 0 --help
    grep -q '^Usage: .*cvreport \[options\] \[report\]$' "$work/out" || fail "--help: no usage line"
    grep -q -- '--version' "$work/out" || fail "--help does not name --version"
    grep -q '^  report  *The report file to open\.$' "$work/out" || fail "--help does not name the report"
    run_option 0 --version
    [ "$(cat "$work/out")" = "cvreport $version" ] || fail "--version printed '$(cat "$work/out")'"
    # Qt's own options are the GUI application's, and no usage error.
    run_option 0 -platform offscreen -reverse --version
    [ "$(cat "$work/out")" = "cvreport $version" ] ||
        fail "--version after Qt's options printed '$(cat "$work/out")'"
    run_option 2 --no-such-option
    grep -q "^cvreport: Unknown option 'no-such-option'\.$" "$work/err" ||
        { fail "unknown option: no error line"; cat "$work/err"; }
    grep -q "^Try 'cvreport --help' for more information\.$" "$work/err" || fail "unknown option: no hint"
    [ ! -s "$work/out" ] || fail "unknown option: output on stdout"
    run_option 2 one.cvr two.cvr
    grep -q "Only one report can be opened at a time\." "$work/err" || fail "two reports: no error line"
}

check_report() {
    local program=$1 reportgen=$2
    start_xvfb
    mkdir -p "$work/reports"
    "$reportgen" --rows 200 --seed 3 "$work/reports/week 1.cvr" >/dev/null

    # A path relative to where it starts, as a shell passes it.
    launch "$program" "$work/reports/.." "reports/week 1.cvr"
    expect_window "Corvane Report Viewer - $work/reports/week 1.cvr" "report argument" &&
        quit "$window" "report argument"
    grep -q "Database connection established. \"$work/reports/week 1.cvr\"" "$work/run.log" ||
        fail "report argument: the report was not opened"

    launch "$program" "$work/reports" "missing.cvr"
    if expect_window "Can not open file" "missing report"; then
        press "$window" Return
        # The box is gone and the window takes the keyboard.
        expect_window "Corvane Report Viewer" "after the failure box" &&
            quit "$window" "after the failure box"
    fi
}

check_language() {
    local program=$1/bin/cvreport
    start_xvfb
    mkdir -p "$work/elsewhere"

    LANG=de_DE.UTF-8 launch "$program" "$work/elsewhere" missing.cvr
    # xdotool matches the title's bytes: "ö" is not one character for its pattern.
    if expect_window "Datei kann nicht ge.+ffnet werden" "German"; then
        press "$window" Return
        expect_window "Corvane Berichtsbetrachter" "German window" && quit "$window" "German"
    fi
    local loaded help
    help=$(cd "$work/elsewhere" && env -u DISPLAY -u QT_QPA_PLATFORM LANG=de_DE.UTF-8 \
        timeout 30 "$program" --help 2>&1 || true)
    grep -q '^Desktop-Betrachter für Zugriffsberichte\.$' <<<"$help" ||
        fail "German: --help is not in German: $help"
    loaded=$(grep '^Translation loaded\.' "$work/run.log" || true)
    [[ $loaded == *"/share/cvreport/translations/cvreport_de.qm"* ]] ||
        fail "German: the installed translation was not loaded: ${loaded:-nothing}"
    [[ $loaded == *"/qtbase_de.qm"* ]] || fail "German: Qt's own translation was not loaded: ${loaded:-nothing}"

    LANG=C launch "$program" "$work/elsewhere" missing.cvr
    if expect_window "Can not open file" "C"; then
        press "$window" Return
        expect_window "Corvane Report Viewer" "C window" && quit "$window" "C"
    fi
    ! grep -q '^Translation loaded\.' "$work/run.log" || fail "C: a translation was loaded"
}

mode=$1
shift
case $mode in
options) check_options "$@" ;;
report) check_report "$@" ;;
language) check_language "$@" ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]

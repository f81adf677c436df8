#!/usr/bin/env bash
# The developer scripts, each run from a copy in a folder of its own.
#   scripts_check.sh format SOURCE_DIR
#       check_format.sh fails outside a git work tree and in one without C++ files, fails on a
#       file laid out otherwise than .clang-format says, and passes a tree that is laid out.
#   scripts_check.sh jobs SOURCE_DIR
#       test.sh hands CVREPORT_JOBS (by default the number of cores it may use) to the build and
#       to ctest, and refuses a value that is no number of jobs before it builds anything. The
#       set-up and ctest it calls are stand-ins that write down how they were called.
set -euo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Git must not find a repository above the copies.
export GIT_CEILING_DIRECTORIES=$work

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs a command; sets $status, $out (stdout and stderr together).
run() {
    status=0
    out=$("$@" 2>&1) || status=$?
}

new_tree() { # folder
    mkdir -p "$1/scripts"
    cp "$source/scripts/check_format.sh" "$1/scripts/"
    cp "$source/.clang-format" "$1/"
}

check_format() {
    local tree=$work/not-a-repository
    new_tree "$tree"
    run bash "$tree/scripts/check_format.sh"
    [ "$status" -eq 1 ] || fail "outside a work tree: status $status: $out"
    [[ $out == *"cannot list the C++ files"* ]] || fail "outside a work tree: $out"

    tree=$work/repository
    new_tree "$tree"
    git -C "$tree" init -q
    git -C "$tree" add .
    run bash "$tree/scripts/check_format.sh"
    [ "$status" -eq 1 ] || fail "no C++ files: status $status: $out"
    [[ $out == *"no C++ files found"* ]] || fail "no C++ files: $out"

    printf 'int main()\n{\n    return 0;\n}\n' >"$tree/laid-out.cpp"
    git -C "$tree" add laid-out.cpp
    run bash "$tree/scripts/check_format.sh"
    [ "$status" -eq 0 ] || fail "a laid-out file: status $status: $out"
    [ "$out" = "check_format.sh: all 1 files formatted" ] || fail "a laid-out file: $out"

    printf 'int  f( ) {return 1;}\n' >"$tree/crooked.h"
    git -C "$tree" add crooked.h
    run bash "$tree/scripts/check_format.sh"
    [ "$status" -eq 1 ] || fail "a crooked file: status $status: $out"
    [[ $out == *"not formatted: crooked.h"* ]] || fail "a crooked file: $out"
}

check_jobs() {
    local tree=$work/tree log=$work/calls
    mkdir -p "$tree/scripts" "$work/bin"
    cp "$source/scripts/test.sh" "$tree/scripts/"
    # Set-up "builds" by making the folder; ctest and the layout check only write down their call.
    cat >"$tree/scripts/setup.sh" <<'STUB'
#!/usr/bin/env bash
mkdir -p "$1"
echo "setup $CVREPORT_JOBS" >>"$CALLS"
STUB
    printf '#!/usr/bin/env bash\necho "ctest $*" >>"$CALLS"\n' >"$work/bin/ctest"
    printf '#!/usr/bin/env bash\necho format >>"$CALLS"\n' >"$tree/scripts/check_format.sh"
    chmod +x "$tree/scripts/"*.sh "$work/bin/ctest"
    export CALLS=$log PATH=$work/bin:$PATH

    local cores
    cores=$(nproc)
    : >"$log"
    run env -u CVREPORT_JOBS bash "$tree/scripts/test.sh"
    [ "$status" -eq 0 ] || fail "default: status $status: $out"
    [ "$(grep -c "^setup $cores$" "$log")" -eq 2 ] || fail "default: set-up not given $cores jobs: $(cat "$log")"
    [ "$(grep -c -- "^ctest .*--parallel $cores\( \|$\)" "$log")" -eq 2 ] ||
        fail "default: ctest not given $cores jobs: $(cat "$log")"

    : >"$log"
    CVREPORT_JOBS=3 run bash "$tree/scripts/test.sh"
    [ "$status" -eq 0 ] || fail "CVREPORT_JOBS=3: status $status: $out"
    [ "$(grep -c '^setup 3$' "$log")" -eq 2 ] || fail "CVREPORT_JOBS=3: set-up: $(cat "$log")"
    [ "$(grep -c -- '^ctest .*--parallel 3\( \|$\)' "$log")" -eq 2 ] ||
        fail "CVREPORT_JOBS=3: ctest: $(cat "$log")"

    local value
    for value in 0 -1 two 2x ""; do
        : >"$log"
        CVREPORT_JOBS=$value run bash "$tree/scripts/test.sh"
        if [ -z "$value" ]; then
            # Set but empty is the default.
            [ "$status" -eq 0 ] && grep -q "^setup $cores$" "$log" ||
                fail "CVREPORT_JOBS empty: status $status: $out $(cat "$log")"
            continue
        fi
        [ "$status" -eq 2 ] || fail "CVREPORT_JOBS=$value: status $status: $out"
        [[ $out == *"CVREPORT_JOBS must be a whole number of at least 1, not '$value'"* ]] ||
            fail "CVREPORT_JOBS=$value: $out"
        [ ! -s "$log" ] || fail "CVREPORT_JOBS=$value: ran $(cat "$log")"
    done
}

mode=$1
source=$2
case $mode in
format) check_format ;;
jobs) check_jobs ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]

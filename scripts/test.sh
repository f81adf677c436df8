#!/usr/bin/env bash
# Sets up cvreport and runs the whole test suite twice: in a normal build ("build") and in a
# build with AddressSanitizer and UndefinedBehaviorSanitizer ("build-asan"), where
# LeakSanitizer also checks every test process, and the program under Xvfb, when it exits.
# Both runs always happen, also when the first one does not build; the script fails when either
# fails. Both builds treat a warning of our own code as an error, and every C++ file must be laid
# out as .clang-format says.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Builds and test runs take CVREPORT_JOBS jobs at once, by default as many as the cores this
# process may use; setup.sh reads the same variable.
jobs=${CVREPORT_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "test.sh: CVREPORT_JOBS must be a whole number of at least 1, not '$jobs'" >&2
    exit 2
fi
export CVREPORT_JOBS=$jobs
failed=()

# Sets up and builds one tree, then runs its tests; a failure of either is noted, not fatal.
run_suite() { # build-dir name [cmake args...]
    local dir=$1 name=$2
    shift 2
    if ! "$here/scripts/setup.sh" "$dir" -DCVREPORT_WERROR=ON "$@"; then
        failed+=("$name (build)")
        return
    fi
    ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" || failed+=("$name")
}

run_suite "$here/build" build

# The layout the code is kept in (.clang-format); setup has installed clang-format.
"$here/scripts/check_format.sh" || failed+=(format)

# A sanitizer report stops the process with a stack trace and a non-zero status; the
# suppression files name only leaks of other people's libraries, each with its owner.
sanitizers="$here/tests/sanitizers"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1:check_initialization_order=1:print_summary=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:print_summary=1"
export LSAN_OPTIONS="suppressions=$sanitizers/lsan.supp:print_suppressions=0"
CMAKE_BUILD_TYPE=Debug run_suite "$here/build-asan" build-asan -DCVREPORT_SANITIZE=ON

if [ ${#failed[@]} -gt 0 ]; then
    echo "test.sh: tests failed in: ${failed[*]}" >&2
    exit 1
fi

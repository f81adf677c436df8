#!/usr/bin/env bash
# Checks that every C++ file of the repository is laid out as .clang-format says; rewrites
# nothing. Lists the files that differ and fails when there is one.
#   scripts/check_format.sh [clang-format program]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
format=${1:-clang-format}
cd "$here"
if ! listing=$(git ls-files -- '*.cpp' '*.h'); then
    echo "check_format.sh: cannot list the C++ files of $here (git's message above)" >&2
    exit 1
fi
files=()
[ -z "$listing" ] || mapfile -t files <<<"$listing"
if [ ${#files[@]} -eq 0 ]; then
    echo "check_format.sh: no C++ files found in $here" >&2
    exit 1
fi
differing=()
for file in "${files[@]}"; do
    "$format" --style=file --dry-run -Werror "$file" >/dev/null 2>&1 || differing+=("$file")
done
if [ ${#differing[@]} -gt 0 ]; then
    printf 'not formatted: %s\n' "${differing[@]}" >&2
    echo "check_format.sh: ${#differing[@]} of ${#files[@]} files differ from .clang-format" >&2
    exit 1
fi
echo "check_format.sh: all ${#files[@]} files formatted"

#!/usr/bin/env bash
# Builds cvreport in Release and measures every user operation on generated reports of 1 and 10
# million rows, three ways side by side: the program (the real window on the offscreen
# platform), bare SQLite with the program's connection settings, and bare SQLite's defaults.
#   scripts/bench.sh [--rows 1000000,10000000] [--repeat 3] [--operations open,sort,...]
# Reports are generated once and kept outside the repository, in $CVREPORT_BENCH_CACHE
# (default: ${XDG_CACHE_HOME:-~/.cache}/cvreport-bench).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${CVREPORT_BENCH_BUILD:-$here/build-bench}
cache=${CVREPORT_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/cvreport-bench}
CMAKE_BUILD_TYPE=Release "$here/scripts/setup.sh" "$build"
mkdir -p "$cache"
exec "$build/bench/cvreport_bench" --reportgen "$build/tools/reportgen" --cache "$cache" "$@"

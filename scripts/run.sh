#!/usr/bin/env bash
# Sets up and builds cvreport, writes a demo report "report.cvr" into the current directory when
# there is none, and starts the viewer there with that report open; arguments go to the program
# in its place.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
if [ ! -e report.cvr ]; then
    "$here/build/tools/reportgen" --rows 20000 --seed 1 report.cvr
fi
if [ $# -eq 0 ]; then
    set -- report.cvr
fi
exec "$here/build/cvreport" "$@"

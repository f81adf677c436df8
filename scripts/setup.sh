#!/usr/bin/env bash
# Installs what building, testing and packaging cvreport needs on Debian 12, then configures and
# builds. Quick when everything is already there: apt is only asked for missing packages, as root
# or through sudo.
#   scripts/setup.sh [build-dir] [extra cmake args...]
# The build takes CVREPORT_JOBS jobs at once, by default as many as the cores it may use.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build}
shift || true
jobs=${CVREPORT_JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "setup.sh: CVREPORT_JOBS must be a whole number of at least 1, not '$jobs'" >&2
    exit 2
fi

packages=(
    build-essential cmake pkg-config
    qt6-base-dev qt6-base-dev-tools
    # Qt Charts' CMake package needs Qt OpenGL's, which its Debian package does not pull in.
    qt6-charts-dev libqt6opengl6-dev
    qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
    libgl-dev libvulkan-dev libsqlite3-dev sqlite3
    xvfb xauth x11-apps x11-utils xdotool
    desktop-file-utils appstream shared-mime-info
    # gio, with which the install test looks for the program as desktops do.
    libglib2.0-bin
    # Qt's own German texts, which the translation tests compare with.
    qt6-translations-l10n
    # The Debian package: CPack's dependency scan runs `file`; lintian checks the result.
    file lintian
    # The layout check of the test command.
    clang-format
)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "setup.sh: these packages are missing: ${missing[*]}" >&2
            echo "setup.sh: installing them needs root: run this as root, install sudo, or have" \
                "them installed (apt-get install ${missing[*]})" >&2
            exit 1
        fi
        sudo=sudo
    fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE="${CMAKE_BUILD_TYPE:-RelWithDebInfo}" "$@" >/dev/null
cmake --build "$build" --parallel "$jobs"

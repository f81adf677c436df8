#!/usr/bin/env bash
# Checks the installation as a desktop sees it.
#   install_check.sh files CMAKE BUILD_DIR PREFIX
#       installs the build into a fresh PREFIX, then checks that every file is where desktops
#       look for it: the desktop entry's program and icon exist, each icon has the size of its
#       folder, the AppStream data points at the desktop entry, the MIME database takes *.cvr
#       and the desktop entry opens that type (also as GIO finds it, with the prefix as the only
#       data folder), the translation, licence and changelog are there.
#   install_check.sh run PREFIX
#       starts the installed program on the offscreen platform; it must print its start line
#       ("Settings loaded.") and still be running then (it has no option to quit by itself),
#       then it is stopped.
#   install_check.sh deb CPACK BUILD_DIR OUT_DIR
#       builds the Debian package and checks its contents, dependencies and lintian's verdict.
set -euo pipefail

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Width and height of a PNG, from its IHDR chunk.
png_size() {
    local bytes
    read -r -a bytes < <(od -An -tu1 -j16 -N8 "$1")
    echo "$(((bytes[2] << 8) | bytes[3]))x$(((bytes[6] << 8) | bytes[7]))"
}

desktop_key() { # file key
    sed -n "s/^$2=//p" "$1" | head -n 1
}

check_files() {
    local cmake=$1 build=$2 prefix=$3
    rm -rf "$prefix"
    "$cmake" --install "$build" --prefix "$prefix" >/dev/null

    local desktop=$prefix/share/applications/cvreport.desktop program=cvreport icon=cvreport exec=""
    if [ -f "$desktop" ]; then
        exec=$(desktop_key "$desktop" Exec)
        program=${exec%% *}
        icon=$(desktop_key "$desktop" Icon)
    else
        fail "no desktop entry at $desktop"
    fi
    [ -x "$prefix/bin/$program" ] || fail "'$program' is not installed in $prefix/bin"
    # Desktops hide an entry whose TryExec is no program; the validator does not see it.
    local tryexec
    tryexec=$(desktop_key "$desktop" TryExec)
    [ "$tryexec" = "$program" ] || fail "the desktop entry tries '$tryexec', not '$program'"
    # A file manager passes the one file chosen.
    [ "$exec" = "cvreport %f" ] || fail "the desktop entry runs '$exec', not 'cvreport %f'"
    [ "$(desktop_key "$desktop" MimeType)" = "application/x-cvreport;" ] ||
        fail "the desktop entry claims '$(desktop_key "$desktop" MimeType)', not application/x-cvreport"

    local doc=$prefix/share/doc/cvreport
    [ -f "$prefix/share/cvreport/translations/cvreport_de.qm" ] ||
        fail "no German translation in $prefix/share/cvreport/translations"
    grep -q '^License: GPL-3.0+$' "$doc/copyright" 2>/dev/null || fail "no GPL-3.0+ in $doc/copyright"
    grep -q '/usr/share/common-licenses/GPL-3' "$doc/copyright" 2>/dev/null ||
        fail "$doc/copyright does not point at the licence text"
    gzip -t "$doc/changelog.gz" 2>/dev/null || fail "no changelog.gz in $doc"

    local size file
    for size in 16 32 48; do
        file=$prefix/share/icons/hicolor/${size}x${size}/apps/$icon.png
        if [ ! -f "$file" ]; then
            fail "no icon $file"
        elif [ "$(png_size "$file")" != "${size}x${size}" ]; then
            fail "$file is $(png_size "$file")"
        fi
    done
    file=$prefix/share/icons/hicolor/scalable/apps/$icon.svg
    grep -q '<svg' "$file" 2>/dev/null || fail "no scalable icon $file"

    # The metainfo must be named after its id and launch the installed desktop entry.
    appstreamcli validate-tree --no-net "$prefix" || fail "AppStream data of $prefix"

    local mime=$prefix/share/mime
    if [ ! -f "$mime/packages/cvreport.xml" ]; then
        fail "no MIME type definition in $mime/packages"
    elif command -v update-mime-database >/dev/null; then
        update-mime-database "$mime" >/dev/null 2>&1 || fail "update-mime-database rejects $mime"
        grep -q '^[0-9]*:application/x-cvreport:\*\.cvr$' "$mime/globs2" ||
            fail "the MIME database does not map *.cvr to application/x-cvreport"
    fi
    # What xdg-open and file managers read to find the program for a report.
    if command -v update-desktop-database >/dev/null; then
        update-desktop-database "$prefix/share/applications" ||
            fail "update-desktop-database rejects $prefix/share/applications"
        grep -q '^application/x-cvreport=cvreport.desktop;$' \
            "$prefix/share/applications/mimeinfo.cache" 2>/dev/null ||
            fail "the desktop database does not open application/x-cvreport with cvreport.desktop"
    fi
    if command -v gio >/dev/null; then
        check_gio "$prefix"
    else
        fail "no gio: install libglib2.0-bin"
    fi
}

# GIO, which GNOME's file manager and xdg-open use, types a report and finds the program as its
# default, seeing only the prefix: no user or system data, the prefix's bin on the path.
check_gio() {
    local prefix=$1 home
    home=$(mktemp -d)
    printf 'SQLite format 3\0' >"$home/week.cvr"
    in_prefix() {
        env -i LANG=C.UTF-8 HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" \
            XDG_DATA_HOME="$home/data" XDG_DATA_DIRS="$prefix/share" \
            XDG_CONFIG_HOME="$home/config" XDG_CONFIG_DIRS="$home/xdg" "$@"
    }
    local found
    found=$(in_prefix gio info -a standard::content-type "$home/week.cvr" 2>&1 || true)
    grep -q '^  standard::content-type: application/x-cvreport$' <<<"$found" ||
        fail "GIO does not type a report as application/x-cvreport: $found"
    found=$(in_prefix gio mime application/x-cvreport 2>&1 || true)
    grep -q '^Default application for .application/x-cvreport.: cvreport\.desktop$' <<<"$found" ||
        fail "GIO finds no default program for application/x-cvreport: $found"
    rm -rf "$home"
}

check_run() {
    local prefix=$1
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    # A settings store, a cache folder and a working directory of its own: nobody's settings are
    # read or written.
    (cd "$work" && XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" \
        QT_QPA_PLATFORM=offscreen exec "$prefix/bin/cvreport") >"$work/output" 2>&1 &
    local pid=$! started=""
    for _ in $(seq 300); do
        grep -q "Settings loaded." "$work/output" && { started=yes; break; }
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -n "$started" ] && kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    elif kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        fail "the installed program printed no start line within 30 seconds"
        cat "$work/output"
    else
        local status=0
        wait "$pid" || status=$?
        fail "the installed program ended by itself, status $status"
        cat "$work/output"
    fi
}

check_deb() {
    local cpack=$1 build=$2 out=$3
    rm -rf "$out"
    mkdir -p "$out"
    "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >/dev/null
    local deb
    deb=$(find "$out" -maxdepth 1 -name 'cvreport_*.deb' | head -n 1)
    [ -n "$deb" ] || { fail "cpack wrote no cvreport_*.deb"; return; }

    local contents path
    contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
    for path in ./usr/bin/cvreport ./usr/share/applications/cvreport.desktop \
        ./usr/share/metainfo/org.corvane.cvreport.metainfo.xml \
        ./usr/share/icons/hicolor/16x16/apps/cvreport.png \
        ./usr/share/icons/hicolor/48x48/apps/cvreport.png \
        ./usr/share/icons/hicolor/scalable/apps/cvreport.svg \
        ./usr/share/cvreport/translations/cvreport_de.qm \
        ./usr/share/doc/cvreport/copyright ./usr/share/doc/cvreport/changelog.gz; do
        grep -qx "$path" <<<"$contents" || fail "$deb lacks $path"
    done

    # The libraries the program links, and none of Qt SQL: the program reads reports through
    # SQLite itself.
    local depends package
    depends=$(dpkg-deb --field "$deb" Depends)
    for package in libsqlite3-0 libqt6charts6 libqt6widgets6 libqt6gui6 libqt6core6; do
        grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "$deb does not depend on $package: $depends"
    done
    for package in libqt6sql6 libqt6sql6-sqlite; do
        ! grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "$deb depends on $package: $depends"
    done
    # Qt's own texts in the user's language; the program works without them.
    [ "$(dpkg-deb --field "$deb" Recommends)" = qt6-translations-l10n ] ||
        fail "$deb does not recommend qt6-translations-l10n"

    # Errors fail; warnings (no manual page) are shown. Lintian warns about running as root.
    local verdict=0 findings
    findings=$(lintian --fail-on error "$deb" 2>&1) || verdict=$?
    grep -v 'running with root privileges' <<<"$findings" || true
    [ "$verdict" -eq 0 ] || fail "lintian finds errors in $deb"
}

mode=$1
shift
case $mode in
files) check_files "$@" ;;
run) check_run "$@" ;;
deb) check_deb "$@" ;;
*)
    echo "unknown mode $mode"
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# Checks that the README's commands work on a fresh Debian 12: makes a minimal root with
# debootstrap, clones the checkout's current commit into it with the root's own git, and runs
# there, as root, the test command (scripts/test.sh) and the run command (scripts/run.sh, under
# an Xvfb: the window must come up, then Ctrl+Q must quit it with status 0). Before anything is
# installed, it also checks that a user without sudo is told that setup needs root.
# Uncommitted changes are not part of the check. Run it as root; it takes a while.
#   scripts/check_fresh_debian.sh [--keep] [--mirror URL] [ROOT_DIR]
# ROOT_DIR (default: a new folder under /var/tmp) must not exist yet; it is removed at the end
# unless --keep is given.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
keep=false
mirror=http://deb.debian.org/debian
root=""
while [ $# -gt 0 ]; do
    case $1 in
    --keep) keep=true ;;
    --mirror) mirror=$2; shift ;;
    -h | --help) sed -n '2,11s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"; exit 0 ;;
    -*) echo "check_fresh_debian.sh: unknown option $1" >&2; exit 2 ;;
    *) root=$1 ;;
    esac
    shift
done
[ "$(id -u)" -eq 0 ] || { echo "check_fresh_debian.sh: run this as root" >&2; exit 1; }

commit=$(git -C "$here" rev-parse HEAD)
if ! git -C "$here" diff --quiet HEAD; then
    echo "note: uncommitted changes are not checked; checking commit $commit"
fi
if ! command -v debootstrap >/dev/null; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi
if [ -z "$root" ]; then
    root=$(mktemp -d /var/tmp/cvreport-fresh.XXXXXX)
    rmdir "$root"
fi
[ ! -e "$root" ] || { echo "check_fresh_debian.sh: $root exists already" >&2; exit 1; }
started=$(date +%s)

mounted=()
cleanup() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
    done
    if [ "$keep" = true ]; then
        echo "the root stays in $root"
    elif [ -d "$root" ] && ! findmnt -rno TARGET | grep -q "^$root/"; then
        # Never across a mount that is still there.
        rm -rf --one-file-system "$root"
    fi
}
trap cleanup EXIT
mount_in() { # type source target [options]
    mkdir -p "$root$3"
    mount -t "$1" ${4:+-o "$4"} "$2" "$root$3"
    mounted+=("$root$3")
}
in_root() { # runs a command in the root with a clean environment
    chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM=dumb "$@"
}

echo "== debootstrap --variant=minbase bookworm into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 30 "$root.debootstrap.log"; exit 1; }
rm -f "$root.debootstrap.log"

# LeakSanitizer reads /proc; Qt and the X server want /dev/shm; no service starts in the root.
mount_in proc proc /proc
mount_in sysfs sysfs /sys
mount_in devpts devpts /dev/pts newinstance,ptmxmode=0666
mount_in tmpfs tmpfs /dev/shm mode=1777
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"

echo "== git, and a clone of $commit"
in_root apt-get update -q >/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends git \
    ca-certificates >/dev/null
git -C "$here" bundle create "$root/root/cvreport.bundle" HEAD 2>/dev/null
in_root git clone -q /root/cvreport.bundle /root/cvreport
in_root git -C /root/cvreport -c advice.detachedHead=false checkout -q --detach "$commit"
rm "$root/root/cvreport.bundle"

echo "== setup as a user without sudo"
in_root useradd --create-home tester
in_root git -c advice.detachedHead=false clone -q /root/cvreport /home/tester/cvreport
in_root chown -R tester:tester /home/tester/cvreport
if chroot --userspec=tester:tester "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/tester \
    LANG=C.UTF-8 bash /home/tester/cvreport/scripts/setup.sh >"$root/tmp/nosudo.log" 2>&1; then
    echo "FAIL: setup succeeded without root or sudo"; cat "$root/tmp/nosudo.log"; exit 1
fi
grep -q "needs root" "$root/tmp/nosudo.log" ||
    { echo "FAIL: setup without sudo did not say it needs root:"; cat "$root/tmp/nosudo.log"; exit 1; }
echo "ok: $(grep 'needs root' "$root/tmp/nosudo.log")"

echo "== bash scripts/test.sh"
in_root bash -c 'cd /root/cvreport && bash scripts/test.sh' >"$root/tmp/test.log" 2>&1 ||
    { tail -n 80 "$root/tmp/test.log"; echo "FAIL: bash scripts/test.sh"; exit 1; }
grep -E 'tests passed|tests failed' "$root/tmp/test.log"

echo "== bash scripts/run.sh under Xvfb"
# From a new folder: the run command writes its demo report there and starts the viewer.
cat >"$root/tmp/run_check.sh" <<'EOF'
set -u
# -displayfd picks a free display: the X socket names are shared with the host.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>/tmp/display 2>/tmp/xvfb.log &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
for _ in $(seq 100); do [ -s /tmp/display ] && break; sleep 0.1; done
export DISPLAY=":$(cat /tmp/display)"
mkdir -p /tmp/runcheck && cd /tmp/runcheck
bash /root/cvreport/scripts/run.sh >run.log 2>&1 &
pid=$!
window=""
for _ in $(seq 600); do
    # The run command opens the demo report it writes: the title names it.
    window=$(xdotool search --onlyvisible --all --pid "$pid" --name "^Corvane Report Viewer - $PWD/report.cvr\$" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.5
done
[ -n "$window" ] || { echo "no viewer window"; cat run.log; kill "$pid" 2>/dev/null; exit 1; }
grep -q 'Settings loaded.' run.log || { echo "no start line"; cat run.log; exit 1; }
[ -s report.cvr ] || { echo "no demo report"; exit 1; }
echo "the viewer is up: window $window, pid $pid"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers ctrl+q
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || { echo "exit status $status"; cat run.log; exit 1; }
grep -q 'Settings written.' run.log || { echo "no 'Settings written.'"; cat run.log; exit 1; }
echo "ok: the viewer quit with status 0"
EOF
in_root bash /tmp/run_check.sh ||
    { echo "FAIL: bash scripts/run.sh"; exit 1; }

echo "passed: the README's commands work on a fresh Debian 12 ($(($(date +%s) - started)) s)"

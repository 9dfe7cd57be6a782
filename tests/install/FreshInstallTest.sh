#!/usr/bin/env bash
# Installs the Debian package with apt into a fresh minimal Debian 12 made by debootstrap, as a
# user's new system would get it, and runs the installed programs there: nimbra-convert converts
# an image from another folder (the PDF is checked by qpdf outside); nimbra, when the package has
# it, starts (offscreen) and is still running after five seconds.
#
# Usage (as root, with the Debian mirror reachable): FreshInstallTest.sh PACKAGE.deb WORK_DIR
# WORK_DIR keeps the pristine system between runs (WORK_DIR/pristine); each run installs into a
# fresh copy of it (WORK_DIR/root), removed at the end.
set -euo pipefail

deb=$(realpath "$1")
work=$2
mirror=http://deb.debian.org/debian
pristine=$work/pristine
root=$work/root

if [[ ! -x $pristine/usr/bin/apt-get ]]; then
    rm -rf "$pristine"
    debootstrap --variant=minbase bookworm "$pristine" "$mirror"
fi
rm -rf "$root"
cp -a "$pristine" "$root"
trap 'rm -rf "$root"' EXIT
# A new system gets the updates and security updates of its release too.
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
cp "$deb" "$root/tmp/"
package=/tmp/$(basename "$deb")

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

in_root apt-get update -qq
# Recommends (the CJK fonts, Qt's translations) left out to keep the download small; the
# dependencies are all there.
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "$package"
in_root dpkg -s nimbra | sed -n 's/^\(Version\|Depends\): /  &/p'

mkdir -p "$root/tmp/elsewhere"
base64 -d >"$root/tmp/elsewhere/tiny.png" <<<'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEElEQVR4nGP4z8DAAMFwFgA72AX73hA3ZQAAAABJRU5ErkJggg=='
in_root nimbra-convert --version
in_root sh -c 'cd /tmp/elsewhere && nimbra-convert --quiet tiny.png -o tiny.pdf'
qpdf --check "$root/tmp/elsewhere/tiny.pdf" >/dev/null
echo "nimbra-convert: converted, qpdf --check accepts the PDF"

if [[ -x $root/usr/bin/nimbra ]]; then
    mkdir -m 700 "$root/tmp/runtime"
    status=0
    in_root sh -c 'cd /tmp/elsewhere && QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=/tmp/runtime \
        timeout 5 nimbra' || status=$?
    if [[ $status != 124 ]]; then
        echo "FAIL: nimbra ended with $status at start" >&2
        exit 1
    fi
    echo "nimbra: started and kept running"
else
    echo "note: the package has no nimbra program yet"
fi
echo "fresh install OK"

#!/usr/bin/env bash
# Runs an end-to-end script of this folder against the nimbra binary given: on its own X server
# (Xvfb) with a session bus and the accessibility bus, as a screen reader would meet the
# program. Further arguments go to the script.
#   RunEndToEnd.sh path/to/nimbra Script.py [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ -z "${NIMBRA_E2E_INSIDE:-}" ]]; then
  exec env NIMBRA_E2E_INSIDE=1 xvfb-run -a -s "-screen 0 1280x900x24" \
    dbus-run-session -- "$0" "$@"
fi
export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR=$(mktemp -d)
chmod 700 "$XDG_RUNTIME_DIR"
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
unset QT_QPA_PLATFORM
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# Touch the registry once so that the accessibility bus is up before the program starts.
/usr/bin/python3 -c 'import pyatspi; pyatspi.Registry.getDesktop(0)'
/usr/bin/python3 "$here/$2" "$1" "${@:3}"

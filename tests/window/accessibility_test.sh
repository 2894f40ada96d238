#!/usr/bin/env bash
# Starts the program in a real X window under Xvfb, with a D-Bus session of its own and the
# accessibility bus on it, and reads it through AT-SPI as a screen reader does (accessibility.py).
# Skips, saying why, where the bus or the AT-SPI client cannot be had; every wait is bounded.
set -euo pipefail
program=$1
here=$(dirname "$(readlink -f "$0")")
source "$here/x_window.sh"
skip() { echo "SKIP: $*"; exit 77; }

if [ -z "${SARVIK_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || skip "xvfb-run is not installed (xvfb)"
  command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (dbus-daemon)"
  export SARVIK_IN_XVFB=1
  exec timeout 100 xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$0" "$@"
fi
start_accessibility_bus skip

"$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
timeout 60 /usr/bin/python3 "$here/accessibility.py" Sarvik

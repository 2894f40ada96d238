#!/usr/bin/env bash
# Starts the program in a real X window under Xvfb, with a D-Bus session of its own and the
# accessibility bus on it, and reads it through AT-SPI as a screen reader does (accessibility.py).
# Skips, saying why, where the bus or the AT-SPI client cannot be had; every wait is bounded.
set -euo pipefail
program=$1
here=$(dirname "$(readlink -f "$0")")
skip() { echo "SKIP: $*"; exit 77; }

if [ -z "${SARVIK_IN_XVFB:-}" ]; then
  command -v xvfb-run >/dev/null || skip "xvfb-run is not installed (xvfb)"
  command -v dbus-run-session >/dev/null || skip "dbus-run-session is not installed (dbus-daemon)"
  export SARVIK_IN_XVFB=1
  exec timeout 100 xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$0" "$@"
fi
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed (python3-pyatspi)"
# The accessibility bus starts when first asked for; Qt looks for it only as the program starts.
timeout 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress >/dev/null 2>&1 || skip "the accessibility bus does not start (at-spi2-core)"

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
"$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
timeout 60 /usr/bin/python3 "$here/accessibility.py" Sarvik

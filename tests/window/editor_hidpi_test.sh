#!/usr/bin/env bash
# Starts the program twice in real X windows under Xvfb, at scale factor 1 and at 2, with a
# D-Bus session and an accessibility bus of its own, and compares the editor's text as each
# draws it (editor_pixels.py). The screenshots are left in FOLDER.
set -euo pipefail
program=$1
shots=${2:-$PWD}
here=$(dirname "$(readlink -f "$0")")
fail() { echo "FAIL: $*"; exit 1; }

if [ -z "${SARVIK_IN_XVFB:-}" ]; then
  export SARVIK_IN_XVFB=1
  # An accessibility bus of this test's own, whatever runs beside it.
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  # Room for the window at 2 (1410 x 1186) and the one at 1 beside it.
  timeout 100 xvfb-run -a -s "-screen 0 2200x1250x24" dbus-run-session -- "$0" "$@"
  exit
fi
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "pyatspi is not installed (python3-pyatspi)"
# The accessibility bus starts when first asked for; Qt looks for it only as the program starts.
timeout 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress >/dev/null 2>&1 || fail "the accessibility bus does not start (at-spi2-core)"

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
QT_SCALE_FACTOR=1 "$program" &
one=$!
QT_SCALE_FACTOR=2 "$program" &
two=$!
trap 'kill $one $two 2>/dev/null || true' EXIT
timeout 60 /usr/bin/python3 "$here/editor_pixels.py" $one $two "$shots"

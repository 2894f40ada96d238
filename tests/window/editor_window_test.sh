#!/usr/bin/env bash
# Starts the program in a real X window under Xvfb, in a Russian session with a D-Bus session
# and an accessibility bus of its own, and drives its editor from outside as a user does
# (editor_window.py): keys, mouse selections, the X selections shared with other programs,
# drops from another X client and the editor's menu, each step read back through AT-SPI.
set -euo pipefail
program=$1
drag_source=$2
here=$(dirname "$(readlink -f "$0")")
fail() { echo "FAIL: $*"; exit 1; }

if [ -z "${SARVIK_IN_XVFB:-}" ]; then
  command -v xclip >/dev/null || fail "xclip is not installed (xclip)"
  export SARVIK_IN_XVFB=1
  # An accessibility bus of this test's own, whatever runs beside it.
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  timeout 100 xvfb-run -a -s "-screen 0 1024x768x24" dbus-run-session -- "$0" "$@"
  exit
fi
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || fail "pyatspi is not installed (python3-pyatspi)"
# The accessibility bus starts when first asked for; Qt looks for it only as the program starts.
timeout 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress >/dev/null 2>&1 || fail "the accessibility bus does not start (at-spi2-core)"

export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
dir=$(mktemp -d)
# The toolkit takes its language from the environment, with or without the C library's locale.
LANG=ru_RU.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES= "$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$dir"' EXIT
timeout 80 /usr/bin/python3 "$here/editor_window.py" Sarvik "$drag_source" "$dir"

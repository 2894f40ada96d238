#!/usr/bin/env bash
# Starts the program in a real X window under Xvfb, in a Russian session with a D-Bus session
# and an accessibility bus of its own, and drives its editor from outside as a user does
# (editor_window.py): keys, mouse selections, the X selections shared with other programs,
# drops from another X client and the editor's menu, each step read back through AT-SPI.
set -euo pipefail
program=$1
drag_source=$2
here=$(dirname "$(readlink -f "$0")")
source "$here/x_window.sh"
fail() { echo "FAIL: $*"; exit 1; }

if [ -z "${SARVIK_IN_XVFB:-}" ]; then
  command -v xclip >/dev/null || fail "xclip is not installed (xclip)"
fi
in_xvfb_with_bus 1024x768x24 -- "$@"
start_accessibility_bus fail

dir=$(mktemp -d)
# The toolkit takes its language from the environment, with or without the C library's locale.
LANG=ru_RU.UTF-8 LANGUAGE= LC_ALL= LC_MESSAGES= "$program" &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$dir"' EXIT
timeout 80 /usr/bin/python3 "$here/editor_window.py" Sarvik "$drag_source" "$dir"

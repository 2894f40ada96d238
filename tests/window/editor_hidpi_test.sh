#!/usr/bin/env bash
# Starts the program twice in real X windows under Xvfb, at scale factor 1 and at 2, with a
# D-Bus session and an accessibility bus of its own, and compares the editor's text as each
# draws it (editor_pixels.py). The screenshots are left in FOLDER.
set -euo pipefail
program=$1
shots=${2:-$PWD}
here=$(dirname "$(readlink -f "$0")")
source "$here/x_window.sh"
fail() { echo "FAIL: $*"; exit 1; }

# Room for the window at 2 (1410 x 1186) and the one at 1 beside it.
in_xvfb_with_bus 2200x1250x24 -- "$@"
start_accessibility_bus fail

QT_SCALE_FACTOR=1 "$program" &
one=$!
QT_SCALE_FACTOR=2 "$program" &
two=$!
trap 'kill $one $two 2>/dev/null || true' EXIT
timeout 60 /usr/bin/python3 "$here/editor_pixels.py" $one $two "$shots"

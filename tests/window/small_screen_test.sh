#!/usr/bin/env bash
# Starts the program in a real X window under Xvfb on a 1280 x 1024 screen at scale factor 2,
# where the window's own 705 x 593 (1410 x 1186 pixels) does not fit: the window must take the
# screen's size, and keep it, unresizable, when the message list shows.
set -euo pipefail
program=$1
here=$(dirname "$(readlink -f "$0")")

source "$here/x_window.sh"
# A server number of its own: beside the other window tests xvfb-run -a may pick the same.
in_xvfb 1280x1024x24 70 -- "$@"

export QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2
start_sarvik "$program"

geometry() {
  xwininfo -id "$window" | awk '/Absolute upper-left X:/ {x=$4} /Absolute upper-left Y:/ {y=$4}
    /Width:/ {w=$2} /Height:/ {h=$2} END {print x "," y " " w "x" h}'
}
check_size() {  # what the window shows, once it has settled (within 10 s on a busy machine)
  local size hints
  for _ in $(seq 1 100); do
    size=$(geometry)
    [ "$size" = "0,0 1280x1024" ] && break
    sleep 0.1
  done
  echo "$1: window at $size"
  [ "$size" = "0,0 1280x1024" ] || { echo "FAIL: $1: the window is not the screen's 0,0 1280x1024"; exit 1; }
  hints=$(xprop -id "$window" WM_NORMAL_HINTS)
  echo "$hints" | grep -q "minimum size: 1280 by 1024" && echo "$hints" | grep -q "maximum size: 1280 by 1024" ||
    { echo "FAIL: $1: size hints are not 1280 by 1024"; echo "$hints"; exit 1; }
}
check_size "start-up"
# New, then a faulty line: the message list shows.
xdotool windowfocus --sync "$window"
xdotool key --delay 100 ctrl+n x
sleep 2
check_size "with the message list"
echo "PASS: small screen"

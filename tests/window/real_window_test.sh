#!/usr/bin/env bash
# Starts the program in a real X window under Xvfb and checks what a person would see: the
# start-up client size, a size the user cannot change, a picture that is not blank, and that the
# close box ends the program.
set -euo pipefail
program=$1
here=$(dirname "$(readlink -f "$0")")
shots=${2:-$PWD}

source "$here/x_window.sh"
in_xvfb 1024x768x24 -- "$@"

export QT_QPA_PLATFORM=xcb
start_sarvik "$program"
sleep 1

size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
echo "client size: $size"
[ "$size" = "705x577" ] || { echo "FAIL: client size $size, expected 705x577"; exit 1; }

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
echo "$hints"
min=$(echo "$hints" | sed -n 's/.*minimum size: \([0-9]* by [0-9]*\).*/\1/p')
max=$(echo "$hints" | sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p')
[ "$min" = "705 by 577" ] && [ "$max" = "705 by 577" ] ||
  { echo "FAIL: size hints min '$min' max '$max', expected both 705 by 577"; exit 1; }

shot="$shots/sarvik-start-up.png"
import -window "$window" "$shot"
colours=$(/usr/bin/identify -format '%k' "$shot")
echo "screenshot $shot: $colours colours"
[ "$colours" -ge 8 ] || { echo "FAIL: the screenshot is blank"; exit 1; }

python3 "$here/close_window.py" "$window"
for _ in $(seq 1 150); do
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
done
if kill -0 $pid 2>/dev/null; then echo "FAIL: the program did not end on close"; exit 1; fi
trap - EXIT
wait $pid
echo "PASS: real window"

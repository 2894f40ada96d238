#!/usr/bin/env bash
# The window under an address-space limit of 160 MiB (ulimit -v 163840; Open showed nothing at
# 256 MiB), in a real X window under Xvfb: "sarvik FILE" paints its window with the file, Open's
# dialog paints and lists the folder, no thread fails to start, and the close box still ends the
# program. A paint that waits on a thread that never started leaves a window of one colour.
set -euo pipefail
program=$1
here=$(dirname "$(readlink -f "$0")")
fail() { echo "FAIL: $*"; exit 1; }

source "$here/x_window.sh"
in_xvfb 1024x768x24 -- "$@"

export QT_QPA_PLATFORM=xcb
dir=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null || true; rm -rf "$dir"' EXIT
printf ':0100000000FF\r\n:00000001FF\r\n' > "$dir/good.hex"

# How many colours the window shows once painted, after a moment to paint.
colours_of() {
  sleep 1.5
  import -window "$1" "$dir/shot.png"
  /usr/bin/identify -format '%k' "$dir/shot.png"
}

prlimit --as=167772160 "$program" "$dir/good.hex" 2>"$dir/stderr" &
pid=$!
window=$(wait_window "^Sarvik \{$dir/good\.hex\}$") || fail "no window for the file; stderr: $(cat "$dir/stderr")"
colours=$(colours_of "$window")
echo "the window with the file: $colours colours"
[ "$colours" -ge 8 ] || fail "the window is not painted ($colours colours); stderr: $(cat "$dir/stderr")"

# Without a window manager the window is given the keyboard focus by hand.
xdotool windowfocus --sync "$window"
xdotool key --window "$window" ctrl+o
dialog=$(wait_window '^(Open|Открыть)') || fail "Ctrl+O shows no Open dialog"
colours=$(colours_of "$dialog")
echo "the Open dialog: $colours colours"
[ "$colours" -ge 8 ] || fail "the Open dialog is not painted ($colours colours)"
xdotool key Escape
for _ in $(seq 1 50); do
  xdotool search --name '^(Open|Открыть)' >/dev/null 2>&1 || break
  sleep 0.1
done

if grep -q 'Thread creation error' "$dir/stderr"; then fail "a thread did not start: $(cat "$dir/stderr")"; fi
python3 "$here/close_window.py" "$window"
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "the program did not end on close"
wait "$pid" || fail "the program ended with status $?"
pid=""
echo "PASS: the window under a 160 MiB address-space limit"

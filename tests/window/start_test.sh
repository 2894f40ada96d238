#!/usr/bin/env bash
# The window's command line: --help and --version answer without a display; a wrong option is a
# usage error; "sarvik FILE" in a real X window opens FILE as Open does (its caption, its check),
# with the editor focused, and a file it cannot open shows Open's error box with Open's text. The
# focus and the box's text are read through AT-SPI, on a D-Bus session of the test's own.
set -euo pipefail
program=$1
here=$(dirname "$(readlink -f "$0")")
source "$here/x_window.sh"
fail() { echo "FAIL: $*"; exit 1; }

if [ -z "${SARVIK_IN_XVFB:-}" ]; then
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --help) ||
    fail "--help without a display exited with $?"
  grep -q '^Использование: sarvik \[ФАЙЛ\]' <<<"$out" || fail "--help printed: $out"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" --version) ||
    fail "--version exited with $?"
  [ "$out" = "sarvik 1.1" ] || fail "--version printed: $out"
  set +e
  err=$(QT_QPA_PLATFORM=offscreen "$program" --bogus 2>&1 >/dev/null)
  status=$?
  set -e
  [ $status -eq 2 ] || fail "an unknown option exited with $status"
  grep -q 'неизвестный параметр «--bogus»' <<<"$err" || fail "an unknown option said: $err"
  in_xvfb 1024x768x24 -- "$@"
fi

if [ -z "${SARVIK_IN_DBUS:-}" ]; then
  command -v dbus-run-session >/dev/null || fail "dbus-run-session is not installed (dbus-daemon)"
  export SARVIK_IN_DBUS=1
  exec dbus-run-session -- "$0" "$@"
fi
start_accessibility_bus fail
read_window() { timeout 40 /usr/bin/python3 "$here/accessibility.py" "$@"; }

dir=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$dir"' EXIT
printf ':0100000000FF\r\n:00000001FF\r\n' > "$dir/good.hex"

# A relative name is opened by its full path, which the caption shows.
(cd "$dir" && exec "$program" good.hex) &
pids+=($!)
good=$(wait_window "^Sarvik \{$dir/good\.hex\}$") || {
  xwininfo -root -tree | grep '"' | head -n 20
  fail "no window titled 'Sarvik {$dir/good.hex}'"
}
sleep 1
# The check ran: the map is shown, so the client is the size it has without the message list
# but for the end-of-file notice, which shows the list.
size=$(xwininfo -id "$good" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
[ "$size" = "705x593" ] || fail "after opening the file the client is $size, not 705x593"
# Open leaves the keyboard in the editor. Without a window manager the window is given the
# keyboard focus by hand.
xdotool windowfocus --sync "$good"
focused=$(read_window --focused Sarvik "Sarvik {$dir/good.hex}") || fail "no control has the focus"
[ "$focused" = "Текст HEX-файла" ] || fail "after opening the file the focus is on '$focused'"

# A missing file: the caption names it, and Open's error box says why.
"$program" "$dir/missing.hex" &
pids+=($!)
wait_window "^Sarvik \{$dir/missing\.hex\}$" >/dev/null || fail "no window for the missing file"
box=""
for _ in $(seq 1 100); do
  box=$(xdotool search --name '^Sarvik$' 2>/dev/null | head -n 1 || true)
  [ -n "$box" ] && break
  sleep 0.1
done
[ -n "$box" ] || fail "no error box for the missing file"
told=$(read_window --answer-error-box Sarvik) || fail "the error box cannot be read"
[ "$told" = "Cannot open file $dir/missing.hex." ] || fail "the error box says: $told"
echo "PASS: start on a file"

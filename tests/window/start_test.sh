#!/usr/bin/env bash
# The window's command line: --help and --version answer without a display; a wrong option is a
# usage error; "sarvik FILE" in a real X window opens FILE as Open does (its caption, its check),
# and a file it cannot open shows Open's error box.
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

export QT_QPA_PLATFORM=xcb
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
echo "PASS: start on a file"

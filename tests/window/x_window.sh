# Sourced by the window tests that start the program in a real X window under Xvfb.

# in_xvfb SCREEN [SERVER] -- ARGS...: runs the calling script again with ARGS under xvfb-run, on
# one screen of SCREEN (width x height x depth) and, when given, X server number SERVER; returns
# at once inside that run.
in_xvfb() {
  [ -z "${SARVIK_IN_XVFB:-}" ] || return 0
  export SARVIK_IN_XVFB=1
  local screen=$1 server=()
  shift
  if [ "$1" != "--" ]; then server=(-n "$1"); shift; fi
  shift
  exec xvfb-run -a "${server[@]}" -s "-screen 0 $screen" "$0" "$@"
}

# start_sarvik PROGRAM: starts it in the background as pid, killed when the script ends, and sets
# window to its main window's id once that shows (within 30 s); fails, listing the windows there,
# when none does.
start_sarvik() {
  "$1" &
  pid=$!
  trap 'kill $pid 2>/dev/null || true' EXIT
  window=""
  for _ in $(seq 1 300); do
    window=$(xdotool search --name '^Sarvik v\.1\.1$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  echo "FAIL: no window titled 'Sarvik v.1.1'; the windows there are:"
  xwininfo -root -tree | grep -v '^ *$' | head -n 20
  exit 1
}

# wait_window PATTERN: waits up to 30 s for a window whose title matches PATTERN and prints its
# id; fails when none shows.
wait_window() {
  local id=""
  for _ in $(seq 1 300); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -n 1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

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

# in_xvfb_with_bus SCREEN -- ARGS...: runs the calling script again with ARGS under xvfb-run on
# one screen of SCREEN, in a D-Bus session and with a runtime folder of its own, so that the
# accessibility bus is this test's whatever runs beside it; exits with that run's status, and
# returns at once inside it.
in_xvfb_with_bus() {
  [ -z "${SARVIK_IN_XVFB:-}" ] || return 0
  export SARVIK_IN_XVFB=1
  local screen=$1
  shift 2
  XDG_RUNTIME_DIR=$(mktemp -d)
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
  timeout 100 xvfb-run -a -s "-screen 0 $screen" dbus-run-session -- "$0" "$@"
  exit
}

# start_accessibility_bus REFUSE: makes sure that the AT-SPI client can be had and that the
# session's accessibility bus runs, and sets Qt to talk to it in an X window; calls REFUSE (the
# script's fail or skip) saying why not.
start_accessibility_bus() {
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || "$1" "pyatspi is not installed (python3-pyatspi)"
  # The bus starts when first asked for; Qt looks for it only as the program starts.
  timeout 20 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1 || "$1" "the accessibility bus does not start (at-spi2-core)"
  export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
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

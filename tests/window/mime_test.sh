#!/usr/bin/env bash
# The installed file type as the desktop reads it: after installing into a folder of its own and
# updating its MIME and desktop databases there, xdg-mime names *.hex, *.ihx and *.ihex files as
# Intel HEX, a file of another name as something else, and Sarvik as their application.
set -euo pipefail
build=$1
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }
for tool in xdg-mime mimetype update-mime-database update-desktop-database; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" --component sarvik >/dev/null
update-mime-database "$work/prefix/share/mime"
update-desktop-database "$work/prefix/share/applications"
# Only this folder's databases, the system's for the parent types; no desktop's own tools.
export XDG_DATA_HOME="$work/home" XDG_DATA_DIRS="$work/prefix/share:/usr/share"
export XDG_CONFIG_HOME="$work/config" XDG_CONFIG_DIRS="$work/config"
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
for name in firmware.hex boot.ihx app.IHEX; do
  printf ':00000001FF\r\n' > "$work/$name"
  type=$(xdg-mime query filetype "$work/$name")
  [ "$type" = text/x-ihex ] || fail "xdg-mime names $name as '$type', not text/x-ihex"
done
printf ':00000001FF\r\n' > "$work/notes.txt"
type=$(xdg-mime query filetype "$work/notes.txt")
[ "$type" != text/x-ihex ] || fail "a .txt file is taken for Intel HEX"
app=$(xdg-mime query default text/x-ihex)
[ "$app" = sarvik.desktop ] || fail "the application for text/x-ihex is '$app', not sarvik.desktop"
echo "PASS: the Intel HEX file type"

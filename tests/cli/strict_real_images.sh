#!/bin/sh
# --strict on real images larger than 64 KiB: the micro:bit MicroPython firmware, objcopy's image
# of /bin/ls, and an image at 0800 0000 as a Cortex-M build leaves it, all of which objcopy and
# srec_info take; then that image with a record written again in its second 64 KiB window, with
# the same bytes (a warning only) and with other bytes (an error).
#   strict_real_images.sh SARVIK_CHECK
set -eu
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*" >&2; exit 1; }

strict() {  # FILE STATUS: sarvik-check --strict gives STATUS, srec_info reads the file
  status=0
  LC_ALL=C "$check" --strict "$1" >"$work/out" || status=$?
  [ "$status" -eq "$2" ] || { cat "$work/out" >&2; fail "$1: status $status, not $2"; }
}

strict /usr/share/firmware-microbit-micropython/firmware.hex 0
objcopy -O ihex /bin/ls "$work/ls.hex"
strict "$work/ls.hex" 0
head -c 100000 /bin/ls >"$work/image.bin"
objcopy -I binary -O ihex --change-addresses 0x08000000 "$work/image.bin" "$work/cortex.hex"
srec_info "$work/cortex.hex" -Intel >/dev/null
strict "$work/cortex.hex" 0

# The first data record of the second window, after the record setting 0801, is written again
# before the end-of-file record, once with its bytes and once with its first byte changed.
record=$(tr -d '\r' <"$work/cortex.hex" | sed -n '/^:020000040801F1$/{n;p;q}')
[ -n "$record" ] || fail "no record at 0801 0000"
last=$(wc -l <"$work/cortex.hex")
windowed() {  # DATA_RECORD OUT: the image with :020000040801F1 and DATA_RECORD before its end
  { head -n $((last - 1)) "$work/cortex.hex"; printf ':020000040801F1\n%s\n' "$1"; tail -n 1 "$work/cortex.hex"; } >"$2"
}
windowed "$record" "$work/same.hex"
strict "$work/same.hex" 0
grep -q 'записаны повторно теми же байтами' "$work/out" || fail "no warning for the same bytes"
# Another first data byte, the checksum mended.
changed=$(printf '%s' "$record" | awk '{
  hex = "0123456789ABCDEF"
  b = index(hex, substr($0, 10, 1)) * 16 + index(hex, substr($0, 11, 1)) - 17
  c = index(hex, substr($0, length($0) - 1, 1)) * 16 + index(hex, substr($0, length($0), 1)) - 17
  nb = (b + 1) % 256; nc = (c + 255) % 256
  printf "%s%02X%s%02X", substr($0, 1, 9), nb, substr($0, 12, length($0) - 13), nc }')
windowed "$changed" "$work/other.hex"
srec_info "$work/same.hex" -Intel >/dev/null 2>&1
strict "$work/other.hex" 1
grep -q 'ОШИБКА! Адреса 08010000-0801000F записаны повторно другими байтами' "$work/out" ||
  { cat "$work/out" >&2; fail "no error for other bytes at 0801 0000"; }

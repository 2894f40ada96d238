#!/bin/sh
# A line past 4 GiB through a pipe: its length and a character's position count past 2^32.
#   line_past_4gib.sh SARVIK_CHECK LONG_LINE_WRITER
set -eu
check=$1
writer=$2
want=$(printf '%s\n' \
  'ОШИБКА! Строка 1: лишние 4294967296 симв.' \
  'ОШИБКА! Строка 2, символ 4294967298: "G" - не шестнадцатиричная цифра.' \
  'Внимание! В файле нет признака конца файла: файл, возможно, обрезан.')
# Line 1 is 2^32 + 11 characters of a record of no data bytes, 2^32 too many; in line 2 the G
# follows the colon and 2^32 digits.
got=$({ "$writer" 4294967306; echo; "$writer" 4294967296 G; echo; } | LC_ALL=C "$check" -) ||
  [ $? -eq 1 ]
if [ "$got" != "$want" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$want" "$got" >&2
  exit 1
fi

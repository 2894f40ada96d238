#!/bin/sh
# A line number past 2^32 through a pipe: 2^32 + 1 empty lines, then a faulty one.
#   line_past_2p32.sh SARVIK_CHECK
set -eu
check=$1
want='-:4294967298:2: error: ОШИБКА! Строка 4294967298, символ 2: "G" - не шестнадцатиричная цифра.'
# Only the errors are printed: the empty lines' warnings are counted, not written.
got=$({ head -c 4294967297 /dev/zero | tr '\0' '\n'; echo ':G'; } |
  LC_ALL=C "$check" --format=gnu --severity=error -) || [ $? -eq 1 ]
if [ "$got" != "$want" ]; then
  printf 'expected:\n%s\ngot:\n%s\n' "$want" "$got" >&2
  exit 1
fi

#!/usr/bin/env bash
# Formats each manual page as man does for a user in the C locale and in a Russian UTF-8 one, and
# fails on any warning of man or troff, on Russian words lost on a terminal without Cyrillic
# letters, and on a SEE ALSO entry that names a page this project does not install.
set -euo pipefail
status=0
fail() { echo "FAIL: $*"; status=1; }

for page in "$@"; do
  name=$(basename "$page")
  for lang in C C.UTF-8 ru_RU.UTF-8; do
    errors=$(LANG=$lang LC_ALL= MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null |
      grep -v "^man: can't set the locale" || true)
    [ -z "$errors" ] || fail "$name under LANG=$lang:"$'\n'"$errors"
  done
  # Cyrillic letters are transliterated where the terminal cannot show them, never dropped.
  if grep -q 'ОШИБКА!' "$page"; then
    LANG=C man -l "$page" 2>/dev/null | grep -q '"OSHIBKA!"' ||
      fail "$name under LANG=C does not show ОШИБКА! as OSHIBKA!"
    LANG=C.UTF-8 man -l "$page" 2>/dev/null | grep -q 'ОШИБКА!' ||
      fail "$name under LANG=C.UTF-8 does not show ОШИБКА!"
  fi
  see_also=$(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$page" | sed -n 's/^\.BR \([^ ]*\) (\([0-9]\)).*/\1.\2/p')
  for entry in $see_also; do
    entry=${entry//\\/}
    found=0
    for other in "$@"; do [ "$(basename "$other")" = "$entry" ] && found=1; done
    [ $found -eq 1 ] || fail "$name: SEE ALSO names $entry, which is not installed with it"
  done
done
[ $status -eq 0 ] && echo "PASS: manual pages"
exit $status

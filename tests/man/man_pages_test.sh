#!/usr/bin/env bash
# Checks the manual pages in packaging/man (English) and packaging/man/ru (Russian) as man shows
# them: each formatted alone for a user in the C, C.UTF-8 and Russian UTF-8 locales must raise no
# warning of man or troff; installed as the package installs them, in a man hierarchy with a page
# cache, `man NAME` must show the English page under C and C.UTF-8 and the Russian one under
# ru_RU.UTF-8, each with its letters intact, with a cold cache and a warm one, whichever locale
# filled the cache first. Both languages must have the same pages and name the same options, and
# a SEE ALSO entry must name a page this project installs.
set -euo pipefail
source=$1
status=0
fail() { echo "FAIL: $*"; status=1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The Russian locale, made here as the system may not have it; C.UTF-8 comes with the C library.
locales=$work/locales
mkdir -p "$locales"
localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" >/dev/null 2>&1 || true
[ -e "$locales/ru_RU.UTF-8" ] || { echo "FAIL: localedef cannot make ru_RU.UTF-8"; exit 1; }

# man as a user in locale $1 runs it, with the rest of the arguments.
in_locale() {
  local lang=$1
  shift
  local path=
  [ "$lang" = ru_RU.UTF-8 ] && path=$locales
  env -u LANGUAGE -u LC_MESSAGES -u MANOPT -u MANPAGER -u PAGER LOCPATH=$path LANG=$lang LC_ALL= \
    MANWIDTH=80 "$@"
}

# The long options a page names.
options() { grep -o '\\-\\-[a-z][a-z-]*' "$1" | sort -u; }

# A page's sections in order, the Russian headings given by their English names.
sections() {
  sed -n 's/^\.SH *//p' "$1" | tr -d '"' | sed '
    s/^ИМЯ$/NAME/; s/^ОБЗОР$/SYNOPSIS/; s/^ОПИСАНИЕ$/DESCRIPTION/; s/^ПАРАМЕТРЫ$/OPTIONS/
    s/^КОД ЗАВЕРШЕНИЯ$/EXIT STATUS/; s/^ОКРУЖЕНИЕ$/ENVIRONMENT/; s/^ПРИМЕРЫ$/EXAMPLES/
    s/^СМОТРИТЕ ТАКЖЕ$/SEE ALSO/; s/^НАСТРОЙКИ$/SETTINGS/'
}

# The options a page's OPTIONS section describes, each entry's names in order.
described() {
  sed -n '/^\.SH "*\(OPTIONS\|ПАРАМЕТРЫ\)"*$/,/^\.SH/p' "$1" |
    awk '/^\.TP/ { getline; print }' | tr -d '\\' | grep -o -- '--\?[a-z][a-z-]*'
}

# The commands of a page's EXAMPLES section.
examples() { sed -n '/^\.SH "*\(EXAMPLES\|ПРИМЕРЫ\)"*$/,/^\.SH/p' "$1" | sed -n '/^\.EX/,/^\.EE/p'; }

english=()
russian=()
for page in "$source"/*.1; do english+=("$(basename "$page")"); done
for page in "$source"/ru/*.1; do russian+=("$(basename "$page")"); done
[ "${english[*]}" = "${russian[*]}" ] ||
  fail "the English pages (${english[*]}) and the Russian ones (${russian[*]}) differ"

for name in "${english[@]}"; do
  for lang in C C.UTF-8 ru_RU.UTF-8; do
    for page in "$source/$name" "$source/ru/$name"; do
      # A Russian page is not for a device without Cyrillic letters.
      [ "$lang" = C ] && [ "$page" = "$source/ru/$name" ] && continue
      errors=$(in_locale "$lang" man --warnings -l "$page" 2>&1 >/dev/null || true)
      [ -z "$errors" ] || fail "$page under LANG=$lang:"$'\n'"$errors"
    done
  done
  [ "$(options "$source/$name")" = "$(options "$source/ru/$name")" ] ||
    fail "$name: the English and the Russian page name different options:"$'\n'"$(
      diff <(options "$source/$name") <(options "$source/ru/$name") || true)"
  # The same sections, options and examples, in the same order.
  for part in sections described examples; do
    [ "$($part "$source/$name")" = "$($part "$source/ru/$name")" ] ||
      fail "$name: the English and the Russian page differ in their $part:"$'\n'"$(
        diff <($part "$source/$name") <($part "$source/ru/$name") || true)"
  done
  for page in "$source/$name" "$source/ru/$name"; do
    see_also=$(sed -n '/^\.SH "*\(SEE ALSO\|СМОТРИТЕ ТАКЖЕ\)"*$/,/^\.SH/p' "$page" |
      sed -n 's/^\.BR \([^ ]*\) (\([0-9]\)).*/\1.\2/p')
    for entry in $see_also; do
      entry=${entry//\\/}
      [ -e "$source/$entry" ] || fail "$page: SEE ALSO names $entry, which is not installed with it"
    done
  done
done

# The pages installed as the package installs them, with the cache directories man fills.
tree=$work/man
mkdir -p "$tree/man1" "$tree/cat1" "$tree/ru/man1" "$tree/ru/cat1"
for name in "${english[@]}"; do
  gzip -9n -c "$source/$name" >"$tree/man1/$name.gz"
  gzip -9n -c "$source/ru/$name" >"$tree/ru/man1/$name.gz"
done

# Each page as man formats it alone: English for an ASCII device and a UTF-8 one, Russian.
declare -A english_ascii english_utf8 russian_utf8
for name in "${english[@]}"; do
  english_ascii[$name]=$(in_locale C man -l "$source/$name" 2>/dev/null)
  english_utf8[$name]=$(in_locale C.UTF-8 man -l "$source/$name" 2>/dev/null)
  russian_utf8[$name]=$(in_locale ru_RU.UTF-8 man -l "$source/ru/$name" 2>/dev/null)
done

# Whether the page man showed for $1 in locale $2 ($3, shown when $4) is right: the English page
# in nothing but ASCII on a device without Cyrillic letters and as formatted for either device
# under C.UTF-8, and the Russian page in Russian.
check_shown() {
  local name=$1 lang=$2 shown=$3 when=$4 page=${1%.1}
  case $lang in
    C)
      [ "$shown" = "${english_ascii[$name]}" ] ||
        fail "man $page under LANG=C ($when) is not the English page"
      ! LC_ALL=C grep -q '[^ -~]' <<<"$shown" || fail "man $page under LANG=C ($when) is not ASCII"
      ;;
    C.UTF-8)
      [ "$shown" = "${english_utf8[$name]}" ] || [ "$shown" = "${english_ascii[$name]}" ] ||
        fail "man $page under LANG=C.UTF-8 ($when) is not the English page"
      ;;
    ru_RU.UTF-8)
      [ "$shown" = "${russian_utf8[$name]}" ] ||
        fail "man $page under LANG=ru_RU.UTF-8 ($when) is not the Russian page"
      grep -q '^ИМЯ$' <<<"$shown" ||
        fail "man $page under LANG=ru_RU.UTF-8 ($when) has no Cyrillic heading"
      ;;
  esac
}

for order in "C C.UTF-8 ru_RU.UTF-8" "ru_RU.UTF-8 C.UTF-8 C" "C.UTF-8 C ru_RU.UTF-8" \
             "C.UTF-8 ru_RU.UTF-8 C"; do
  rm -f "$tree"/cat1/* "$tree"/ru/cat1/*
  for when in "cold cache, first $order" "warm cache, first $order"; do
    for lang in $order; do
      for name in "${english[@]}"; do
        shown=$(in_locale "$lang" env MANPATH="$tree" man "${name%.1}" 2>"$work/errors") ||
          fail "man ${name%.1} under LANG=$lang failed: $(cat "$work/errors")"
        [ ! -s "$work/errors" ] || fail "man ${name%.1} under LANG=$lang said: $(cat "$work/errors")"
        check_shown "$name" "$lang" "$shown" "$when"
      done
    done
  done
  # Unless man cached the pages, the warm runs above read no cache.
  for name in "${english[@]}"; do
    [ -e "$tree/cat1/$name.gz" ] || fail "man cached no English $name"
    [ -e "$tree/ru/cat1/$name.gz" ] || fail "man cached no Russian $name"
  done
done
[ $status -eq 0 ] && echo "PASS: manual pages"
exit $status

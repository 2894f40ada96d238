#!/bin/sh
# Every own text of sarvik-check, as xgettext finds it in the sources, has a Russian translation.
#   translations_complete.sh SOURCE_DIR
set -eu
source_dir=$1
template=$(mktemp)
trap 'rm -f "$template"' EXIT
xgettext --keyword=Tr --keyword=Translated --from-code=UTF-8 -o "$template" \
  "$source_dir"/cli/*.cpp
msgcmp "$source_dir/cli/po/ru.po" "$template"

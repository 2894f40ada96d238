#!/bin/bash
# Fails naming each file and line outside the editor's own sources (ui/memo*) that reaches past
# the editor's API into the toolkit's text document, its cursors or its layout, so that the
# editor's insides can change without the window, the tests or the benchmarks changing with it.
# Exempt are the editor's layout itself, the tests of the document and layout it keeps today, and
# the benchmarks' bare toolkit editor, their reference.
#
#     editor_api_rule.sh SOURCE_DIR
set -u
root=${1:?usage: editor_api_rule.sh SOURCE_DIR}
cd "$root" || exit 2
forbidden='document\(\)|textCursor\(|setTextCursor\(|(->|\.)moveCursor\(|cursorForPosition\(|cursorRect\(|blockCount\(|setLineWrapMode\(|toPlainText\(|QTextCursor|QTextBlock|QTextDocument|EditorLayout|&QPlainTextEdit::'
exempt='^(ui/memo[^/]*|bench/bare_editor\.h):'
found=$(grep -rnE --include='*.h' --include='*.cpp' "$forbidden" ui tests bench | grep -vE "$exempt")
if [ -n "$found" ]; then
  echo "These reach past the editor's API (ui/memo.h) into its toolkit insides:"
  echo "$found"
  exit 1
fi
echo "every use of the editor outside ui/memo* goes through its API"

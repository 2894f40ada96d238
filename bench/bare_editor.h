#pragma once

// The bare toolkit editor that the window benchmarks run beside Sarvik's as their reference. It is
// the one place the benchmarks reach into a toolkit document: Sarvik's editor is driven through
// its own API only, so that its benchmarks hold whatever the editor is built on.

#include "tform1.h"

#include <QPlainTextEdit>
#include <QRect>
#include <QTextBlock>
#include <QTextCursor>

namespace sarvik::bench {

// Gives editor the window editor's font and no wrap.
inline void LikeTheWindowsEditor(QPlainTextEdit& editor) {
    editor.setLineWrapMode(QPlainTextEdit::NoWrap);
    editor.setFont(EditorFont());
}

// Puts editor's caret at the start of line (0-based), or at its end when atEnd, and scrolls it
// into view: to the middle of the view when centre.
inline void PutBareCaret(QPlainTextEdit& editor, int line, bool atEnd, bool centre = false) {
    QTextCursor cursor(editor.document()->findBlockByNumber(line));
    if (atEnd) cursor.movePosition(QTextCursor::EndOfBlock);
    editor.setTextCursor(cursor);
    if (centre) editor.centerCursor();
}

// Moves editor's caret to the end of its text.
inline void PutBareCaretAtEnd(QPlainTextEdit& editor) { editor.moveCursor(QTextCursor::End); }

// How many lines editor holds, an empty one after a final line break counted.
inline int BareLineCount(const QPlainTextEdit& editor) { return editor.blockCount(); }

// The UTF-16 units of editor's text, one for each line break.
inline int BareTextLength(const QPlainTextEdit& editor) {
    return editor.document()->characterCount() - 1;
}

// editor's caret rectangle in viewport coordinates.
inline QRect BareCaretRect(const QPlainTextEdit& editor) { return editor.cursorRect(); }

}  // namespace sarvik::bench

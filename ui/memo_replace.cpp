// Replacing a range of the editor's text from outside it, through its public places.

#include "memo.h"

namespace sarvik {

void Memo::ReplaceRange(TextPlace from, TextPlace to, const QString& text) {
    SelectRange(from, to);
    // One insertion over the selection: one undo step and one change notification.
    insertPlainText(text);
}

}  // namespace sarvik

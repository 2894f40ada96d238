#pragma once

#include "line_store.h"

#include <QString>

namespace sarvik {

// Writes lines as the file at path through FileWriter (so a failure leaves the old file as it
// was): each character as its Windows-1251 byte, CR LF between lines and nothing after the last
// one, encoded in pieces straight from the store. On failure sets *error (when not null) to
// the error-box text without its full stop: "Cannot create file <full path>" when the file cannot
// be created or written (or the user may not write it) or is no regular file, a text saying so when
// another save holds the file or when no folder can take the copy of its old bytes (naming each
// folder and why), "Stream write error" when a write, the sync or the replacement fails, or, for a
// character without a Windows-1251 byte (or a NUL, which no file may hold), a text naming its line
// and position.
bool WriteTextFile(const QString& path, const LineStore& lines, QString* error);

}  // namespace sarvik

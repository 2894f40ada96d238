#pragma once

#include "text_decoder.h"

#include <QString>

#include <optional>

namespace sarvik {

// Reads the whole file at path as Windows-1251 text with every CR LF, lone CR and lone LF turned
// into '\n'; a file that cannot be opened or read, or that holds a NUL byte, gives nothing and
// sets *error (when error is not null) to the error-box text without its full stop.
std::optional<QString> ReadTextFile(const QString& path, QString* error);

}  // namespace sarvik

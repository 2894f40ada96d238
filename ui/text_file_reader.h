#pragma once

#include "text_decoder.h"

#include <QString>

#include <limits>
#include <optional>
#include <string>

namespace sarvik {

// Reads the whole regular file at path as Windows-1251 text with every CR LF, lone CR and lone LF
// turned into '\n'. A file that cannot be opened or read, that is no regular file (a device, FIFO,
// socket or folder, refused without waiting for it or reading it) or that holds a NUL byte gives
// nothing and sets *error (when error is not null) to the error-box text without its full stop;
// a file of more than maxBytes bytes is not read and sets *error to tooLargeError. The file is read
// under a shared lock (flock): a save writing it is waited for as long as a save waits for
// another, and past that the file is not read and *error names the other writer.
// As ReadTextFile, but the file's bytes as they are, neither decoded nor their breaks turned.
std::optional<std::string> ReadFileBytes(const QString& path, QString* error,
                                         qint64 maxBytes = std::numeric_limits<qint64>::max(),
                                         const QString& tooLargeError = QString());

std::optional<QString> ReadTextFile(const QString& path, QString* error,
                                    qint64 maxBytes = std::numeric_limits<qint64>::max(),
                                    const QString& tooLargeError = QString());

}  // namespace sarvik

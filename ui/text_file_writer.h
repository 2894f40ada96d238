#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <string_view>

namespace sarvik {

// The Windows-1251 bytes of text, with each '\n' written as CR LF and nothing added after the
// last line; a character without a Windows-1251 byte (or a NUL, which no file may hold) gives
// nothing and sets *error (when not null) to a text naming its line and position, without a
// full stop.
std::optional<QByteArray> EncodeText(std::u16string_view text, QString* error);

// Replaces the file at path by text (encoded as EncodeText does) through a temporary file that is
// renamed over it only when every byte is written and synced, so any failure leaves the old file
// and its permissions as they were; on failure nothing is written and *error is set to the
// error-box text without its full stop ("Cannot create file <full path>", "Stream write error" or
// the encoding refusal).
bool WriteTextFile(const QString& path, std::u16string_view text, QString* error);

}  // namespace sarvik

#pragma once

#include <string_view>

#include "line_source.h"
#include "message.h"
#include "record_layout.h"

namespace sarvik {

// The stable name of what a message of kind reports, in lower-case words joined by '-', for tools
// that sort or filter messages without reading their Russian texts.
std::string_view MessageCode(MessageKind kind);

// The characters of line (the message's own line, without its line break) that message is about,
// counted in the line's units (UTF-16 units, or bytes for a narrow line): the offending character;
// the first character for a line without a colon; the characters past the record's length; the
// place after the last character for a record that is too short or has no byte count; the type
// field for a record's notice; the checksum field for a checksum mismatch; the line without its
// trailing blanks for a line after the end of file, and the whole line for an empty one.
record::Span MessagePlace(const Message& message, LineText line);

}  // namespace sarvik

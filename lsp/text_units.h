#pragma once

#include "line_source.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sarvik::lsp {

// How positions count the characters of a line: the client's choice at initialize.
enum class Encoding { Utf16, Utf8 };

// Calls read with the characters of line as a string view of its own character type, bytes or
// UTF-16 units, and gives back what it returns.
template <typename Read>
auto Visit(LineText line, Read read) {
    return line.IsNarrow() ? read(line.Bytes()) : read(line.Wide());
}

// The size of line, a document's line, without the break it ends with, if any.
std::size_t ContentSize(LineText line);

// line without the break it ends with.
LineText Content(LineText line);

// The size of line without the blanks it ends with, as the checker reads it.
std::size_t TrimmedSize(LineText line);

// How many columns of encoding the first units UTF-16 units of line take.
std::size_t ColumnOf(LineText line, std::size_t units, Encoding encoding);

// The UTF-16 units of line that column of encoding stands after, at most the line's content
// (a column past the end is its end, as the protocol asks); a column inside a character stands
// before that character.
std::size_t UnitsAt(LineText line, std::size_t column, Encoding encoding);

// Appends the UTF-8 text to out as UTF-16; a byte that starts no well-formed character becomes
// U+FFFD.
void AppendUtf16(std::string_view utf8, std::u16string& out);

// Whether every byte of text is ASCII.
bool IsAscii(std::string_view text);

}  // namespace sarvik::lsp

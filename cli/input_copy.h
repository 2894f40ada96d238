#pragma once

#include "message.h"
#include "record_checker.h"
#include "spill_buffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sarvik {

// What a second look at an input that cannot be read twice (standard input, a pipe, a device)
// needs of it: the pieces of whole lines whose check gave a data run or a record that sets an
// address base (ShapesImage), each with the number of its first line. They are held in bounded
// memory, past it in an unnamed temporary file (SpillBuffer), so that such an input is looked
// through for overlaps without its bytes, as a regular file is, and read again only when some
// address is written twice.
class InputCopy {
public:
    // Keeps piece, whole lines of which the first is line number firstLine; when the temporary
    // file cannot take it, returns false with *error the system's reason.
    bool Keep(std::string_view piece, std::uint64_t firstLine, std::string* error);

    // Hands every kept piece, in order, to take(piece, firstLine), then holds nothing; returns
    // false with *error the system's reason when reading the temporary file back fails.
    bool Replay(const std::function<void(std::string_view, std::uint64_t)>& take,
                std::string* error);

    // The folder of the temporary file, or of the last one tried; empty before any.
    const std::string& Folder() const { return m_buffer.Folder(); }

private:
    // Only a small input stays in memory: the pages for more cost more than writing them.
    SpillBuffer m_buffer{std::size_t(64) << 10};
};

// Whether a piece's messages and data runs change what a check's data records leave at their
// addresses: a data run, or a record that sets an address base. Every other line only counts.
bool ShapesImage(const MessageList& messages, const DataRunList& runs);

}  // namespace sarvik

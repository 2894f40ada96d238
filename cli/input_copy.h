#pragma once

#include "message.h"
#include "record_checker.h"
#include "spill_buffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// What a second look at an input that cannot be read twice (standard input, a pipe, a device)
// needs of it: of each piece of whole lines whose check gave a data run or a record that sets an
// address base (ShapesImage), the messages of its records that set a base, its data runs and
// their bytes, about a third of the text. They are held in bounded memory, past it in an unnamed
// temporary file (SpillBuffer), so that such an input is looked through for overlaps without its
// bytes, as a regular file is, and its image is gathered again only when some address is written
// twice.
class InputCopy {
public:
    // Keeps what the check of piece gave that shapes the image: of messages those that set a
    // base, and runs with their bytes, read from piece, whole lines of which the first is line
    // number firstLine, as the check read them; when the temporary file cannot take it, returns
    // false with *error the system's reason.
    bool Keep(std::string_view piece, std::uint64_t firstLine, const MessageList& messages,
              const DataRunList& runs, std::string* error);

    // Hands what each Keep kept, in order, to take(messages, runs, bytes), the bytes of the runs
    // one after another as RecordChecker::KeepBytes gives them, then holds nothing; returns false
    // with *error the system's reason when reading the temporary file back fails.
    bool Replay(const std::function<void(const MessageList&, const DataRunList&,
                                         const std::vector<std::uint8_t>&)>& take,
                std::string* error);

    // The folder of the temporary file, or of the last one tried; empty before any.
    const std::string& Folder() const { return m_buffer.Folder(); }

private:
    // Only a small input stays in memory: the pages for more cost more than writing them.
    SpillBuffer m_buffer{std::size_t(64) << 10};
    // Where a piece being kept is put together before it goes to m_buffer.
    std::unique_ptr<char[]> m_room;
    std::size_t m_roomSize = 0;
};

// Whether a piece's messages and data runs change what a check's data records leave at their
// addresses: a data run, or a record that sets an address base. Every other line only counts.
bool ShapesImage(const MessageList& messages, const DataRunList& runs);

}  // namespace sarvik

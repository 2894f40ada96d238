#include "input_copy.h"

#include "linear_address.h"

#include <algorithm>
#include <cstring>

namespace sarvik {

namespace {

// Each kept piece is its first line's number and its size, in the machine's own order, then its
// bytes: the copy is read back only by the process that wrote it.
struct PieceHead {
    std::uint64_t firstLine;
    std::uint64_t size;
};

}  // namespace

bool InputCopy::Keep(std::string_view piece, std::uint64_t firstLine, std::string* error) {
    const PieceHead head{firstLine, piece.size()};
    return m_buffer.Append(std::string_view(reinterpret_cast<const char*>(&head), sizeof head),
                           error) &&
           m_buffer.Append(piece, error);
}

bool InputCopy::Replay(const std::function<void(std::string_view, std::uint64_t)>& take,
                       std::string* error) {
    // The file comes back in chunks that cut pieces anywhere: a piece cut off waits for the
    // rest, so at most a chunk and a piece are held.
    std::string pending;
    std::size_t used = 0;
    const auto takeWhole = [&](std::string_view chunk) {
        pending.append(chunk);
        for (;;) {
            PieceHead head;
            if (pending.size() - used < sizeof head) break;
            std::memcpy(&head, pending.data() + used, sizeof head);
            if (pending.size() - used - sizeof head < head.size) break;
            take(std::string_view(pending).substr(used + sizeof head, head.size), head.firstLine);
            used += sizeof head + head.size;
        }
        pending.erase(0, used);
        used = 0;
        return true;
    };
    return m_buffer.Drain(takeWhole, error);
}

bool ShapesImage(const MessageList& messages, const DataRunList& runs) {
    return !runs.empty() || std::any_of(messages.begin(), messages.end(),
                                        [](const Message& m) { return BaseSetBy(m).has_value(); });
}

}  // namespace sarvik

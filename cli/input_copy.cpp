#include "input_copy.h"

#include "linear_address.h"
#include "record_layout.h"
#include "simd.h"
#include "text_rules.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace sarvik {

namespace {

// Each kept piece is its head, then the messages that set a base and the data runs as they are in
// memory, then the runs' bytes: the copy is read back only by the process that wrote it. A run
// that follows the one before it (the next line, the next address, as many bytes) is the one
// byte kFollows; any other is kOwn and the run itself.
struct PieceHead {
    std::uint64_t size;  // of what follows the head
    std::uint32_t bases;
    std::uint32_t runs;
};
constexpr char kFollows = 0;
constexpr char kOwn = 1;

template <typename T>
char* WriteRaw(char* out, const T& value) {
    std::memcpy(out, &value, sizeof value);
    return out + sizeof value;
}

template <typename T>
T ReadRaw(const char*& at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    at += sizeof value;
    return value;
}

// The start of the line after the one that at is in, or end.
const char* AfterLine(const char* at, const char* end) {
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    const auto* const stop = reinterpret_cast<const unsigned char*>(end);
    while (p < stop && !text::IsFileBreak(*p)) ++p;
    return reinterpret_cast<const char*>(text::AfterBreak(p, stop, text::kFileBreaks));
}

// The count bytes that the 2 * count hex digits at hex spell, to out.
void DecodeHexPairs(const char* hex, std::size_t count, std::uint8_t* out) {
    std::size_t i = 0;
#if defined(SARVIK_SSE2)
    // Sixteen at a time: a digit's value is its low four bits, plus 9 for a letter (bit 6 set);
    // the two values of each pair, one 16-bit lane, then join as first * 16 + second.
    const __m128i low = _mm_set1_epi8(0x0F);
    const __m128i one = _mm_set1_epi8(0x01);
    const auto values = [&](const char* p) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i letter = _mm_and_si128(_mm_srli_epi16(c, 6), one);
        const __m128i v =
            _mm_add_epi8(_mm_and_si128(c, low), _mm_add_epi8(_mm_slli_epi16(letter, 3), letter));
        return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 4), _mm_set1_epi16(0x00F0)),
                            _mm_srli_epi16(v, 8));
    };
    for (; count - i >= 16; i += 16) {
        const __m128i bytes = _mm_packus_epi16(values(hex + 2 * i), values(hex + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
#endif
    for (; i < count; ++i)
        out[i] = std::uint8_t(text::HexDigitValue(static_cast<unsigned char>(hex[2 * i])) << 4 |
                              text::HexDigitValue(static_cast<unsigned char>(hex[2 * i + 1])));
}

bool Follows(const DataRun& run, const DataRun& before) {
    return run.line == before.line + 1 && run.start == std::uint16_t(before.start + before.count) &&
           run.count == before.count;
}

}  // namespace

bool InputCopy::Keep(std::string_view piece, std::uint64_t firstLine, const MessageList& messages,
                     const DataRunList& runs, std::string* error) {
    // Written through a pointer into room for the most the piece can need: appending byte by
    // byte cost more than the rest of the copy.
    std::size_t bytes = 0;
    for (const DataRun& run : runs) bytes += run.count;
    const auto bases =
        std::size_t(std::count_if(messages.begin(), messages.end(),
                                  [](const Message& m) { return BaseSetBy(m).has_value(); }));
    const std::size_t most =
        sizeof(PieceHead) + bases * sizeof(Message) + runs.size() * (1 + sizeof(DataRun)) + bytes;
    if (m_roomSize < most) {
        m_room.reset(new char[most]);
        m_roomSize = most;
    }
    char* out = m_room.get() + sizeof(PieceHead);
    PieceHead head{0, 0, std::uint32_t(runs.size())};
    for (const Message& m : messages) {
        if (!BaseSetBy(m)) continue;
        out = WriteRaw(out, m);
        ++head.bases;
    }
    const DataRun* before = nullptr;
    for (const DataRun& run : runs) {
        const bool follows = before && Follows(run, *before);
        *out++ = follows ? kFollows : kOwn;
        if (!follows) out = WriteRaw(out, run);
        before = &run;
    }
    // A data run's line is a record from its first character on, its data bytes where the layout
    // puts them: the next line mostly starts right after the record and its break.
    const char* at = piece.data();
    const char* const end = piece.data() + piece.size();
    std::uint64_t line = firstLine;
    for (const DataRun& run : runs) {
        for (; line < run.line; ++line) at = AfterLine(at, end);
        const std::size_t length = std::size_t(record::RecordLength(run.count));
        assert(std::size_t(end - at) >= length);
        DecodeHexPairs(at + record::kDataBegin, run.count, reinterpret_cast<std::uint8_t*>(out));
        out += run.count;
        at = AfterLine(at + length, end);
        ++line;
    }
    const std::size_t size = std::size_t(out - m_room.get());
    head.size = size - sizeof head;
    std::memcpy(m_room.get(), &head, sizeof head);
    return m_buffer.Append(std::string_view(m_room.get(), size), error);
}

bool InputCopy::Replay(const std::function<void(const MessageList&, const DataRunList&,
                                                const std::vector<std::uint8_t>&)>& take,
                       std::string* error) {
    MessageList messages;
    DataRunList runs;
    std::vector<std::uint8_t> bytes;
    // One kept piece, whole, into the lists take is given.
    const auto takePiece = [&](const char* at, const PieceHead& head) {
        messages.clear();
        runs.clear();
        for (std::uint32_t k = 0; k < head.bases; ++k) messages.push_back(ReadRaw<Message>(at));
        std::size_t count = 0;
        for (std::uint32_t k = 0; k < head.runs; ++k) {
            // The first run of a piece is always its own.
            if (*at++ == kFollows) {
                const DataRun& before = runs.back();
                runs.push_back(DataRun{before.line + 1, std::uint16_t(before.start + before.count),
                                       before.count});
            } else {
                runs.push_back(ReadRaw<DataRun>(at));
            }
            count += runs.back().count;
        }
        bytes.assign(reinterpret_cast<const std::uint8_t*>(at),
                     reinterpret_cast<const std::uint8_t*>(at) + count);
        take(messages, runs, bytes);
    };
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
            takePiece(pending.data() + used + sizeof head, head);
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

#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sarvik {

// What a message reports; its text follows from the kind and the values.
enum class MessageKind : std::uint8_t {
    EmptyLine,
    AfterEndOfFile,
    NoColon,
    NotHexDigit,
    BadByteCount,
    ExtraChars,
    MissingChars,
    EndOfFile,
    SegmentAddress,
    StartSegmentAddress,
    LinearAddress,
    StartLinearAddress,
    UnknownType,
    ChecksumMismatch,
};

enum class Severity : std::uint8_t { Error, Warning, Info };

// One entry of the message list, kept as values so the list stays compact on large texts. A
// line number, a position and a count are 64-bit, as a line read from a pipe can pass 4 GiB and
// a piped text 2^32 lines. The line comes first and the kind second, so that the fields fill the
// words without padding (40 bytes, as with a 32-bit line number).
struct Message {
    std::uint64_t line;      // 1-based line number
    MessageKind kind;
    char32_t character;      // the offending character; a lone surrogate keeps its code unit
    std::uint64_t position;  // 1-based character position (NotHexDigit)
    std::uint64_t value;     // count, address field, record type or expected checksum
    std::uint32_t value2;    // second address field (StartSegmentAddress)
    // The record's byte count, for the notices of record types 01 to 05 (a well-formed address
    // record has 2, a start address record 4).
    std::uint8_t recordBytes = 0;

    bool operator==(const Message&) const = default;
};
static_assert(sizeof(Message) == 40);

using MessageList = std::vector<Message>;

// The message's severity, as its text's first word says it.
Severity SeverityOf(MessageKind kind);

// Appends the message's text, exactly as the message list shows it, to out.
void AppendMessageText(const Message& message, std::u16string& out);

// The message's text, exactly as the message list shows it.
std::u16string MessageText(const Message& message);

// The message's text in UTF-8; a lone surrogate becomes U+FFFD.
std::string MessageTextUtf8(const Message& message);

// Appends text to out in UTF-8; a lone surrogate becomes U+FFFD.
void AppendUtf8(std::u16string_view text, std::string& out);

}  // namespace sarvik

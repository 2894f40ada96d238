#include "message_place.h"

#include <algorithm>

#include "text_rules.h"

namespace sarvik {

namespace {

std::size_t TrimmedSize(LineText line) {
    std::size_t n = line.Size();
    while (n > 0 && text::IsBlank(line[n - 1])) --n;
    return n;
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The units of the character that starts at unit at of the length units of line: two for a
// surrogate pair of a wide line, one otherwise.
std::size_t CharacterSize(LineText line, std::size_t at, std::size_t length) {
    const bool pair = !line.IsNarrow() && at + 1 < length && IsHighSurrogate(line[at]) &&
                      IsLowSurrogate(line[at + 1]);
    return pair ? 2 : 1;
}

// The place of the character at 1-based position, counted as the checker counts them: a
// surrogate pair is one character.
record::Span CharacterPlace(LineText line, std::uint64_t position, std::size_t length) {
    // A narrow line's characters are a byte each: no walk, which for the messages of a line of
    // faulty characters cost the square of its length.
    if (line.IsNarrow()) {
        const std::size_t at = std::size_t(std::min<std::uint64_t>(position - 1, length));
        return {at, std::min(length, at + 1)};
    }
    std::size_t at = 0;
    for (std::uint64_t p = 1; p < position && at < length; ++p)
        at += CharacterSize(line, at, length);
    at = std::min(at, length);
    return {at, std::min(length, at + CharacterSize(line, at, length))};
}

}  // namespace

std::string_view MessageCode(MessageKind kind) {
    switch (kind) {
        case MessageKind::EmptyLine:
            return "empty-line";
        case MessageKind::AfterEndOfFile:
            return "after-end-of-file";
        case MessageKind::NoColon:
            return "no-colon";
        case MessageKind::NotHexDigit:
            return "not-hex-digit";
        case MessageKind::BadByteCount:
            return "bad-byte-count";
        case MessageKind::ExtraChars:
            return "extra-characters";
        case MessageKind::MissingChars:
            return "missing-characters";
        case MessageKind::EndOfFile:
            return "end-of-file";
        case MessageKind::SegmentAddress:
            return "segment-address";
        case MessageKind::StartSegmentAddress:
            return "start-segment-address";
        case MessageKind::LinearAddress:
            return "linear-address";
        case MessageKind::StartLinearAddress:
            return "start-linear-address";
        case MessageKind::UnknownType:
            return "unknown-type";
        case MessageKind::ChecksumMismatch:
            return "checksum";
    }
    return "unknown";
}

record::Span MessagePlace(const Message& message, LineText line) {
    const std::size_t length = TrimmedSize(line);
    switch (message.kind) {
        case MessageKind::EmptyLine:
            return {0, line.Size()};
        case MessageKind::AfterEndOfFile:
            return {0, length};
        case MessageKind::NoColon:
            return {0, CharacterSize(line, 0, length)};
        case MessageKind::NotHexDigit:
            return CharacterPlace(line, message.position, length);
        case MessageKind::BadByteCount:
        case MessageKind::MissingChars:
            return {length, length};
        case MessageKind::ExtraChars:
            return {length - std::size_t(std::min<std::uint64_t>(message.value, length)), length};
        case MessageKind::EndOfFile:
        case MessageKind::SegmentAddress:
        case MessageKind::StartSegmentAddress:
        case MessageKind::LinearAddress:
        case MessageKind::StartLinearAddress:
        case MessageKind::UnknownType:
            return {std::min(record::kType.begin, length), std::min(record::kType.end, length)};
        case MessageKind::ChecksumMismatch:
            return {length - std::min(record::kDigitsPerByte, length), length};
    }
    return {0, 0};
}

}  // namespace sarvik

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "text_rules.h"

// The record's layout: where each field of an Intel HEX record stands in its line and how long a
// well-formed record is. Places count characters from 0 in the line with its trailing blanks
// removed. Everything that reads a record's fields (the checker, the long-line check, the editor's
// colours and the language server) reads their places here.
namespace sarvik::record {

// The fields of a record, in the order they stand in the line.
enum class Field : std::uint8_t { Start, Count, Address, Type, Data, Checksum };

// The characters [begin, end) of a line; begin == end is the place between two characters.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;

    constexpr std::size_t Size() const { return end - begin; }
    constexpr bool Contains(std::size_t at) const { return at >= begin && at < end; }
    bool operator==(const Span&) const = default;
};

// The record types the checker tells apart.
inline constexpr std::uint32_t kData = 0x00;
inline constexpr std::uint32_t kEndOfFile = 0x01;
inline constexpr std::uint32_t kExtendedSegmentAddress = 0x02;
inline constexpr std::uint32_t kStartSegmentAddress = 0x03;
inline constexpr std::uint32_t kExtendedLinearAddress = 0x04;
inline constexpr std::uint32_t kStartLinearAddress = 0x05;

// The character a record starts with.
inline constexpr char kStartMark = ':';

// Each byte is two hexadecimal digits.
inline constexpr std::size_t kDigitsPerByte = 2;

// The fields before the data, whatever the byte count.
inline constexpr Span kStart{0, 1};
inline constexpr Span kCount{1, 3};
inline constexpr Span kAddress{3, 7};
inline constexpr Span kType{7, 9};
inline constexpr std::size_t kDataBegin = 9;

// The bytes a record's sum covers besides its data: count, two address bytes, type, checksum.
inline constexpr std::uint64_t kFrameBytes = 5;

// The length of a well-formed record of count data bytes.
constexpr std::uint64_t RecordLength(std::uint64_t count) {
    return kDigitsPerByte * (count + kFrameBytes) + kStart.Size();
}

// The digits of record byte index (0 the count, 1 and 2 the address, 3 the type, then the data
// bytes, and after them the checksum).
constexpr Span ByteSpan(std::uint64_t index) {
    const std::size_t at = kStart.end + kDigitsPerByte * std::size_t(index);
    return {at, at + kDigitsPerByte};
}

// The digits of bytes data bytes from data byte first (0-based) on.
constexpr Span DataBytesSpan(std::uint64_t first, std::uint64_t bytes) {
    const std::size_t at = kDataBegin + kDigitsPerByte * std::size_t(first);
    return {at, at + kDigitsPerByte * std::size_t(bytes)};
}

// The data field of a well-formed record of count data bytes.
constexpr Span DataSpan(std::uint64_t count) { return DataBytesSpan(0, count); }

// The checksum field of a well-formed record of count data bytes.
constexpr Span ChecksumSpan(std::uint64_t count) {
    const std::size_t at = DataSpan(count).end;
    return {at, at + kDigitsPerByte};
}

// The place of field in a well-formed record of count data bytes.
constexpr Span FieldSpan(Field field, std::uint64_t count) {
    switch (field) {
        case Field::Start:
            return kStart;
        case Field::Count:
            return kCount;
        case Field::Address:
            return kAddress;
        case Field::Type:
            return kType;
        case Field::Data:
            return DataSpan(count);
        case Field::Checksum:
            return ChecksumSpan(count);
    }
    return {};
}

// The field that character at of a record of count data bytes belongs to, or nothing past the
// checksum.
constexpr std::optional<Field> FieldAt(std::size_t at, std::uint64_t count) {
    for (Field field :
         {Field::Start, Field::Count, Field::Address, Field::Type, Field::Data, Field::Checksum})
        if (FieldSpan(field, count).Contains(at)) return field;
    return std::nullopt;
}

// The data byte count an address record of type must have (2 for 02 and 04, 4 for 03 and 05), or
// nothing for a type whose count is free.
constexpr std::optional<std::uint32_t> RequiredCount(std::uint32_t type) {
    switch (type) {
        case kExtendedSegmentAddress:
        case kExtendedLinearAddress:
            return 2;
        case kStartSegmentAddress:
        case kStartLinearAddress:
            return 4;
        default:
            return std::nullopt;
    }
}

// The value of the hexadecimal digits that span covers of the length characters at s, as many of
// them as s holds; 0 when it holds none. The characters span covers must be hex digits.
template <typename Char>
constexpr std::uint32_t FieldValue(const Char* s, std::size_t length, Span span) {
    std::uint32_t v = 0;
    for (std::size_t p = span.begin, end = span.end < length ? span.end : length; p < end; ++p)
        v = (v << 4) | text::HexDigitValue(s[p]);
    return v;
}

// The value of the hexadecimal digits span covers at s, which holds all of them (a field of a
// record whose length the length rule has been checked for); span covers whole bytes, as every
// field after the colon does.
template <typename Char>
constexpr std::uint32_t WholeFieldValue(const Char* s, Span span) {
    // A byte a step: the record check reads three fields a record, and a digit a step cost a
    // tenth of the check.
    std::uint32_t v = 0;
    for (const Char* p = s + span.begin; p < s + span.end; p += kDigitsPerByte)
        v = v << 8 | text::HexDigitValue(p[0]) << 4 | text::HexDigitValue(p[1]);
    return v;
}

}  // namespace sarvik::record

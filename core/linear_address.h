#pragma once

#include "message.h"
#include "record_checker.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sarvik {

// A run of 32-bit linear addresses from first to last, both included.
struct LinearRange {
    std::uint32_t first;
    std::uint32_t last;

    bool operator==(const LinearRange&) const = default;
};

// Where the extended address records in effect put a data record's 16-bit offsets. After an
// extended segment address record (type 02) the address of offset o + i is segment * 16 +
// ((o + i) mod 65536): the offset wraps within the segment's 64 KiB. After an extended linear
// address record (type 04) it is upper * 65536 + o + i, carrying into the upper half (and past
// FFFFFFFF to 0). Before any of them, and after an end-of-file record (type 01), which starts a
// following file afresh, the offset carries from 0 as under upper address 0.
struct AddressBase {
    std::uint16_t value = 0;  // the segment or the upper address
    bool segment = false;

    bool operator==(const AddressBase&) const = default;

    // The linear address of offset 0.
    std::uint32_t Origin() const {
        return segment ? std::uint32_t(value) << 4 : std::uint32_t(value) << 16;
    }
};

// The byte count a record whose notice is message must have: 2 for an extended segment or
// linear address record (types 02 and 04), 4 for a start address record (03 and 05); nothing
// for the other messages.
inline std::optional<std::uint8_t> AddressRecordBytes(const Message& message) {
    switch (message.kind) {
        case MessageKind::SegmentAddress:
        case MessageKind::LinearAddress:
            return 2;
        case MessageKind::StartSegmentAddress:
        case MessageKind::StartLinearAddress:
            return 4;
        default:
            return std::nullopt;
    }
}

// Whether message is the notice of an address or start address record whose byte count is not
// the one AddressRecordBytes names (such as :01000002F00D, whose checksum would be read as half
// of the segment): objcopy and srec_info refuse such a record.
inline bool HasWrongByteCount(const Message& message) {
    const std::optional<std::uint8_t> bytes = AddressRecordBytes(message);
    return bytes && *bytes != message.recordBytes;
}

// The base that the record giving message sets, or nothing when its record sets none: the
// notices of types 01, 02 and 04 set one, with the value the notice reports, except an address
// record with a wrong byte count (HasWrongByteCount), which sets none. Inline, since the
// checker asks it of every message, most of them of lines that set nothing.
inline std::optional<AddressBase> BaseSetBy(const Message& message) {
    if (HasWrongByteCount(message)) return std::nullopt;
    switch (message.kind) {
        case MessageKind::EndOfFile:
            return AddressBase{};
        case MessageKind::SegmentAddress:
            return AddressBase{std::uint16_t(message.value), true};
        case MessageKind::LinearAddress:
            return AddressBase{std::uint16_t(message.value), false};
        default:
            return std::nullopt;
    }
}

// The linear addresses that count bytes from offset take under base, as at most two ranges in
// the order the bytes are written (two when the offsets wrap within a segment or the addresses
// pass FFFFFFFF); returns how many ranges it wrote to out. count is at most 65536.
inline std::size_t LinearRanges(AddressBase base, std::uint16_t offset, std::size_t count,
                                LinearRange out[2]) {
    if (count == 0) return 0;
    const std::uint32_t origin = base.Origin();
    if (base.segment) {
        const std::uint32_t last = std::uint32_t(offset) + std::uint32_t(count) - 1;
        if (last <= 0xFFFF) {
            out[0] = {origin + offset, origin + last};
            return 1;
        }
        out[0] = {origin + offset, origin + 0xFFFF};
        out[1] = {origin, origin + (last - 0x10000)};
        return 2;
    }
    const std::uint32_t first = origin + offset;
    const std::uint64_t last = std::uint64_t(first) + count - 1;
    if (last <= 0xFFFFFFFFu) {
        out[0] = {first, std::uint32_t(last)};
        return 1;
    }
    out[0] = {first, 0xFFFFFFFFu};
    out[1] = {0, std::uint32_t(last - 0x100000000u)};
    return 2;
}

// Follows a check's messages and data runs in line order and gives each run's linear addresses.
class LinearAddresses {
public:
    // Takes the next message of the check.
    void Take(const Message& message) {
        if (const std::optional<AddressBase> base = BaseSetBy(message)) m_base = *base;
    }

    // The linear addresses of run under the base in effect, as LinearRanges gives them.
    std::size_t Ranges(const DataRun& run, LinearRange out[2]) const {
        return LinearRanges(m_base, run.start, run.count, out);
    }

    // Takes the messages and the data runs of the next lines of a check, both in line order,
    // calling visit(run, ranges, count) with each run's linear addresses.
    template <typename Visit>
    void Follow(const MessageList& messages, const DataRunList& runs, Visit&& visit) {
        // A data record and a record that sets a base are never the same line, so the line
        // order of the two lists tells which base each data record is under.
        std::size_t next = 0;
        for (const DataRun& run : runs) {
            while (next < messages.size() && messages[next].line < run.line) Take(messages[next++]);
            LinearRange ranges[2];
            visit(run, static_cast<const LinearRange*>(ranges), Ranges(run, ranges));
        }
        while (next < messages.size()) Take(messages[next++]);
    }

private:
    AddressBase m_base;
};

// The 64 KiB window of linear addresses that holds address: its upper 16 bits.
inline std::uint16_t WindowOf(std::uint32_t address) { return std::uint16_t(address >> 16); }

}  // namespace sarvik

#pragma once

#include "linear_address.h"
#include "message.h"

#include <cstddef>
#include <cstdint>

namespace sarvik {

// One line of the kept check: what its text alone gives.
struct KeptLine {
    std::uint32_t messages = 0;  // own messages: all but the after-end-of-file notice
    // The data run's first address when runCount > 0, else the segment or upper address the line
    // sets when setsBase: a line is one record, so never both (a data record sets no base).
    std::uint16_t address = 0;
    std::uint8_t runCount = 0;  // data bytes marked; a record holds at most 255
    bool nonEmpty : 1 = false;  // the line is not reported as empty
    bool endRecord : 1 = false;
    bool setsBase : 1 = false;       // types 01, 02 and 04: address and segment apply
    bool segment : 1 = false;        // the base is a segment (type 02), not an upper address
    bool addressRecord : 1 = false;  // type 02 or 04

    // The base the line sets, when setsBase.
    AddressBase Base() const { return AddressBase{address, segment}; }
};
// An edit copies lines by value within a block, and a 16 MiB image keeps a million of them, whose
// first touch costs: two words.
static_assert(sizeof(KeptLine) <= 8);

// One line as the kept check's walk over its lines visits it: the line, its 0-based number and
// its own messages (line.messages of them, their line numbers 0).
struct WalkedLine {
    const KeptLine& line;
    std::size_t index;
    const Message* messages;
};

}  // namespace sarvik

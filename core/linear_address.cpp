#include "linear_address.h"

namespace sarvik {

std::optional<AddressBase> BaseSetBy(const Message& message) {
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

std::size_t LinearRanges(AddressBase base, std::uint16_t offset, std::size_t count,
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

}  // namespace sarvik

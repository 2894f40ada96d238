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

}  // namespace sarvik

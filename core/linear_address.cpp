#include "linear_address.h"

namespace sarvik {

std::optional<std::uint8_t> AddressRecordBytes(const Message& message) {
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

bool HasWrongByteCount(const Message& message) {
    const std::optional<std::uint8_t> bytes = AddressRecordBytes(message);
    return bytes && *bytes != message.recordBytes;
}

std::optional<AddressBase> BaseSetBy(const Message& message) {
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

}  // namespace sarvik

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// Well-formed Intel HEX text for the tests and benchmarks of every layer.
namespace sarvik::fixtures {

// The record of type at address holding data, as a line without its break, checksum included.
inline std::string HexRecord(std::uint8_t type, std::uint16_t address,
                             std::span<const std::uint8_t> data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line = ":";
    std::uint32_t sum = 0;
    auto put = [&](std::uint32_t byte) {
        line.push_back(kDigits[(byte >> 4) & 0xF]);
        line.push_back(kDigits[byte & 0xF]);
        sum += byte & 0xFF;
    };
    put(std::uint32_t(data.size()));
    put(address >> 8);
    put(address & 0xFF);
    put(type);
    for (const std::uint8_t b : data) put(b);
    put((256 - (sum & 0xFF)) & 0xFF);
    return line;
}

// A well-formed Intel HEX text of dataBytes (a multiple of 16) pseudo-random bytes from linear
// address upper * 65536 on: 16-byte data records, an extended linear address record before every
// 64 KiB and an end-of-file record, each line ended by lineBreak.
inline std::string MakeHexImage(std::size_t dataBytes, std::string_view lineBreak,
                                std::uint16_t upper = 0) {
    std::string text;
    text.reserve(dataBytes / 16 * (43 + lineBreak.size()) + 64);
    auto record = [&](std::uint8_t type, std::uint16_t address,
                      std::span<const std::uint8_t> data) {
        text += HexRecord(type, address, data);
        text.append(lineBreak);
    };
    std::uint32_t seed = 12345;
    std::uint8_t data[16];
    for (std::size_t offset = 0; offset < dataBytes; offset += 16) {
        if (offset % 0x10000 == 0) {
            const std::size_t window = upper + (offset >> 16);
            const std::uint8_t value[2] = {std::uint8_t(window >> 8), std::uint8_t(window)};
            record(0x04, 0, value);
        }
        for (auto& b : data) {
            seed = seed * 1103515245u + 12345u;
            b = std::uint8_t(seed >> 16);
        }
        record(0x00, std::uint16_t(offset), data);
    }
    record(0x01, 0, {});
    return text;
}

// A well-formed text of count 16-byte data records at rising addresses (wrapping after 4096),
// then an end-of-file record, as UTF-16; every line ends with '\n'. With upper, an extended linear
// address record comes before every perWindow records, the first for upper, then upper + 1 and so
// on, and each window's records start again at offset 0.
inline std::u16string ImageText(std::size_t count, std::optional<std::uint16_t> upper = {},
                                std::size_t perWindow = 4096) {
    std::string text;
    std::uint8_t data[16];
    for (std::size_t i = 0; i < count; ++i) {
        if (upper && i % perWindow == 0) {
            const std::uint32_t window = (*upper + i / perWindow) & 0xFFFF;
            const std::uint8_t value[2] = {std::uint8_t(window >> 8), std::uint8_t(window)};
            text += HexRecord(0x04, 0, value) + "\n";
        }
        const auto address = std::uint16_t((upper ? i % perWindow : i) * 16);
        for (std::uint32_t k = 0; k < 16; ++k) data[k] = std::uint8_t(i * 7 + k * 13);
        text += HexRecord(0x00, address, data) + "\n";
    }
    text += HexRecord(0x01, 0, {}) + "\n";
    return std::u16string(text.begin(), text.end());
}

}  // namespace sarvik::fixtures

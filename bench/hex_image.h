#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvik::bench {

// A well-formed Intel HEX text of dataBytes (a multiple of 16) pseudo-random bytes: 16-byte data
// records, an extended linear address record before every 64 KiB and an end-of-file record, each
// line ended by lineBreak.
inline std::string MakeHexImage(std::size_t dataBytes, std::string_view lineBreak) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(dataBytes / 16 * (43 + lineBreak.size()) + 64);
    std::uint32_t seed = 12345;
    auto record = [&](std::uint8_t type, std::uint16_t address, const std::uint8_t* data,
                      std::size_t n) {
        std::uint32_t sum = std::uint32_t(n) + (address >> 8) + (address & 0xFF) + type;
        auto put = [&text](std::uint32_t byte) {
            text.push_back(kDigits[(byte >> 4) & 0xF]);
            text.push_back(kDigits[byte & 0xF]);
        };
        text.push_back(':');
        put(std::uint32_t(n));
        put(address >> 8);
        put(address & 0xFF);
        put(type);
        for (std::size_t i = 0; i < n; ++i) {
            put(data[i]);
            sum += data[i];
        }
        put((256 - (sum & 0xFF)) & 0xFF);
        text.append(lineBreak);
    };
    std::uint8_t data[16];
    for (std::size_t offset = 0; offset < dataBytes; offset += 16) {
        if (offset % 0x10000 == 0) {
            const std::uint8_t upper[2] = {std::uint8_t(offset >> 24), std::uint8_t(offset >> 16)};
            record(0x04, 0, upper, 2);
        }
        for (auto& b : data) {
            seed = seed * 1103515245u + 12345u;
            b = std::uint8_t(seed >> 16);
        }
        record(0x00, std::uint16_t(offset), data, 16);
    }
    record(0x01, 0, nullptr, 0);
    return text;
}

}  // namespace sarvik::bench

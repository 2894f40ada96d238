#include "windows1251.h"

#include <array>

namespace sarvik {

const char16_t* Windows1251Table() {
    // Fixed rather than asked of QStringDecoder("windows-1251") at run time: opening the ICU
    // converter costs several milliseconds per start of sarvik-check. The unit tests check every
    // entry against that decoder; 0x98, unassigned, maps to U+0098 there as here.
    static constexpr std::array<char16_t, 64> kHigh = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
        0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    };
    static constexpr std::array<char16_t, 256> kTable = [] {
        std::array<char16_t, 256> t{};
        for (int b = 0; b < 0x80; ++b) t[std::size_t(b)] = char16_t(b);
        for (int b = 0x80; b < 0xC0; ++b) t[std::size_t(b)] = kHigh[std::size_t(b - 0x80)];
        for (int b = 0xC0; b < 0x100; ++b) t[std::size_t(b)] = char16_t(0x0410 + (b - 0xC0));
        return t;
    }();
    return kTable.data();
}

const std::uint8_t* Windows1251Bytes() {
    static const std::array<std::uint8_t, 65536> kBytes = [] {
        std::array<std::uint8_t, 65536> bytes{};
        const char16_t* const decoded = Windows1251Table();
        for (int b = 1; b < 256; ++b) bytes[decoded[b]] = std::uint8_t(b);
        return bytes;
    }();
    return kBytes.data();
}

}  // namespace sarvik

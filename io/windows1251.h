#pragma once

#include <cstdint>

namespace sarvik {

// The character each Windows-1251 byte value decodes to, as QStringDecoder("windows-1251") gives
// it; one-to-one over all 256 values.
const char16_t* Windows1251Table();

// The Windows-1251 byte of each UTF-16 unit, 0 for a unit that has none and for NUL: the exact
// inverse of Windows1251Table(), so that every text decoded from bytes encodes back to them.
const std::uint8_t* Windows1251Bytes();

}  // namespace sarvik

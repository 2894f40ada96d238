#pragma once

namespace sarvik {

// The character each Windows-1251 byte value decodes to, as QStringDecoder("windows-1251") gives
// it; one-to-one over all 256 values.
const char16_t* Windows1251Table();

}  // namespace sarvik

#pragma once

// The decoder takes bytes already known to hold no NUL (a NUL is refused with NulRefusal) and
// decodes them with the Windows-1251 table; both come with it.
#include "nul_refusal.h"
#include "windows1251.h"

#include <cstddef>

namespace sarvik {

// Decodes Windows-1251 bytes piece by piece into UTF-16 text whose only line break is '\n', so
// that a CR ending one piece and an LF starting the next make one break.
class TextDecoder {
public:
    // Decodes size bytes into out, which must hold at least size units, and returns the number of
    // units written; the bytes hold no NUL.
    std::size_t Decode(const char* bytes, std::size_t size, char16_t* out);

private:
    bool m_afterCr = false;
};

}  // namespace sarvik

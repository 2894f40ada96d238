#pragma once

#include "fill_pattern.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sarvik {

// What the bytes around a text's first NUL byte suggest the text is.
enum class NulCause : std::uint8_t {
    Unknown,
    Utf16,    // a UTF-16 byte-order mark at the start, or NUL at every other byte from the NUL on
    Padding,  // nothing but NUL from the first one on, after some text: a transfer cut short
};

// Where a text's first NUL byte is, and what it suggests.
struct NulPlace {
    std::uint64_t offset = 0;     // from the text's start, counted from 0
    std::uint64_t line = 1;       // its line, from 1; lines end at CR LF, a lone CR or a lone LF
    std::uint64_t character = 1;  // its character within the line, from 1
    NulCause cause = NulCause::Unknown;
    std::uint64_t lastLine = 0;  // for Padding: the last line holding text before the NULs
};

// How many bytes from the first NUL on are looked at to tell its cause.
inline constexpr std::size_t kNulSampleBytes = 4096;

// Follows the lines of a text handed over in pieces, in order, up to its first NUL byte.
class NulLocator {
public:
    // Takes the next bytes of the text, none of them NUL.
    void Pass(std::string_view bytes);

    // Takes up the text at offset as if its bytes before it had been passed, when they hold
    // linesEnded line breaks, the last line starts at lineStart and afterCr tells whether the last
    // of them is a CR: a reader whose caller counts the lines need not pass every byte.
    void Resume(std::uint64_t offset, std::uint64_t linesEnded, std::uint64_t lineStart,
                bool afterCr);

    // How many bytes have been passed.
    std::uint64_t Passed() const { return m_offset; }

    // The place of a NUL right after the bytes passed so far: head holds the text's first two
    // bytes (fewer for a shorter text), sample the bytes from the NUL on (up to kNulSampleBytes),
    // and atEnd says whether the sample reaches the end of the text.
    NulPlace Place(std::string_view head, std::string_view sample, bool atEnd) const;

private:
    std::uint64_t m_offset = 0;     // bytes passed
    std::uint64_t m_breaks = 0;     // line breaks among them
    std::uint64_t m_lineStart = 0;  // the offset at which the last line starts
    bool m_afterCr = false;         // the last byte passed is a CR
};

// The place of the first NUL byte, at offset nul, of a text held whole.
NulPlace PlaceNul(std::string_view text, std::size_t nul);

// The words of a NUL refusal in one language, as patterns for FillPattern.
struct NulWording {
    const char* file;           // the file's name, the line and the character
    const char* standardInput;  // the line and the character
    const char* utf16;          // what a UTF-16 text is told
    const char* padding;        // the last line before the NULs
};

// The window's words, in Russian.
const NulWording& RussianNulWording();

// The refusal of a text holding a NUL byte, without its full stop: names the file (standard input
// when name is null), the line and character of the first NUL and what it suggests. The wording
// passes through own when it is given; the name and the numbers do not.
std::string NulRefusal(const NulWording& wording, const std::string* name, const NulPlace& place,
                       const OwnTextConverter& own = nullptr);

}  // namespace sarvik

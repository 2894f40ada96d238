#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The character rules every part reads a text by: where a line ends, which characters are the
// blanks a line may end with, and which are hexadecimal digits. Each rule lives here only.
namespace sarvik::text {

// Line breaks come in three sets, one for each form a text takes:
// - a file's bytes: CR LF, a lone CR and a lone LF each end a line (IsFileBreak; CR LF counts
// once);
// - a decoded line list (what the checker and the readers hand on): '\n' alone (kListBreak);
// - the editor's text: where its document starts a new block, '\n', '\r', U+2029 (Qt's paragraph
//   separator in a selection) and the frame marks U+FDD0 and U+FDD1 (IsDocumentBreak), and
//   besides them U+2028, the line separator the editor turns into '\n' as text comes in
//   (IsEditorBreak); CR LF counts once.
inline constexpr char16_t kListBreak = u'\n';
inline constexpr char16_t kParagraphSeparator = u'\u2029';
inline constexpr char16_t kLineSeparator = u'\u2028';
inline constexpr char16_t kFrameStart = u'\uFDD0';
inline constexpr char16_t kFrameEnd = u'\uFDD1';

// Whether the byte c ends a line in a file (a CR directly before an LF ends the same line).
constexpr bool IsFileBreak(unsigned char c) { return c == '\n' || c == '\r'; }

// The offset just past the last file line break in bytes, or 0 when they hold none.
constexpr std::size_t AfterLastFileBreak(std::string_view bytes) {
    std::size_t size = bytes.size();
    while (size > 0 && !IsFileBreak(static_cast<unsigned char>(bytes[size - 1]))) --size;
    return size;
}

// Whether the editor's document starts a new block after c (a CR directly before an LF ends the
// same block).
constexpr bool IsDocumentBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == kParagraphSeparator || c == kFrameStart ||
           c == kFrameEnd;
}

// Whether c ends a line in the editor's text (a CR directly before an LF ends the same line).
constexpr bool IsEditorBreak(char16_t c) { return IsDocumentBreak(c) || c == kLineSeparator; }

// Whether c is a blank: a character at or below the space, the same in bytes and decoded text.
template <typename Char>
constexpr bool IsBlank(Char c) {
    return std::uint32_t(c) <= 32;
}

// The length of the n characters at line without the blanks they end with.
template <typename Char>
constexpr std::size_t TrimmedLength(const Char* line, std::size_t n) {
    while (n > 0 && IsBlank(line[n - 1])) --n;
    return n;
}

// Hex digit values for the ASCII range; -1 marks every other character.
inline constexpr std::array<std::int8_t, 128> kHexValue = [] {
    std::array<std::int8_t, 128> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c) t[c] = std::int8_t(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) t[c] = std::int8_t(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) t[c] = std::int8_t(c - 'a' + 10);
    return t;
}();

// Whether c is one of 0-9, A-F, a-f.
template <typename Char>
constexpr bool IsHexDigit(Char c) {
    return std::uint32_t(c) < 128 && kHexValue[std::uint32_t(c)] >= 0;
}

// The value of the hexadecimal digit c, which must be one.
template <typename Char>
constexpr std::uint32_t HexDigitValue(Char c) {
    return std::uint32_t(kHexValue[std::uint32_t(c)]);
}

}  // namespace sarvik::text

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The character rules every part reads a text by: where a line ends (NextLine), which characters
// are the blanks a line may end with, and which are hexadecimal digits. Each rule lives here only.
namespace sarvik::text {

// Line breaks come in three sets, one for each form a text takes:
// - a file's bytes: CR LF, a lone CR and a lone LF each end a line (IsFileBreak; CR LF counts
//   once);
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

// Whether the character c ends a line in a file (a CR directly before an LF ends the same line).
template <typename Char>
constexpr bool IsFileBreak(Char c) {
    return c == Char('\n') || c == Char('\r');
}

// The offset just past the last file line break in bytes, or 0 when they hold none.
constexpr std::size_t AfterLastFileBreak(std::string_view bytes) {
    std::size_t size = bytes.size();
    while (size > 0 && !IsFileBreak(bytes[size - 1])) --size;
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

// The break sets as types, so that a scan is compiled for its own set: FileBreaks for a file's
// bytes, ListBreaks for a decoded line list, DocumentBreaks and EditorBreaks for the editor.
struct FileBreaks {
    template <typename Char>
    static constexpr bool Is(Char c) {
        return IsFileBreak(c);
    }
};
struct ListBreaks {
    template <typename Char>
    static constexpr bool Is(Char c) {
        return c == Char(kListBreak);
    }
};
struct DocumentBreaks {
    template <typename Char>
    static constexpr bool Is(Char c) {
        return IsDocumentBreak(char16_t(c));
    }
};
struct EditorBreaks {
    template <typename Char>
    static constexpr bool Is(Char c) {
        return IsEditorBreak(char16_t(c));
    }
};
inline constexpr FileBreaks kFileBreaks{};
inline constexpr ListBreaks kListBreaks{};
inline constexpr DocumentBreaks kDocumentBreaks{};
inline constexpr EditorBreaks kEditorBreaks{};

// Where a line's characters end and where the line after it starts, as offsets into its text.
struct LineEnd {
    std::size_t end;   // the offset of the line's break, or the text's size when none follows
    std::size_t next;  // the offset just past that break, or the text's size when none follows
};

// Just past the break of set at at, or end when at is end: a CR directly followed by an LF is one
// break of both. This is the one place that joins CR LF.
template <typename Char, typename BreakSet>
constexpr const Char* AfterBreak(const Char* at, const Char* end, BreakSet) {
    if (at == end) return end;
    if constexpr (BreakSet::Is(Char('\r')))
        if (*at == Char('\r') && at + 1 < end && at[1] == Char('\n')) return at + 2;
    return at + 1;
}

// The offset just past the break of set at offset at of the size characters at text, as above.
template <typename Char, typename BreakSet>
constexpr std::size_t AfterBreak(const Char* text, std::size_t size, std::size_t at, BreakSet set) {
    return std::size_t(AfterBreak(text + at, text + size, set) - text);
}

// The end of the line that goes on at offset at (no break of set lies between the line's start
// and at) in the size characters at text: its first break of set at or after at.
template <typename Char, typename BreakSet>
constexpr LineEnd NextLine(const Char* text, std::size_t size, std::size_t at, BreakSet set) {
    while (at < size && !BreakSet::Is(text[at])) ++at;
    return {at, AfterBreak(text, size, at, set)};
}

template <typename Char, typename BreakSet>
constexpr LineEnd NextLine(std::basic_string_view<Char> text, std::size_t at, BreakSet set) {
    return NextLine(text.data(), text.size(), at, set);
}

// Text read in pieces: whether a piece that follows one ending in a CR (afterCr) starts with the
// LF that completes that CR's break, and so is no break of its own.
template <typename Char>
constexpr bool CompletesCrLf(bool afterCr, std::basic_string_view<Char> piece) {
    return afterCr && !piece.empty() && piece.front() == Char('\n');
}

// Whether a piece ends in a CR, whose LF may start the next piece.
template <typename Char>
constexpr bool EndsInCr(std::basic_string_view<Char> piece) {
    return !piece.empty() && piece.back() == Char('\r');
}

// The number of line breaks of set in text, CR LF counting once.
template <typename Char, typename BreakSet>
constexpr std::size_t BreakCount(std::basic_string_view<Char> text, BreakSet set) {
    std::size_t breaks = 0;
    for (LineEnd line = NextLine(text, 0, set); line.end < text.size();
         line = NextLine(text, line.next, set))
        ++breaks;
    return breaks;
}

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

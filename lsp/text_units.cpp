#include "text_units.h"

#include "text_rules.h"

#include <algorithm>
#include <cstdint>

namespace sarvik::lsp {

namespace {

// The UTF-8 bytes of the UTF-16 unit at i of line, a surrogate pair counting 4 on its first unit
// and 0 on its second.
std::size_t Utf8Bytes(LineText line, std::size_t i) {
    const char16_t c = line[i];
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < line.Size() && line[i + 1] >= 0xDC00 &&
        line[i + 1] <= 0xDFFF)
        return 4;
    if (c >= 0xDC00 && c <= 0xDFFF && i > 0 && line[i - 1] >= 0xD800 && line[i - 1] <= 0xDBFF)
        return 0;
    return 3;
}

}  // namespace

std::size_t ContentSize(LineText line) {
    // A document's line holds no break but the one it ends with, so its first break ends it.
    return Visit(line, [](auto text) { return text::NextLine(text, 0, text::kFileBreaks).end; });
}

LineText Content(LineText line) {
    const std::size_t n = ContentSize(line);
    if (line.IsNarrow()) return LineText::Narrow(line.Bytes().substr(0, n));
    return line.Wide().substr(0, n);
}

std::size_t TrimmedSize(LineText line) {
    std::size_t n = line.Size();
    while (n > 0 && text::IsBlank(line[n - 1])) --n;
    return n;
}

std::size_t ColumnOf(LineText line, std::size_t units, Encoding encoding) {
    units = std::min(units, line.Size());
    if (encoding == Encoding::Utf16) return units;
    std::size_t column = 0;
    for (std::size_t i = 0; i < units; ++i) column += Utf8Bytes(line, i);
    return column;
}

std::size_t UnitsAt(LineText line, std::size_t column, Encoding encoding) {
    const std::size_t size = ContentSize(line);
    if (encoding == Encoding::Utf16) return std::min(column, size);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t b = Utf8Bytes(line, i);
        if (b == 0) continue;
        if (bytes + b > column) return i;
        bytes += b;
    }
    return size;
}

void AppendUtf16(std::string_view utf8, std::u16string& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char b = s[i];
        if (b < 0x80) {
            out.push_back(char16_t(b));
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t c = 0;
        char32_t least = 0;
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2, c = b & 0x1F, least = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, c = b & 0x0F, least = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, c = b & 0x07, least = 0x10000;
        }
        bool good = length > 0 && i + length <= n;
        for (std::size_t k = 1; good && k < length; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) good = false;
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        if (good && (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) good = false;
        if (!good) {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(char16_t(0xD800 + (c >> 10)));
            out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(char16_t(c));
        }
        i += length;
    }
}

bool IsAscii(std::string_view text) {
    std::uint8_t any = 0;
    for (const char c : text) any |= static_cast<std::uint8_t>(c);
    return any < 0x80;
}

}  // namespace sarvik::lsp

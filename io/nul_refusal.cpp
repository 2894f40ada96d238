#include "nul_refusal.h"

#include "hex_kernels.h"
#include "text_rules.h"

#include <algorithm>

namespace sarvik {

namespace {

// ASCII text saved as UTF-16, from its first NUL on: NUL, a character, NUL, a character...
bool NulAtEveryOtherByte(std::string_view sample) {
    // Within the first characters, which in a HEX file are ASCII, and over enough of them that a
    // few stray NULs do not pass for UTF-16.
    const std::size_t size = std::min<std::size_t>(sample.size(), 64);
    if (size < 8) return false;
    for (std::size_t i = 0; i < size; ++i)
        if ((sample[i] == '\0') != (i % 2 == 0)) return false;
    return true;
}

bool HasUtf16Mark(std::string_view head) {
    if (head.size() < 2) return false;
    const auto first = static_cast<unsigned char>(head[0]);
    const auto second = static_cast<unsigned char>(head[1]);
    return (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF);
}

}  // namespace

void NulLocator::Pass(std::string_view bytes) {
    if (bytes.empty()) return;
    // Every break ends a line but the LF that completes a CR LF.
    const std::size_t at = text::CompletesCrLf(m_afterCr, bytes) ? 1 : 0;
    // Counted a vector at a time: every byte of a pipe passes here, and a byte loop cost more
    // than checking the records.
    m_breaks += kernels::FileBreakCount(bytes.substr(at));
    if (const std::size_t last = text::AfterLastFileBreak(bytes); last > 0)
        m_lineStart = m_offset + last;
    m_offset += bytes.size();
    m_afterCr = text::EndsInCr(bytes);
}

void NulLocator::Resume(std::uint64_t offset, std::uint64_t linesEnded, std::uint64_t lineStart,
                        bool afterCr) {
    m_offset = offset;
    m_breaks = linesEnded;
    m_lineStart = lineStart;
    m_afterCr = afterCr;
}

NulPlace NulLocator::Place(std::string_view head, std::string_view sample, bool atEnd) const {
    NulPlace place;
    place.offset = m_offset;
    place.line = m_breaks + 1;
    place.character = m_offset - m_lineStart + 1;
    if (HasUtf16Mark(head) || NulAtEveryOtherByte(sample)) {
        place.cause = NulCause::Utf16;
        return place;
    }
    // A line cut in its middle still holds text; one cut at its break holds none.
    place.lastLine = place.character > 1 ? place.line : place.line - 1;
    const bool onlyNul = sample.find_first_not_of('\0') == std::string_view::npos;
    if (onlyNul && place.lastLine > 0 && (atEnd || sample.size() >= kNulSampleBytes))
        place.cause = NulCause::Padding;
    return place;
}

NulPlace PlaceNul(std::string_view text, std::size_t nul) {
    NulLocator locator;
    locator.Pass(text.substr(0, nul));
    const std::string_view sample = text.substr(nul, kNulSampleBytes);
    return locator.Place(text.substr(0, 2), sample, nul + sample.size() == text.size());
}

const NulWording& RussianNulWording() {
    static const NulWording wording{
        "Файл %s содержит нулевой байт в строке %s, символ %s",
        "Стандартный ввод содержит нулевой байт в строке %s, символ %s",
        "файл в кодировке UTF-16; сохраните его как текст ASCII или Windows-1251",
        "после строки %s файл заполнен нулевыми байтами: похоже, передача оборвалась",
    };
    return wording;
}

std::string NulRefusal(const NulWording& wording, const std::string* name, const NulPlace& place,
                       const OwnTextConverter& own) {
    const std::string line = std::to_string(place.line);
    const std::string character = std::to_string(place.character);
    std::string text = name ? FillPattern(wording.file, {*name, line, character}, own)
                            : FillPattern(wording.standardInput, {line, character}, own);
    if (place.cause == NulCause::Utf16)
        text += FillPattern(": ", {}, own) + FillPattern(wording.utf16, {}, own);
    if (place.cause == NulCause::Padding)
        text += FillPattern(": ", {}, own) +
                FillPattern(wording.padding, {std::to_string(place.lastLine)}, own);
    return text;
}

}  // namespace sarvik

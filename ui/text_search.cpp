#include "text_search.h"

#include <QChar>

#include <string>

namespace sarvik {

namespace {

char16_t Fold(char16_t c) {
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
    return QChar(c).toCaseFolded().unicode();
}

// The starts of pattern in line, each visited in order until visit returns false.
template <typename Visit>
void Matches(LineText line, const std::u16string& pattern, Visit visit) {
    const std::size_t n = pattern.size();
    if (line.Size() < n) return;
    for (std::size_t at = 0; at + n <= line.Size(); ++at) {
        if (Fold(line[at]) != pattern[0]) continue;
        std::size_t k = 1;
        while (k < n && Fold(line[at + k]) == pattern[k]) ++k;
        if (k == n && !visit(at)) return;
    }
}

}  // namespace

std::optional<TextMatch> FindText(const LineStore& lines, std::u16string_view pattern,
                                  std::size_t line, std::size_t column, bool forward) {
    const std::size_t count = lines.Count();
    if (pattern.empty() || count == 0 ||
        pattern.find_first_of(u"\r\n\u2028\u2029") != std::u16string_view::npos)
        return std::nullopt;
    std::u16string folded(pattern);
    for (char16_t& c : folded) c = Fold(c);
    if (line >= count) {
        line = count - 1;
        column = lines.Line(line).Size();
    }
    const std::size_t n = folded.size();
    // Every line once, then the start line again for the part of it the first look skipped.
    for (std::size_t step = 0; step <= count; ++step) {
        const std::size_t at =
            forward ? (line + step) % count : (line + count - step % count) % count;
        const bool first = step == 0;
        const bool last = step == count;
        std::optional<std::size_t> found;
        Matches(lines.Line(at), folded, [&](std::size_t begin) {
            if (forward) {
                if (first && begin < column) return true;
                if (last && begin >= column) return false;
                found = begin;
                return false;
            }
            if (first && begin + n > column) return false;
            if (last && begin + n <= column) return true;
            found = begin;
            return true;
        });
        if (found) return TextMatch{at, *found, *found + n};
    }
    return std::nullopt;
}

}  // namespace sarvik

#include "document.h"

#include "hex_kernels.h"
#include "text_rules.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace sarvik::lsp {

namespace {

// The lines of a text, each with its break: ASCII lines as narrow views into it, others decoded,
// as bytes when every character is below U+0100. Past the last line, empty lines.
class Utf8Lines : public LineSource {
public:
    explicit Utf8Lines(std::string_view text) : m_text(text) {}

    LineText Next() override {
        const std::string_view rest = m_text.substr(std::min(m_at, m_text.size()));
        // The first break, found a block at a time: the first LF, or a CR before it.
        const char* lf = static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size()));
        std::size_t at = lf ? std::size_t(lf - rest.data()) : rest.size();
        if (const void* cr = std::memchr(rest.data(), '\r', at))
            at = std::size_t(static_cast<const char*>(cr) - rest.data());
        const std::size_t next = text::AfterBreak(rest.data(), rest.size(), at, text::kFileBreaks);
        const std::string_view line = rest.substr(0, next);
        m_at += next;
        if (IsAscii(line)) return LineText::Narrow(line);
        m_wide.clear();
        AppendUtf16(line, m_wide);
        if (std::any_of(m_wide.begin(), m_wide.end(), [](char16_t c) { return c > 0xFF; }))
            return std::u16string_view(m_wide);
        m_bytes.assign(m_wide.begin(), m_wide.end());
        return LineText::Narrow(m_bytes);
    }

    // The next ASCII lines as one span of the text, found sixteen bytes at a time; a line that is
    // not ASCII comes alone, decoded by Next.
    LineSpan NextSpan(std::size_t most) override {
        // Enough lines for a block of the store at a time, few enough to stay in the cache.
        constexpr std::size_t kSpanLines = 4096;
        m_ends.clear();
        if (kernels::AsciiLineEnds(m_text, m_at, std::min(most, kSpanLines), m_ends) == 0)
            return LineSource::NextSpan(most);
        const std::size_t start = m_at;
        m_at = m_ends.back();
        return LineSpan{LineText::Narrow(m_text), m_ends.data(), start, m_ends.size()};
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    std::u16string m_wide;
    std::string m_bytes;
    std::vector<std::size_t> m_ends;
};

// The lines of a UTF-16 text, each with its break.
class Utf16Lines : public LineSource {
public:
    explicit Utf16Lines(std::u16string_view text) : m_text(text) {}

    LineText Next() override {
        const std::u16string_view rest = m_text.substr(std::min(m_at, m_text.size()));
        const std::size_t next = text::NextLine(rest, 0, text::kFileBreaks).next;
        m_at += next;
        return rest.substr(0, next);
    }

private:
    std::u16string_view m_text;
    std::size_t m_at = 0;
};

// How many lines the protocol counts in text: one more than its breaks.
std::size_t CountLines(std::string_view text) { return kernels::FileBreakCount(text) + 1; }

std::size_t CountLines(std::u16string_view text) {
    const std::size_t lf = std::size_t(std::count(text.begin(), text.end(), u'\n'));
    if (std::find(text.begin(), text.end(), u'\r') == text.end()) return lf + 1;
    std::size_t lines = 1;
    for (text::LineEnd line = text::NextLine(text, 0, text::kFileBreaks); line.end < text.size();
         line = text::NextLine(text, line.next, text::kFileBreaks))
        ++lines;
    return lines;
}

bool EndsWithLoneCr(LineText line) {
    return Visit(line, [](auto text) { return text::EndsInCr(text); });
}

}  // namespace

Document::Document(std::string_view text, std::int64_t version,
                   std::shared_ptr<const std::string> kept)
    : version(version), m_check(m_map) {
    Reset(text, std::move(kept));
}

void Document::Reset(std::string_view text, std::shared_ptr<const std::string> kept) {
    const std::size_t lines = CountLines(text);
    Utf8Lines source(text);
    m_store.Reset(lines, source, std::move(kept));
    m_tracker.Start(lines, LastEmpty());
    LineStore::Reader reader(m_store, 0);
    m_check.Reset(m_tracker.Lines(), reader);
    dirty = true;
}

bool Document::Replace(Position start, Position end, std::string_view text, Encoding encoding) {
    const std::size_t count = LineCount();
    bool inside = true;
    // A position as the line and the units before it.
    auto place = [&](Position p) {
        if (p.line >= count) {
            // The place just after the last line, where some clients end a whole-text range.
            if (p.line > count || p.character > 0) inside = false;
            return std::pair(count - 1, ContentSize(Line(count - 1)));
        }
        const LineText line = Line(p.line);
        return std::pair(p.line, UnitsAt(line, p.character, encoding));
    };
    auto from = place(start);
    auto to = place(end);
    if (to < from) std::swap(from, to);
    std::u16string composed;
    const LineText first = Line(from.first);
    if (from.first > 0 && EndsWithLoneCr(Line(from.first - 1))) {
        // An LF coming to stand after a lone CR joins it as one break: that line is replaced too.
        Line(from.first - 1).AppendTo(composed);
        --from.first;
    }
    for (std::size_t i = 0; i < from.second; ++i) composed.push_back(first[i]);
    AppendUtf16(text, composed);
    const LineText last = Line(to.first);
    for (std::size_t i = to.second; i < last.Size(); ++i) composed.push_back(last[i]);
    ReplaceLines(from.first, to.first + 1 - from.first, composed, to.first + 1 == count);
    dirty = true;
    return inside;
}

void Document::ReplaceLines(std::size_t first, std::size_t removed, std::u16string_view text,
                            bool last) {
    std::size_t added = CountLines(text);
    // Lines that do not reach the end end with their break, after which nothing of them is left.
    if (!last) --added;
    Utf16Lines source(text);
    m_store.Replace(first, removed, added, source);
    m_tracker.Changed(first, removed, added, LastEmpty());
    Recheck();
}

void Document::Recheck() {
    const LineEdit edit = m_tracker.Take();
    LineStore::Reader reader(m_store, edit.first);
    m_check.Replace(edit, reader);
}

std::string Document::Text() const {
    std::string out;
    std::u16string wide;
    for (std::size_t i = 0; i < LineCount(); ++i) {
        const LineText line = Line(i);
        // A narrow line's bytes are characters below U+0100: ASCII is its own UTF-8.
        if (line.IsNarrow() && IsAscii(line.Bytes())) {
            out.append(line.Bytes());
            continue;
        }
        wide.clear();
        line.AppendTo(wide);
        AppendUtf8(wide, out);
    }
    return out;
}

std::string Document::Audit() const {
    if (std::string broken = m_store.Audit(); !broken.empty()) return "line store: " + broken;
    if (std::string broken = m_check.Audit(); !broken.empty()) return "check: " + broken;
    if (m_check.LineCount() != LineCount() - (LastEmpty() ? 1 : 0))
        return "the check holds " + std::to_string(m_check.LineCount()) + " lines of " +
               std::to_string(LineCount());
    for (std::size_t i = 0; i + 1 < LineCount(); ++i) {
        const LineText line = Line(i);
        if (line.Size() == 0 || !text::IsFileBreak(line[line.Size() - 1]))
            return "line " + std::to_string(i) + " does not end with a break";
        const bool afterCr = EndsWithLoneCr(line);
        if (Visit(Line(i + 1), [afterCr](auto next) { return text::CompletesCrLf(afterCr, next); }))
            return "a CR LF is split after line " + std::to_string(i);
    }
    return {};
}

}  // namespace sarvik::lsp

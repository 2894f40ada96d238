// Open's way into the editor: a file's lines taken from its bytes without a decoded copy.

#include "memo.h"

#include "line_length.h"
#include "text_decoder.h"

#include <algorithm>
#include <cstring>

namespace sarvik {

// Each \n, \r or \r\n ends a line, and m_ends gets each line's end offset into the compacted
// bytes. For example, "a\r\nbc\nd" becomes "abcd" with ends 1, 3 and 4. Empty bytes give one empty
// line, and a final break gives an empty last line.
FileText::FileText(std::string bytes) {
    // The breaks are taken out in place, each line's bytes moved down after the one before.
    char* data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t at = 0, kept = 0;
    while (true) {
        const char* found =
            std::find_if(data + at, data + size, [](char c) { return c == '\n' || c == '\r'; });
        const std::size_t end = std::size_t(found - data), length = end - at;
        if (kept != at) std::memmove(data + kept, data + at, length);
        kept += length;
        m_ends.push_back(kept);
        m_size += qsizetype(length);
        // m_overlong records the number, counted from one, of the first line longer than
        // kMaxLineLength; later ones leave it as it is.
        if (!m_overlong && qsizetype(length) > kMaxLineLength)
            m_overlong = qsizetype(m_ends.size());
        if (end == size) break;
        m_size += 2;
        at = end + 1;
        if (data[end] == '\r' && at < size && data[at] == '\n') ++at;
    }
    bytes.resize(kept);
    // The bytes are shared so that Load can hand them to Reload together with narrow line views
    // that point into them.
    m_bytes = std::make_shared<std::string>(std::move(bytes));
}

namespace {

// The lines of a file's text in order: bytes as they lie when all are ASCII, else decoded.
class FileTextLines : public LineSource {
public:
    FileTextLines(std::string_view bytes, const std::vector<std::size_t>& ends)
        : m_bytes(bytes), m_ends(ends) {}

    LineText Next() override {
        if (m_line >= m_ends.size()) return {};
        const std::size_t begin = m_line == 0 ? 0 : m_ends[m_line - 1];
        const std::string_view line = m_bytes.substr(begin, m_ends[m_line] - begin);
        ++m_line;
        // A line with every high bit clear is handed out as a view of the bytes, with no copy.
        // Otherwise it is decoded into m_wide, which the next call reuses, so the returned view
        // lasts only until then.
        if (std::all_of(line.begin(), line.end(), [](char c) { return (c & 0x80) == 0; }))
            return LineText::Narrow(line);
        m_wide.resize(line.size());
        // There is room for one unit per byte, then the buffer is cut to the count Decode reports.
        m_wide.resize(m_decoder.Decode(line.data(), line.size(), m_wide.data()));
        return std::u16string_view(m_wide);
    }

private:
    std::string_view m_bytes;
    const std::vector<std::size_t>& m_ends;
    std::size_t m_line = 0;
    TextDecoder m_decoder;
    std::u16string m_wide;
};

bool SameLine(const LineText& a, const LineText& b) {
    // Sizes are compared first; two narrow lines compare their bytes, and mixed ones compare unit
    // by unit.
    if (a.Size() != b.Size()) return false;
    if (a.IsNarrow() && b.IsNarrow()) return a.Bytes() == b.Bytes();
    for (std::size_t i = 0; i < a.Size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

bool Memo::Holds(const FileText& text) const {
    // A different line count answers at once. Otherwise the lines are compared in order until the
    // first difference.
    if (text.m_ends.size() != m_lines.Count()) return false;
    FileTextLines lines(*text.m_bytes, text.m_ends);
    LineStore::Reader held(m_lines, 0);
    for (std::size_t k = 0; k < m_lines.Count(); ++k)
        if (!SameLine(lines.Next(), held.Next())) return false;
    return true;
}

void Memo::Load(FileText text) {
    const std::shared_ptr<const std::string> bytes = std::move(text.m_bytes);
    FileTextLines lines(*bytes, text.m_ends);
    Reload(text.m_ends.size(), lines, bytes);
}

}  // namespace sarvik

#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace sarvik {

// The characters U+0000 to U+00FF by their values: a narrow line's bytes read as text.
inline constexpr std::array<char16_t, 256> kLatin1 = [] {
    std::array<char16_t, 256> t{};
    for (std::size_t b = 0; b < t.size(); ++b) t[b] = char16_t(b);
    return t;
}();

// One line's characters: UTF-16 units, or, narrow, bytes each standing for the character of its
// value (U+0000 to U+00FF), which take half the memory. A view: valid while what it views lives.
class LineText {
public:
    LineText() = default;
    // The line of the UTF-16 units wide.
    LineText(std::u16string_view wide) : m_wide(wide.data()), m_size(wide.size()) {}
    // The narrow line of bytes.
    static LineText Narrow(std::string_view bytes) {
        LineText line;
        line.m_narrow = bytes.data();
        line.m_size = bytes.size();
        return line;
    }

    bool IsNarrow() const { return m_narrow != nullptr; }
    // The units of a line that is not narrow.
    std::u16string_view Wide() const { return {m_wide, m_size}; }
    // The bytes of a narrow line.
    std::string_view Bytes() const { return {m_narrow, m_size}; }
    std::size_t Size() const { return m_size; }
    char16_t operator[](std::size_t i) const {
        return m_narrow ? kLatin1[static_cast<unsigned char>(m_narrow[i])] : m_wide[i];
    }

    // Appends the characters to out as UTF-16 units.
    void AppendTo(std::u16string& out) const {
        if (!m_narrow) {
            out.append(m_wide, m_size);
            return;
        }
        const std::size_t at = out.size();
        out.resize(at + m_size);
        for (std::size_t i = 0; i < m_size; ++i)
            out[at + i] = char16_t(static_cast<unsigned char>(m_narrow[i]));
    }

    // Whether the line holds exactly the characters of text.
    bool operator==(std::u16string_view text) const {
        if (!m_narrow) return Wide() == text;
        if (text.size() != m_size) return false;
        for (std::size_t i = 0; i < m_size; ++i)
            if (text[i] != char16_t(static_cast<unsigned char>(m_narrow[i]))) return false;
        return true;
    }

private:
    const char16_t* m_wide = u"";
    const char* m_narrow = nullptr;
    std::size_t m_size = 0;
};

// Lines that lie one after another in one text, without their breaks: line k of the count lines
// ends at ends[k] in text and starts where line k - 1 ends, line 0 at start. A view.
struct LineSpan {
    LineText text;
    const std::size_t* ends = nullptr;
    std::size_t start = 0;
    std::size_t count = 0;
};

// Gives lines in order, one at a time or as many as lie together.
class LineSource {
public:
    virtual ~LineSource() = default;

    // The next line without its line break; the view stays valid until the next call.
    virtual LineText Next() = 0;

    // The next lines, at least one and at most most (most at least 1), as a span valid until the
    // next call; this one gives one line at a time.
    virtual LineSpan NextSpan([[maybe_unused]] std::size_t most) {
        const LineText line = Next();
        m_spanEnd = line.Size();
        return LineSpan{line, &m_spanEnd, 0, 1};
    }

private:
    std::size_t m_spanEnd = 0;
};

}  // namespace sarvik

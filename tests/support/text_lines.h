#pragma once

#include "line_source.h"

#include <cstddef>
#include <string_view>

namespace sarvik::fixtures {

// Reads the lines of a text from a given line on: lines are separated by '\n'.
class TextLines : public LineSource {
public:
    explicit TextLines(std::u16string_view text, std::size_t firstLine = 0) : m_text(text) {
        for (std::size_t i = 0; i < firstLine; ++i) m_at = m_text.find(u'\n', m_at) + 1;
    }

    LineText Next() override {
        std::size_t end = m_text.find(u'\n', m_at);
        if (end == std::u16string_view::npos) end = m_text.size();
        const std::u16string_view line = m_text.substr(m_at, end - m_at);
        m_at = end + 1;
        return line;
    }

private:
    std::u16string_view m_text;
    std::size_t m_at = 0;
};

}  // namespace sarvik::fixtures

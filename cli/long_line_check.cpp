#include "long_line_check.h"

#include "text_rules.h"

namespace sarvik {

namespace {

// Longer than any well-formed record (2 * 255 + 11 characters), so a longer line without faulty
// characters can only be too long.
constexpr std::size_t kHeadBytes = 1024;

}  // namespace

LongLineCheck::LongLineCheck(RecordChecker& checker, MessageList& messages, const char16_t* table,
                             std::function<void()> takeMessages, std::size_t batch)
    : m_checker(checker),
      m_messages(messages),
      m_table(table),
      m_takeMessages(std::move(takeMessages)),
      m_batch(batch ? batch : 1) {}

void LongLineCheck::Start() {
    if (m_started) return;
    m_started = true;
    // A stand-in line counts the line and gives the notice of a line after the end-of-file
    // record exactly as the checker would; its own fault message is dropped.
    m_checker.CheckLine(std::string_view(":X"), m_table);
    m_messages.pop_back();
}

void LongLineCheck::NotHex(unsigned char byte, std::uint64_t position) {
    Start();
    m_fault = true;
    m_messages.push_back(
        Message{MessageKind::NotHexDigit, m_checker.LineCount(), position, m_table[byte], 0, 0});
    if (m_takeMessages && m_messages.size() >= m_batch) m_takeMessages();
}

void LongLineCheck::FlushBlanks() {
    std::uint64_t position = m_trimmed + 1;
    for (const auto& [byte, count] : m_blanks)
        for (std::uint64_t i = 0; i < count; ++i) NotHex(byte, position++);
    m_blanks.clear();
}

void LongLineCheck::Feed(std::string_view part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        // Past the head of a record's line and with no blanks pending, a run of hex digits only
        // moves the counts: the bulk of a long line, taken in one step.
        if (m_blanks.empty() && m_head.size() == kHeadBytes && m_head[0] == ':') {
            std::size_t end = i;
            while (end < part.size() && text::IsHexDigit(static_cast<unsigned char>(part[end])))
                ++end;
            if (end > i) {
                m_length += end - i;
                m_trimmed = m_length;
                i = end;
                if (i == part.size()) break;
            }
        }
        const char c = part[i];
        const auto byte = static_cast<unsigned char>(c);
        const std::uint64_t position = ++m_length;
        if (m_head.size() < kHeadBytes) m_head.push_back(c);
        if (m_head[0] != ':' || position == 1) {
            if (byte > 32) m_trimmed = position;
            continue;
        }
        if (byte <= 32) {
            if (!m_blanks.empty() && m_blanks.back().first == byte)
                ++m_blanks.back().second;
            else
                m_blanks.emplace_back(byte, 1);
            continue;
        }
        FlushBlanks();
        if (!text::IsHexDigit(byte)) NotHex(byte, position);
        m_trimmed = position;
    }
}

void LongLineCheck::Finish() {
    if (m_head.empty() || m_head[0] != ':') {
        // Only the emptiness of the trimmed line matters: any first character but a colon ends
        // the check of the line.
        m_checker.CheckLine(std::string_view(m_trimmed == 0 ? "" : "X"), m_table);
        return;
    }
    if (m_fault) return;
    if (m_trimmed <= kHeadBytes) {
        m_checker.CheckLine(std::string_view(m_head).substr(0, m_trimmed), m_table);
        return;
    }
    Start();
    const auto digit = [this](std::size_t i) {
        return text::HexDigitValue(static_cast<unsigned char>(m_head[i]));
    };
    const std::uint64_t n = digit(1) << 4 | digit(2);
    m_messages.push_back(
        Message{MessageKind::ExtraChars, m_checker.LineCount(), 0, 0, m_trimmed - (2 * n + 11), 0});
}

}  // namespace sarvik

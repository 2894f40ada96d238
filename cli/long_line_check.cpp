#include "long_line_check.h"

#include "record_layout.h"
#include "text_rules.h"

namespace sarvik {

namespace {

// Longer than any well-formed record, so a longer line without faulty characters can only be too
// long.
constexpr std::size_t kHeadBytes = 1024;
static_assert(kHeadBytes > record::RecordLength(255));

}  // namespace

LongLineCheck::LongLineCheck(RecordChecker& checker, MessageList& messages, const char16_t* table,
                             std::function<void()> takeMessages, std::size_t batch,
                             std::size_t blankMemory)
    : m_checker(checker),
      m_messages(messages),
      m_table(table),
      m_takeMessages(std::move(takeMessages)),
      m_batch(batch ? batch : 1),
      m_blanks(blankMemory) {}

void LongLineCheck::Start() {
    if (m_started) return;
    m_started = true;
    m_checker.StartLine(RecordChecker::LineStart::Record);
}

void LongLineCheck::NotHex(unsigned char byte, std::uint64_t position) {
    Start();
    m_fault = true;
    m_messages.push_back(
        Message{m_checker.LineCount(), MessageKind::NotHexDigit, m_table[byte], position, 0, 0});
    if (m_takeMessages && m_messages.size() >= m_batch) m_takeMessages();
}

bool LongLineCheck::AddBlank(unsigned char byte) {
    if (m_runCount > 0 && byte == m_runByte) {
        ++m_runCount;
        return true;
    }
    if (m_runCount > 0) {
        std::string& memory = m_blanks.Memory();
        for (std::uint64_t code = m_runCount << 6 | m_runByte;; code >>= 7) {
            if (code < 0x80) {
                memory.push_back(char(code));
                break;
            }
            memory.push_back(char((code & 0x7F) | 0x80));
        }
        if (!m_blanks.Settle(&m_error)) return false;
    }
    m_runByte = byte;
    m_runCount = 1;
    return true;
}

void LongLineCheck::ReplayRun(unsigned char byte, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) NotHex(byte, m_position++);
}

bool LongLineCheck::FlushBlanks() {
    if (m_runCount == 0) return true;
    m_position = m_trimmed + 1;
    m_code = 0;
    m_codeShift = 0;
    // A run's code may be cut between two of the pieces read back.
    const auto replay = [this](std::string_view codes) {
        for (const char c : codes) {
            const auto b = static_cast<unsigned char>(c);
            m_code |= std::uint64_t(b & 0x7F) << m_codeShift;
            if (b & 0x80) {
                m_codeShift += 7;
                continue;
            }
            ReplayRun(static_cast<unsigned char>(m_code & 63), m_code >> 6);
            m_code = 0;
            m_codeShift = 0;
        }
        return true;
    };
    if (!m_blanks.Empty() && !m_blanks.Drain(replay, &m_error)) return false;
    ReplayRun(m_runByte, m_runCount);
    m_runCount = 0;
    return true;
}

bool LongLineCheck::Feed(std::string_view part) {
    for (std::size_t i = 0; i < part.size(); ++i) {
        // Past the head of a record's line and with no blanks pending, a run of hex digits only
        // moves the counts: the bulk of a long line, taken in one step.
        if (m_runCount == 0 && m_head.size() == kHeadBytes && m_head[0] == record::kStartMark) {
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
        if (m_head[0] != record::kStartMark || position == 1) {
            if (!text::IsBlank(byte)) m_trimmed = position;
            continue;
        }
        if (text::IsBlank(byte)) {
            if (!AddBlank(byte)) return false;
            continue;
        }
        if (!FlushBlanks()) return false;
        if (!text::IsHexDigit(byte)) NotHex(byte, position);
        m_trimmed = position;
    }
    return true;
}

void LongLineCheck::Finish() {
    if (m_head.empty() || m_head[0] != record::kStartMark) {
        m_checker.StartLine(m_trimmed == 0 ? RecordChecker::LineStart::Empty
                                           : RecordChecker::LineStart::Other);
        return;
    }
    if (m_fault) return;
    if (m_trimmed <= kHeadBytes) {
        m_checker.CheckLine(std::string_view(m_head).substr(0, m_trimmed), m_table);
        return;
    }
    Start();
    // The head is all hex digits after its colon.
    const std::uint64_t n = record::FieldValue(reinterpret_cast<const unsigned char*>(m_head.data()),
                                               m_head.size(), record::kCount);
    m_messages.push_back(Message{m_checker.LineCount(), MessageKind::ExtraChars, 0, 0,
                                 m_trimmed - record::RecordLength(n), 0});
}

std::string_view LongLineCheck::CheckedRecord() const {
    if (m_head.empty() || m_head[0] != record::kStartMark || m_fault || m_trimmed > kHeadBytes)
        return {};
    return std::string_view(m_head).substr(0, std::size_t(m_trimmed));
}

}  // namespace sarvik

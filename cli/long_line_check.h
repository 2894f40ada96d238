#pragma once

#include "message.h"
#include "record_checker.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// Checks one line handed over in parts, with the messages and the checker state a single
// RecordChecker::CheckLine on the whole line would give, while holding only the line's first
// bytes: its messages can be taken away part by part, so a line of any length is checked in
// bounded memory.
class LongLineCheck {
public:
    // Starts a line that becomes checker's next line; its messages go to messages (the checker's
    // own list), table as for the byte RecordChecker::CheckLine. When takeMessages is given, it is
    // called whenever batch messages have gathered, to take them away, so that a long run of
    // faulty characters never holds all its messages at once.
    LongLineCheck(RecordChecker& checker, MessageList& messages, const char16_t* table,
                  std::function<void()> takeMessages = nullptr, std::size_t batch = 4096);

    // Checks the next part of the line (bytes without a line break).
    void Feed(std::string_view part);

    // Ends the line: appends whatever messages its end decides.
    void Finish();

private:
    void Start();
    void NotHex(unsigned char byte, std::uint64_t position);
    void FlushBlanks();

    RecordChecker& m_checker;
    MessageList& m_messages;
    const char16_t* m_table;
    std::function<void()> m_takeMessages;
    std::size_t m_batch;
    std::uint64_t m_length = 0;   // bytes fed so far
    std::uint64_t m_trimmed = 0;  // length without the blanks at the end of the bytes fed so far
    std::string m_head;           // the line's first bytes, checked whole when the line is short
    // The blanks (characters of code 32 or less) since the last other character, as runs of one
    // byte: they are faults only if another character follows.
    std::vector<std::pair<unsigned char, std::uint64_t>> m_blanks;
    bool m_started = false;  // the line has been counted by the checker
    bool m_fault = false;    // a character after the colon is not a hex digit
};

}  // namespace sarvik

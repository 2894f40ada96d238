#pragma once

#include "message.h"
#include "record_checker.h"
#include "spill_buffer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace sarvik {

// Checks one line handed over in parts, with the messages and the checker state a single
// RecordChecker::CheckLine on the whole line would give, while holding only the line's first
// bytes and its pending blanks in bounded memory (past blankMemory bytes of them, in a temporary
// file): its messages can be taken away part by part, so a line of any length is checked in
// bounded memory.
class LongLineCheck {
public:
    // Starts a line that becomes checker's next line; its messages go to messages (the checker's
    // own list), table as for the byte RecordChecker::CheckLine. When takeMessages is given, it is
    // called whenever batch messages have gathered, to take them away, so that a long run of
    // faulty characters never holds all its messages at once.
    LongLineCheck(RecordChecker& checker, MessageList& messages, const char16_t* table,
                  std::function<void()> takeMessages = nullptr, std::size_t batch = 4096,
                  std::size_t blankMemory = std::size_t(1) << 16);

    // Checks the next part of the line (bytes without a line break); false when the pending
    // blanks could not be held in or read back from their temporary file, with Error() the
    // system's reason: the line's messages are then incomplete.
    bool Feed(std::string_view part);

    // Ends the line: appends whatever messages its end decides.
    void Finish();

    // After Finish: the line without the blanks it ends with when it was checked whole as a
    // record (its messages and data run are then that text's), else empty.
    std::string_view CheckedRecord() const;

    // After Feed failed: the system's reason.
    const std::string& Error() const { return m_error; }

    // The folder of the pending blanks' temporary file, or of the last one tried; empty before any.
    const std::string& Folder() const { return m_blanks.Folder(); }

private:
    void Start();
    void NotHex(unsigned char byte, std::uint64_t position);
    bool AddBlank(unsigned char byte);
    bool FlushBlanks();
    void ReplayRun(unsigned char byte, std::uint64_t count);

    RecordChecker& m_checker;
    MessageList& m_messages;
    const char16_t* m_table;
    std::function<void()> m_takeMessages;
    std::size_t m_batch;
    std::uint64_t m_length = 0;   // bytes fed so far
    std::uint64_t m_trimmed = 0;  // length without the blanks at the end of the bytes fed so far
    std::string m_head;           // the line's first bytes, checked whole when the line is short
    // The blanks (text::IsBlank, all below 64) since the last other character, as runs of one
    // byte: they are faults only if another character follows. The runs before the last are in
    // m_blanks, each as the LEB128 number count * 64 + byte (one byte for a lone blank); the last
    // run is m_runByte, m_runCount (0 when no blank is pending).
    SpillBuffer m_blanks;
    unsigned char m_runByte = 0;
    std::uint64_t m_runCount = 0;
    std::uint64_t m_position = 0;  // while replaying: the next blank's position
    std::uint64_t m_code = 0;      // while replaying: the run read so far, and its bits
    unsigned m_codeShift = 0;
    std::string m_error;
    bool m_started = false;  // the line has been counted by the checker
    bool m_fault = false;    // a character after the colon is not a hex digit
};

}  // namespace sarvik

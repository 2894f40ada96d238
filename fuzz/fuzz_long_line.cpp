// libFuzzer target: one line checked by the long-line check in parts must give, after every
// part, a prefix of the messages the plain checker gives the whole line, and at its end exactly
// those messages and the same checker state.

#include "fuzz_check.h"
#include "long_line_check.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"
#include "windows1251.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool IsPrefix(const sarvik::MessageList& prefix, const sarvik::MessageList& whole) {
    if (prefix.size() > whole.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!(prefix[i] == whole[i])) return false;
    return true;
}

}  // namespace

// The first byte chooses whether an end-of-file record comes first and how big the parts are;
// the rest is the line, its line breaks made ordinary characters.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool afterEof = data[0] & 1;
    const std::size_t part = 1 + (data[0] >> 1);
    std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = 'x';
    // Long runs of blanks and hex digits reach past the line's kept head.
    if (line.size() > 2 && line[1] == '#') line.insert(2, 1500, line[0] == ':' ? '0' : ' ');
    const char16_t* const table = sarvik::Windows1251Table();
    static sarvik::OccupancyMap plainMap;
    plainMap.Clear();
    sarvik::MessageList plain;
    sarvik::RecordChecker plainChecker(plain, plainMap);
    sarvik::MessageList parts;
    sarvik::DataRunList runs;
    sarvik::RecordChecker partsChecker(parts, runs);
    if (afterEof) {
        plainChecker.CheckLine(std::string_view(":00000001FF"), table);
        partsChecker.CheckLine(std::string_view(":00000001FF"), table);
    }
    plainChecker.CheckLine(line, table);
    // A few bytes of pending blanks in memory: longer runs go through the temporary file.
    sarvik::LongLineCheck check(partsChecker, parts, table, nullptr, 4096, 16);
    for (std::size_t at = 0; at < line.size(); at += part) {
        FUZZ_CHECK(check.Feed(std::string_view(line).substr(at, part)));
        FUZZ_CHECK(IsPrefix(parts, plain));
    }
    check.Finish();
    FUZZ_CHECK(parts == plain);
    FUZZ_CHECK(partsChecker.LineCount() == plainChecker.LineCount());
    // The same state for the next line: end-of-file flag and line count.
    plainChecker.CheckLine(std::string_view(":X"), table);
    partsChecker.CheckLine(std::string_view(":X"), table);
    FUZZ_CHECK(parts == plain);
    return 0;
}

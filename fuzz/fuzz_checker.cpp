// libFuzzer target: CheckRecords on arbitrary text, read both as UTF-16 and as UTF-8, must keep
// its invariants and agree with checking the same lines one at a time; the byte checker on the
// input as Windows-1251 must agree with the checker on its decoded text; the text's UTF-8 must be
// the plain encoder's.

#include "fuzz_check.h"
#include "hex_kernels.h"
#include "iconv_utf8.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"
#include "text_decoder.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// UTF-8 decoded leniently: a bad byte becomes U+FFFD, encoded surrogates pass through as lone
// surrogates so that the checker meets them too.
std::u16string FromUtf8(const std::uint8_t* data, std::size_t size) {
    std::u16string out;
    for (std::size_t i = 0; i < size;) {
        const std::uint8_t c = data[i];
        const int extra = c < 0x80 ? 0 : c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
        bool ok = extra >= 0 && i + std::size_t(extra) < size + (extra == 0 ? 1 : 0);
        for (int k = 1; ok && k <= extra; ++k) {
            if ((data[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (data[i + k] & 0x3F);
        }
        if (!ok || cp > 0x10FFFF) {
            out.push_back(char16_t(0xFFFD));
            ++i;
            continue;
        }
        i += 1 + std::size_t(extra);
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

bool StartsWith(const std::u16string& text, std::u16string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Only the three colours appear (kept out of coverage tracing by coverage_ignore.txt).
bool OnlyMapColours(const std::uint32_t* pixels) {
    for (int y = 0; y < sarvik::OccupancyMap::Height; y += 4)
        for (int x = 0; x < sarvik::OccupancyMap::Width; ++x) {
            const std::uint32_t p = pixels[std::size_t(y) * sarvik::OccupancyMap::Width + x];
            if (p != sarvik::White && p != sarvik::Blue && p != sarvik::Red) return false;
        }
    return true;
}

void CheckText(std::u16string_view text) {
    static sarvik::OccupancyMap wholeMap;
    static sarvik::OccupancyMap lineMap;
    wholeMap.Clear();
    lineMap.Clear();

    // The line list as the checker must see it: '\n' separates, a final '\n' ends the last line.
    std::vector<std::u16string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(u'\n', start);
        if (end == std::u16string_view::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }

    sarvik::MessageList messages;
    sarvik::CheckRecords(text, messages, wholeMap);

    std::uint32_t previous = 1;
    std::u16string message;
    for (const sarvik::Message& m : messages) {
        FUZZ_CHECK(m.line >= 1 && m.line <= lines.size());
        FUZZ_CHECK(m.line >= previous);
        previous = m.line;
        if (m.kind == sarvik::MessageKind::NotHexDigit)
            FUZZ_CHECK(m.position >= 2 && m.position <= lines[m.line - 1].size());
        message.clear();
        sarvik::AppendMessageText(m, message);
        FUZZ_CHECK(StartsWith(message, u"Внимание!") || StartsWith(message, u"ОШИБКА!") ||
                   StartsWith(message, u"Информация."));
    }

    // The whole-text fast path and the per-line entry must agree exactly.
    sarvik::MessageList byLine;
    sarvik::RecordChecker checker(byLine, lineMap);
    for (std::u16string_view line : lines) checker.CheckLine(line);
    FUZZ_CHECK(checker.LineCount() == lines.size());
    FUZZ_CHECK(byLine == messages);
    const std::size_t pixels =
        std::size_t(sarvik::OccupancyMap::Width) * sarvik::OccupancyMap::Height;
    FUZZ_CHECK(std::memcmp(wholeMap.Data(), lineMap.Data(), pixels * 4) == 0);

    // Each page's stripe is three equal rows over a free separator row.
    constexpr int kWidth = sarvik::OccupancyMap::Width;
    static const std::vector<std::uint32_t> kFreeRow(kWidth, sarvik::White);
    for (int y = 0; y < sarvik::OccupancyMap::Height; y += 4) {
        const std::uint32_t* top = wholeMap.Data() + std::size_t(y) * kWidth;
        FUZZ_CHECK(std::memcmp(top + kWidth, top, kWidth * 4) == 0);
        FUZZ_CHECK(std::memcmp(top + 2 * kWidth, top, kWidth * 4) == 0);
        FUZZ_CHECK(std::memcmp(top + 3 * kWidth, kFreeRow.data(), kWidth * 4) == 0);
    }
    FUZZ_CHECK(OnlyMapColours(wholeMap.Data()));
}

// Cut as the stream cuts: after a line break, an LF completing a CR before the cut left out.
void CheckBytes(const std::uint8_t* data, std::size_t size) {
    static sarvik::OccupancyMap decodedMap;
    static sarvik::OccupancyMap byteMap;
    decodedMap.Clear();
    byteMap.Clear();
    const char* const bytes = reinterpret_cast<const char*>(data);
    std::u16string text(size, u'\0');
    text.resize(sarvik::TextDecoder().Decode(bytes, size, text.data()));
    sarvik::MessageList want;
    sarvik::DataRunList wantRuns;
    sarvik::RecordChecker decoded(want, decodedMap, &wantRuns);
    decoded.CheckLines(text);

    std::size_t cut = size == 0 ? 0 : data[0] % (size + 1);
    while (cut > 0 && bytes[cut - 1] != '\n' && bytes[cut - 1] != '\r') --cut;
    std::string_view second(bytes + cut, size - cut);
    if (cut > 0 && bytes[cut - 1] == '\r' && second.starts_with('\n')) second.remove_prefix(1);
    sarvik::MessageList got;
    sarvik::DataRunList gotRuns;
    sarvik::RecordChecker checker(got, byteMap, &gotRuns);
    checker.CheckLines(std::string_view(bytes, cut), sarvik::Windows1251Table());
    checker.CheckLines(second, sarvik::Windows1251Table());

    FUZZ_CHECK(checker.LineCount() == decoded.LineCount());
    FUZZ_CHECK(got == want);
    FUZZ_CHECK(gotRuns == wantRuns);
    const std::size_t pixels =
        std::size_t(sarvik::OccupancyMap::Width) * sarvik::OccupancyMap::Height;
    FUZZ_CHECK(std::memcmp(byteMap.Data(), decodedMap.Data(), pixels * 4) == 0);
}

// The ASCII lines found a vector at a time, from every line start in turn, against the plain
// split by the one line rule, which stops before a line with a byte above 0x7F.
void CheckLineEnds(std::string_view bytes) {
    std::size_t at = 0;
    for (int step = 0; step < 64; ++step) {
        std::vector<std::size_t> ends;
        const std::size_t most = 1 + std::size_t(step % 5);
        const std::size_t got = sarvik::kernels::AsciiLineEnds(bytes, at, most, ends);
        FUZZ_CHECK(got == ends.size());
        std::size_t from = at;
        bool stopped = false;
        for (std::size_t k = 0; k < most && !stopped; ++k) {
            const sarvik::text::LineEnd line =
                sarvik::text::NextLine(bytes, from, sarvik::text::kFileBreaks);
            const std::string_view held = bytes.substr(from, line.next - from);
            const bool ascii =
                std::none_of(held.begin(), held.end(), [](char c) { return (c & 0x80) != 0; });
            if (!ascii) {
                FUZZ_CHECK(k == got);
                // The line that is not ASCII is passed over, as a reader decoding it would.
                from = line.next;
                stopped = true;
                continue;
            }
            FUZZ_CHECK(k < got && ends[k] == line.next);
            from = line.next;
            if (line.end == bytes.size()) {
                FUZZ_CHECK(got == k + 1);
                return;
            }
        }
        if (!stopped) FUZZ_CHECK(got == most);
        at = from;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string utf16(size / 2, u'\0');
    if (!utf16.empty()) std::memcpy(utf16.data(), data, utf16.size() * 2);
    CheckText(utf16);
    CheckText(FromUtf8(data, size));
    CheckBytes(data, size);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(sarvik::kernels::FileBreakCount(bytes) ==
               sarvik::text::BreakCount(bytes, sarvik::text::kFileBreaks));
    CheckLineEnds(bytes);
    std::string encoded = "before";
    sarvik::AppendUtf8(utf16, encoded);
    FUZZ_CHECK(encoded == "before" + sarvik::fixtures::IconvUtf8(utf16));
    return 0;
}

// The language server in the process: the framing fed in every piece size, the differential test
// of random changes against a fresh check of the client's text, and the answers (diagnostics in
// both encodings, the bound, the strict checks, quick fixes applied, hover, tokens, symbols).

#include "lsp_client.h"
#include "lsp_session.h"

#include "document.h"
#include "file_checks.h"
#include "framing.h"
#include "message.h"
#include "record_checker.h"
#include "written_ranges.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace sarvik::testing {
namespace {

using lsp::FrameReader;
using lsp::FrameStatus;

std::string Utf8(std::u16string_view text) {
    std::string out;
    AppendUtf8(text, out);
    return out;
}

std::u16string Utf16(std::string_view text) {
    std::u16string out;
    lsp::AppendUtf16(text, out);
    return out;
}

// What a reader makes of stream fed in pieces of piece bytes.
std::vector<std::string> Frames(std::string_view stream, std::size_t piece, std::size_t maxBody,
                                std::size_t* mostHeld = nullptr) {
    FrameReader reader(maxBody);
    std::vector<std::string> out;
    std::string body;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        reader.Append(stream.substr(at, piece));
        for (FrameStatus s; (s = reader.Next(body)) != FrameStatus::NeedMore;)
            out.push_back(s == FrameStatus::Message     ? body
                          : s == FrameStatus::TooLarge ? "<too large>"
                                                       : "<bad header>");
        if (mostHeld) *mostHeld = std::max(*mostHeld, reader.Held());
    }
    return out;
}

TEST(Framing, SameMessagesInEveryPieceSize) {
    const std::string stream = lsp::Framed("{\"a\":1}") + "content-length:  3 \r\nX: y\r\n\r\n[1]" +
                               "Content-Length: 5\r\n\r\n" + std::string(5, 'z') +
                               "Nothing here\r\n\r\n" + lsp::Framed("") + "Content-Length: 40\r\n\r\n" +
                               std::string(40, 'q') + lsp::Framed("\r\n\r\n");
    const std::vector<std::string> expected = {"{\"a\":1}", "[1]",          "zzzzz",
                                               "<bad header>", "",          "<too large>",
                                               "\r\n\r\n"};
    for (const std::size_t piece : {stream.size(), std::size_t(1), std::size_t(2),
                                    std::size_t(3), std::size_t(7), std::size_t(64)})
        EXPECT_EQ(Frames(stream, piece, 20), expected) << "pieces of " << piece;
}

TEST(Framing, BigBodyComesWhole) {
    // Big enough for the reader to ask for huge pages under it, with every byte distinct in its
    // place.
    std::string body(5u << 20, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = char('a' + i % 23);
    EXPECT_EQ(Frames(lsp::Framed(body) + lsp::Framed("[]"), 65536, 8u << 20),
              (std::vector<std::string>{body, "[]"}));
}

TEST(Framing, SkippedBodyAndLongHeaderStayUnheld) {
    std::size_t held = 0;
    const std::string big = "Content-Length: 4000000\r\n\r\n" + std::string(4'000'000, 'x');
    EXPECT_EQ(Frames(big + lsp::Framed("[]"), 65536, 1000, &held),
              (std::vector<std::string>{"<too large>", "[]"}));
    EXPECT_LE(held, 4u * 65536);
    held = 0;
    const std::string noEnd(1'000'000, 'h');
    const std::vector<std::string> frames = Frames(noEnd + "\r\n\r\n" + lsp::Framed("[]"), 4096, 1000, &held);
    EXPECT_EQ(frames.back(), "[]");
    EXPECT_GE(frames.size(), 2u);
    EXPECT_LE(held, 4 * FrameReader::kMaxHeader);
}

// The messages sarvik-check gives for text, whole-file checks included (its linear overlaps
// under strict), in UTF-8.
std::vector<std::string> CheckerTexts(std::u16string_view text, bool strict) {
    MessageList messages;
    DataRunList runs;
    std::vector<std::uint8_t> bytes;
    RecordChecker checker(messages, runs);
    checker.KeepBytes(&bytes);
    const std::vector<std::size_t> starts = ClientText(std::u16string(text)).LineStarts();
    // As the window, an empty last line after a final break is no line.
    const std::size_t lines = starts.size() - (starts.back() == text.size() ? 1 : 0);
    for (std::size_t k = 0; k < lines; ++k) {
        const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : text.size();
        std::u16string_view line = text.substr(starts[k], end - starts[k]);
        while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) line.remove_suffix(1);
        checker.CheckLine(line);
    }
    // What sarvik-check learns of the whole file from each message, as it does.
    FileFacts facts;
    std::vector<std::string> out;
    for (const Message& m : messages) {
        out.push_back(MessageTextUtf8(m));
        facts.Take(m);
    }
    // The server looks for overlaps only under strict.
    RangeCollector collector(true);
    collector.Take(messages, runs, bytes);
    const WrittenRanges32 ranges = strict ? collector.Ranges() : WrittenRanges32();
    for (const FileFinding& f : CheckWholeFile(facts, strict, ranges, true))
        out.push_back(f.text);
    return out;
}

// The diagnostics array of a publish, and their messages.
std::string DiagnosticsOf(const std::string& publish, std::vector<std::string>* messages = nullptr) {
    rapidjson::Document d;
    d.Parse(publish.c_str());
    if (!d.IsObject() || !d.HasMember("params")) return "no publish: " + publish;
    const rapidjson::Value& list = d["params"]["diagnostics"];
    if (messages)
        for (const auto& item : list.GetArray()) messages->push_back(item["message"].GetString());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
    list.Accept(w);
    return buffer.GetString();
}

// Pieces that changes insert: records that overlap, address records of types 02 and 04, end
// records, address and start records of a wrong byte count, faults of every kind, every line
// break, and characters outside ASCII.
const std::vector<std::string> kPieces = {
    ":10010000214601360121470136007EFE09D2190140", ":020100000000FD", ":020101000000FC",
    ":00000001FF", ":04FFFE00AABBCCDDF1", ":020000040800F2", ":020000021000EC",
    ":0100000200FD", ":03000004080000F1", ":020000031234B5",
    ":02000004FFFFFC", ":0400000312345678E5", ":0100", ":", "\n", "\r\n", "\r", "\n\n",
    "\n:020100000000FD\n", "x", " ", "G", "0", "F", "Ж", "😀", "\u00A0"};

TEST(Differential, ChangesPublishWhatAFreshCheckGives) {
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const bool strict = seed % 2 == 0;
        const std::string options = strict ? R"({"strict":true,"maxDiagnostics":100000})"
                                           : R"({"maxDiagnostics":100000})";
        const std::string encodings = seed % 3 == 0 ? R"(["utf-8"])" : "[]";
        // Half the documents view their text in the message that opened them, as a big one
        // does; the fresh ones copy it.
        Session session(options, encodings, seed % 4 < 2 ? 0 : lsp::Server::kViewedText);
        std::string start;
        for (int i = 0; i < 12; ++i) start += kPieces[random() % kPieces.size()] + "\n";
        ClientText text(Utf16(start));
        session.Open(start);
        session.Server().Publish();
        session.Take();
        for (int step = 0; step < 150; ++step) {
            const std::size_t lines = text.LineStarts().size();
            const std::size_t l0 = random() % (lines + 1);
            // Line starts often: a break typed there may join a lone CR before it.
            std::size_t c0 = random() % 4 == 0 ? 0 : random() % 48;
            const std::size_t l1 = random() % 4 == 0 ? l0 + random() % 3 : l0;
            std::size_t c1 = l1 == l0 ? c0 + random() % 6 : random() % 48;
            // A UTF-8 column cannot stand inside a character, as a UTF-16 one can inside a
            // surrogate pair.
            auto whole = [&](std::size_t line, std::size_t& c) {
                const std::size_t at = text.Offset(line, c);
                if (encodings != "[]" && at > 0 && at < text.Text().size() &&
                    text.Text()[at] >= 0xDC00 && text.Text()[at] <= 0xDFFF)
                    --c;
            };
            whole(l0, c0);
            whole(l1, c1);
            const std::string piece = random() % 4 == 0 ? "" : kPieces[random() % kPieces.size()];
            // The model's columns are UTF-16 units; under UTF-8 they are sent as bytes.
            auto column = [&](std::size_t line, std::size_t c) {
                if (encodings == "[]") return c;
                const std::vector<std::size_t> starts = text.LineStarts();
                if (line >= starts.size()) return c;
                const std::size_t from = starts[line];
                const std::size_t to = text.Offset(line, c);
                return Utf8(std::u16string_view(text.Text()).substr(from, to - from)).size() +
                       (starts[line] + c - to);
            };
            session.Change(step + 2, l0, column(l0, c0), l1, column(l1, c1), piece);
            text.Replace(l0, c0, l1, c1, Utf16(piece));
            const lsp::Document* document = session.Server().Find("file:///a.hex");
            ASSERT_NE(document, nullptr);
            ASSERT_EQ(document->Audit(), "");
            ASSERT_EQ(document->Text(), Utf8(text.Text())) << "step " << step;
            std::vector<std::string> messages;
            const std::string kept = DiagnosticsOf(session.Published(), &messages);
            Session fresh(options, encodings);
            fresh.Open(Utf8(text.Text()));
            ASSERT_EQ(kept, DiagnosticsOf(fresh.Published())) << "step " << step;
            ASSERT_EQ(messages, CheckerTexts(text.Text(), strict)) << "step " << step;
        }
    }
}

}  // namespace
}  // namespace sarvik::testing

namespace sarvik::testing {
namespace {

// The ranges of a publish's diagnostics as "line:start-end code", in order.
std::vector<std::string> Places(const std::string& publish) {
    rapidjson::Document d;
    d.Parse(publish.c_str());
    std::vector<std::string> out;
    if (!d.IsObject() || !d.HasMember("params")) return {"no publish: " + publish};
    for (const auto& item : d["params"]["diagnostics"].GetArray()) {
        const auto& r = item["range"];
        out.push_back(std::to_string(r["start"]["line"].GetInt()) + ":" +
                      std::to_string(r["start"]["character"].GetInt()) + "-" +
                      std::to_string(r["end"]["character"].GetInt()) + " " +
                      item["code"].GetString());
    }
    return out;
}

struct EncodingCase {
    const char* name;
    const char* encodings;
    std::vector<std::string> places;
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

// A character outside the Basic Multilingual Plane is two UTF-16 units and four UTF-8 bytes, a
// Cyrillic one one unit and two bytes.
const EncodingCase kEncodingCases[] = {
    {"Utf16", "[]",
     {"0:0-1 no-colon", "1:2-4 not-hex-digit", "1:4-5 not-hex-digit", "2:1-2 not-hex-digit",
      "2:3-4 not-hex-digit",
      "3:0-0 missing-end-record"}},
    {"Utf8", R"(["utf-8"])",
     {"0:0-2 no-colon", "1:2-6 not-hex-digit", "1:6-7 not-hex-digit", "2:1-3 not-hex-digit",
      "2:4-5 not-hex-digit",
      "3:0-0 missing-end-record"}},
};

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, RangesInTheNegotiatedUnits) {
    Session session("{}", GetParam().encodings);
    session.Open("Ж1\n:0😀G\n:Ж0x\n");
    const std::string publish = session.Published();
    EXPECT_EQ(Places(publish), GetParam().places);
    std::vector<std::string> messages;
    DiagnosticsOf(publish, &messages);
    EXPECT_EQ(messages[1], "ОШИБКА! Строка 2, символ 3: \"😀\" - не шестнадцатиричная цифра.");
    // Ranges sent back in the same units land on the same characters.
    const std::string hover = session.Ask(
        "textDocument/hover",
        R"({"textDocument":{"uri":"file:///a.hex"},"position":{"line":2,"character":)" +
            std::string(GetParam().encodings == std::string("[]") ? "1" : "1") + "}}");
    EXPECT_NE(hover.find("Счетчик байтов: Ж0"), std::string::npos) << hover;
}

INSTANTIATE_TEST_SUITE_P(Lsp, EncodingTest, ::testing::ValuesIn(kEncodingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Diagnostics, BoundSaysHowManyMore) {
    Session session(R"({"maxDiagnostics":2})");
    session.Open("\n\n\n:00000001FF\n");
    const std::string publish = session.Published();
    EXPECT_EQ(Places(publish), (std::vector<std::string>{"0:0-0 empty-line", "1:0-0 empty-line",
                                                         "2:0-0 more-messages"}));
    std::vector<std::string> messages;
    DiagnosticsOf(publish, &messages);
    EXPECT_EQ(messages.back(), "Информация. Показаны первые 2 сообщений; ещё сообщений: 2.");
}

// Line 3 writes 0801 0101 again with another byte.
const char* const kOverlapping =
    ":020000040800F2\n:020100000000FD\n:020101000100FB\n:00000001FF\n";

TEST(Diagnostics, StrictOverlapsPointAtTheOtherRecords) {
    Session session;
    session.Open(kOverlapping);
    EXPECT_EQ(Places(session.Published()),
              (std::vector<std::string>{"0:7-9 linear-address", "3:7-9 end-of-file"}));
    session.Send(R"({"jsonrpc":"2.0","method":"workspace/didChangeConfiguration",)"
                 R"("params":{"settings":{"sarvik":{"strict":true}}}})");
    const std::string publish = session.Published();
    EXPECT_EQ(Places(publish), (std::vector<std::string>{"0:7-9 linear-address",
                                                         "3:7-9 end-of-file",
                                                         "2:0-15 overlap-contradictory"}));
    rapidjson::Document d;
    d.Parse(publish.c_str());
    const auto& overlap = d["params"]["diagnostics"][2];
    EXPECT_STREQ(overlap["message"].GetString(),
                 "ОШИБКА! Адреса 08000101-08000101 записаны повторно другими байтами: строки 2, 3.");
    rapidjson::StringBuffer related;
    rapidjson::Writer<rapidjson::StringBuffer> w(related);
    overlap["relatedInformation"].Accept(w);
    EXPECT_EQ(std::string(related.GetString()),
              Canonical(R"([{"location":{"uri":"file:///a.hex","range":{"start":{"line":1,)"
                        R"("character":0},"end":{"line":1,"character":15}}},)"
                        R"("message":"Строка 2 тоже пишет эти адреса."}])"));
    // Under strict a missing end-of-file record is an error.
    session.Change(2, 3, 0, 4, 0, "");
    const std::string cut = session.Published();
    EXPECT_NE(cut.find(R"("severity":1,"code":"missing-end-record")"), std::string::npos) << cut;
}

struct WrongCountCase {
    const char* name;
    const char* text;
    bool strict;
    std::vector<std::string> places;  // of the whole-file findings, after the messages
    const char* message;              // of the first finding
    std::vector<std::string> related;  // "line:start-end message" of its related places
};

void PrintTo(const WrongCountCase& c, std::ostream* os) { *os << c.name; }

// One wrong address record among many data records, whose messages are few beside the lines.
const std::string kOneAmongMany = [] {
    std::string text = ":020100000000FD\n:0100000200FD\n";
    for (int i = 0; i < 300; ++i) text += ":020100000000FD\n";
    return text + ":00000001FF\n";
}();

// Lines 2 and 4 are extended address records of 1 and 3 bytes, line 3 a start address record of
// 2; line 5 a sound address record.
const char* const kWrongCounts =
    ":00000001FF\n:0100000200FD\n:020000031234B5\n:03000004080000F1\n:020000040800F2\n";

const WrongCountCase kWrongCountCases[] = {
    {"Warnings",
     kWrongCounts,
     false,
     {"1:1-3 address-record-length", "2:1-3 start-record-length"},
     "Внимание! Записи адреса сегмента или смещения не из 2 байтов, адрес не применен: строки 2, 4.",
     {"3:1-3 Строка 4: тоже запись адреса сегмента или смещения не из 2 байтов."}},
    {"ErrorsWhenStrict",
     kWrongCounts,
     true,
     {"1:1-3 address-record-length", "2:1-3 start-record-length"},
     "ОШИБКА! Записи адреса сегмента или смещения не из 2 байтов, адрес не применен: строки 2, 4.",
     {"3:1-3 Строка 4: тоже запись адреса сегмента или смещения не из 2 байтов."}},
    {"StartRecordAlone",
     ":00000001FF\n:030000051234565C\n",
     false,
     {"1:1-3 start-record-length"},
     "Внимание! Записи адреса старта не из 4 байтов: строки 2.",
     {}},
    {"OneAmongManyRecords",
     kOneAmongMany.c_str(),
     false,
     {"1:1-3 address-record-length"},
     "Внимание! Записи адреса сегмента или смещения не из 2 байтов, адрес не применен: строки 2.",
     {}},
};

class WrongCountTest : public ::testing::TestWithParam<WrongCountCase> {};

TEST_P(WrongCountTest, OnTheCountFieldWithTheOthersRelated) {
    const WrongCountCase& c = GetParam();
    Session session(c.strict ? R"({"strict":true})" : "{}");
    session.Open(c.text);
    const std::string publish = session.Published();
    std::vector<std::string> places = Places(publish);
    std::vector<std::string> messages;
    DiagnosticsOf(publish, &messages);
    ASSERT_GE(places.size(), c.places.size()) << publish;
    // The messages' own diagnostics come first, the whole-file findings last, as sarvik-check
    // prints them.
    const std::size_t own = places.size() - c.places.size();
    EXPECT_EQ(std::vector<std::string>(places.begin() + std::ptrdiff_t(own), places.end()),
              c.places);
    EXPECT_EQ(messages, CheckerTexts(Utf16(c.text), c.strict));
    rapidjson::Document d;
    d.Parse(publish.c_str());
    const auto& first = d["params"]["diagnostics"][rapidjson::SizeType(own)];
    EXPECT_EQ(std::string(first["message"].GetString()), c.message);
    EXPECT_EQ(first["severity"].GetInt(), c.strict ? 1 : 2);
    std::vector<std::string> related;
    if (first.HasMember("relatedInformation"))
        for (const auto& r : first["relatedInformation"].GetArray()) {
            const auto& range = r["location"]["range"];
            related.push_back(std::to_string(range["start"]["line"].GetInt()) + ":" +
                              std::to_string(range["start"]["character"].GetInt()) + "-" +
                              std::to_string(range["end"]["character"].GetInt()) + " " +
                              r["message"].GetString());
        }
    EXPECT_EQ(related, c.related);
}

INSTANTIATE_TEST_SUITE_P(Lsp, WrongCountTest, ::testing::ValuesIn(kWrongCountCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Applies the edits of a code action's WorkspaceEdit (UTF-16 positions) to text.
void Apply(const rapidjson::Value& action, ClientText& text) {
    const auto& edits = action["edit"]["changes"]["file:///a.hex"];
    // From the last, so that earlier edits' positions still hold.
    for (rapidjson::SizeType i = edits.Size(); i-- > 0;) {
        const auto& r = edits[i]["range"];
        text.Replace(r["start"]["line"].GetUint(), r["start"]["character"].GetUint(),
                     r["end"]["line"].GetUint(), r["end"]["character"].GetUint(),
                     Utf16(edits[i]["newText"].GetString()));
    }
}

struct FixCase {
    const char* name;
    const char* text;
    int line;            // where the actions are asked for
    const char* title;   // of the action applied
    std::vector<std::string> after;  // the places of the fixed text's diagnostics
};

void PrintTo(const FixCase& c, std::ostream* os) { *os << c.name; }

const FixCase kFixCases[] = {
    {"OneChecksum", ":10010000214601360121470136007EFE09D2190141\n:010000000000\n:00000001FF\n", 0,
     "Исправить контрольную сумму",
     {"1:11-13 checksum", "2:7-9 end-of-file"}},
    {"EveryChecksum", ":10010000214601360121470136007EFE09D2190141\n:010000000000\n:00000001FF\n", 1,
     "Исправить все контрольные суммы (2)", {"2:7-9 end-of-file"}},
    {"EndRecordAfterAFinalBreak", ":020100000000FD\n", 0, "Добавить признак конца файла",
     {"1:7-9 end-of-file"}},
    {"EndRecordWithoutAFinalBreak", ":020100000000FD\r\n:0201000000\xD0\x96" "FD", 0,
     "Добавить признак конца файла",
     {"1:11-12 not-hex-digit", "2:7-9 end-of-file"}},
};

class FixTest : public ::testing::TestWithParam<FixCase> {};

TEST_P(FixTest, FixedTextChecksClean) {
    const FixCase& c = GetParam();
    Session session;
    session.Open(c.text);
    const std::string actions = session.Ask(
        "textDocument/codeAction",
        R"({"textDocument":{"uri":"file:///a.hex"},"range":{"start":{"line":)" +
            std::to_string(c.line) + R"(,"character":0},"end":{"line":)" +
            std::to_string(c.line) + R"(,"character":0}},"context":{"diagnostics":[]}})");
    rapidjson::Document d;
    d.Parse(actions.c_str());
    ASSERT_TRUE(d.IsArray()) << actions;
    const rapidjson::Value* chosen = nullptr;
    for (const auto& a : d.GetArray())
        if (std::string(a["title"].GetString()) == c.title) chosen = &a;
    ASSERT_NE(chosen, nullptr) << actions;
    ClientText text(Utf16(c.text));
    Apply(*chosen, text);
    Session fresh;
    fresh.Open(Utf8(text.Text()));
    EXPECT_EQ(Places(fresh.Published()), c.after) << Utf8(text.Text());
}

INSTANTIATE_TEST_SUITE_P(Lsp, FixTest, ::testing::ValuesIn(kFixCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct HoverCase {
    const char* name;
    int line;
    int character;
    const char* text;  // of the hover, or "null"
};

void PrintTo(const HoverCase& c, std::ostream* os) { *os << c.name; }

const char* const kHoverText =
    ":020000040800F2\n:10FFF800214601360121470136007EFE09D21901C9\n:00000001FF\nabc\n"
    ":020000021000EC\n:10FFF800214601360121470136007EFE09D21901C9\n";

const HoverCase kHoverCases[] = {
    {"DataByteAcrossTheWindow", 1, 26,
     "Данные: 214601360121470136007EFE09D21901\nБайт 9 из 16: 36\n"
     "Адрес байта (слова): 0000 (0000)\n"
     "Линейный адрес байта (слова): 0801 0000 (0400 8000)\n"
     "Запись: данные (00), 16 байт, адрес FFF8"},
    // Within a segment the offsets wrap at its 64 KiB.
    {"DataByteWrappingInTheSegment", 5, 26,
     "Данные: 214601360121470136007EFE09D21901\nБайт 9 из 16: 36\n"
     "Адрес байта (слова): 0000 (0000)\n"
     "Линейный адрес байта (слова): 0001 0000 (0000 8000)\n"
     "Запись: данные (00), 16 байт, адрес FFF8"},
    {"Address", 1, 4,
     "Адрес загрузки: FFF8\nЛинейный адрес: 0800 FFF8\nЗапись: данные (00), 16 байт, адрес FFF8"},
    {"Count", 1, 1, "Счетчик байтов: 10 — 16 байт данных\nЗапись: данные (00), 16 байт, адрес FFF8"},
    {"Type", 0, 8, "Тип записи: 04 — смещение адреса"},
    {"AddressRecordData", 0, 10,
     "Данные: 0800\nБайт 1 из 2: 08\nДанные записей до следующей такой записи начинаются с 0800 0000\n"
     "Запись: смещение адреса (04), 2 байт, адрес 0000"},
    {"WrongChecksum", 1, 42,
     "Контрольная сумма: C9\nНайдена C9, ожидается 4A\nЗапись: данные (00), 16 байт, адрес FFF8"},
    {"NoRecord", 3, 1, "null"},
    {"PastTheRecord", 2, 20, "null"},
};

class HoverTest : public ::testing::TestWithParam<HoverCase> {};

TEST_P(HoverTest, FieldDecoded) {
    Session session;
    session.Open(kHoverText);
    const std::string hover =
        session.Ask("textDocument/hover",
                    R"({"textDocument":{"uri":"file:///a.hex"},"position":{"line":)" +
                        std::to_string(GetParam().line) + R"(,"character":)" +
                        std::to_string(GetParam().character) + "}}");
    if (std::string(GetParam().text) == "null") {
        EXPECT_EQ(hover, "null");
        return;
    }
    rapidjson::Document d;
    d.Parse(hover.c_str());
    ASSERT_TRUE(d.IsObject()) << hover;
    EXPECT_STREQ(d["contents"]["value"].GetString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Lsp, HoverTest, ::testing::ValuesIn(kHoverCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SemanticTokens, FieldsAndWrongOnes) {
    Session session;
    session.Open(":0100000041BF\nno record\n:0100000041BE77\n");
    // Start, count, address, type, data, checksum; the wrong checksum and the extra characters
    // carry the modifier.
    EXPECT_EQ(session.Ask("textDocument/semanticTokens/full",
                          R"({"textDocument":{"uri":"file:///a.hex"}})"),
              Canonical(R"({"data":[0,0,1,0,0, 0,1,2,1,0, 0,2,4,2,0, 0,4,2,3,0, 0,2,2,4,0,)"
                        R"( 0,2,2,5,1,)"
                        R"( 2,0,1,0,0, 0,1,2,1,0, 0,2,4,2,0, 0,4,2,3,0, 0,2,2,4,0,)"
                        R"( 0,2,2,5,0, 0,2,2,6,1]})"));
    EXPECT_EQ(session.Ask("textDocument/semanticTokens/range",
                          R"({"textDocument":{"uri":"file:///a.hex"},"range":{"start":{"line":1,)"
                          R"("character":0},"end":{"line":1,"character":3}}})"),
              R"({"data":[]})");
}

TEST(DocumentSymbols, AddressRecordsWithTheirSpans) {
    Session session;
    session.Open(":020000040800F2\n:020100000000FD\n:04000005000000CD2A\n:020000040801F1\n"
                 ":020100000000FD\n:00000001FF\n");
    const std::string symbols =
        session.Ask("textDocument/documentSymbol", R"({"textDocument":{"uri":"file:///a.hex"}})");
    auto symbol = [](const char* name, const char* detail, int kind, int l0, int l1, int c1) {
        return R"({"name":")" + std::string(name) + R"(","detail":")" + detail + R"(","kind":)" +
               std::to_string(kind) + R"(,"range":{"start":{"line":)" + std::to_string(l0) +
               R"(,"character":0},"end":{"line":)" + std::to_string(l1) + R"(,"character":)" +
               std::to_string(c1) + R"(}},"selectionRange":{"start":{"line":)" +
               std::to_string(l0) + R"(,"character":7},"end":{"line":)" + std::to_string(l0) +
               R"(,"character":9}}})";
    };
    EXPECT_EQ(symbols,
              Canonical("[" + symbol("Смещение адреса 0800 (0800 0000)", "строки 1-3", 3, 0, 2, 19) +
                        "," + symbol("Адрес старта 000000CD", "строка 3", 12, 2, 2, 19) + "," +
                        symbol("Смещение адреса 0801 (0801 0000)", "строки 4-5", 3, 3, 4, 15) +
                        "," + symbol("Конец файла", "строка 6", 24, 5, 5, 11) + "]"));
}

}  // namespace
}  // namespace sarvik::testing

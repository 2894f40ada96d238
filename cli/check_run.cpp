#include "check_run.h"

#include "absolute_path.h"
#include "check_options.h"
#include "compare.h"
#include "descriptor_io.h"
#include "file_checks.h"
#include "fill_pattern.h"
#include "hex_kernels.h"
#include "input_copy.h"
#include "long_line_check.h"
#include "message.h"
#include "message_place.h"
#include "nul_refusal.h"
#include "occupancy_map.h"
#include "output_charset.h"
#include "png_file.h"
#include "record_checker.h"
#include "record_layout.h"
#include "replace_file.h"
#include "report.h"
#include "report_sarif.h"
#include "spill_buffer.h"
#include "stream_reader.h"
#include "text_rules.h"
#include "translation.h"
#include "user_locale.h"
#include "windows1251.h"
#include "written_ranges.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

namespace sarvik {

namespace {

// Past this much, a file's held-back report goes to disk (or, for a regular file, the rest of
// the file is looked through for a NUL so the report can be written at once).
constexpr std::size_t kHoldBytes = std::size_t(1) << 20;
// Pieces of whole lines and the parts of a longer line: small enough that one piece's messages
// stay a few MiB even when every character is faulty.
constexpr std::size_t kPieceBytes = std::size_t(64) << 10;
constexpr std::size_t kLineLimit = std::size_t(64) << 10;
// A data record of one byte and its line break: no piece holds more data runs than its size over
// this.
constexpr std::size_t kShortestDataLine = 14;
// How much of a line handed out in parts is kept for its messages' places: its byte count.
constexpr std::size_t kLongLineHead = record::kCount.end;

// The place of a message about a line too long to hold, of which head is the first characters:
// such a line is longer than any record, so its messages are about a character, its start or
// the characters past its record's length.
record::Span LongLinePlace(const Message& m, std::string_view head) {
    if (m.kind == MessageKind::NotHexDigit)
        return {std::size_t(m.position - 1), std::size_t(m.position)};
    if (m.kind == MessageKind::ExtraChars) {
        // Every character is a hex digit then, the byte count's among them.
        const std::size_t at = std::size_t(
            record::RecordLength(record::FieldValue(head.data(), head.size(), record::kCount)));
        return {at, at + std::size_t(m.value)};
    }
    return MessagePlace(m, LineText::Narrow(head));
}

// Standard output written with every write checked.
class StandardOutput {
public:
    // Writes all bytes; after a failure writes nothing more and returns false.
    bool Write(std::string_view bytes) {
        if (m_errorNumber == 0)
            m_errorNumber = WriteFully(STDOUT_FILENO, bytes.data(), bytes.size());
        return m_errorNumber == 0;
    }

    // The system's error number of the failed write, or 0.
    int ErrorNumber() const { return m_errorNumber; }

private:
    int m_errorNumber = 0;
};

// The lines of a piece of whole lines, found by their numbers in order, for the messages that
// point into them.
class PieceLines {
public:
    // Starts on piece, whose first line is line number first.
    void Start(std::string_view piece, std::uint64_t first) {
        m_rest = piece;
        m_next = first;
        m_line = {};
        m_number = 0;
    }

    // The line numbered number (without its break), at or after the last one asked for.
    std::string_view Line(std::uint64_t number) {
        while (m_number < number && !m_rest.empty()) {
            // Record lines are mostly hex digits: the kernel passes over them in vectors.
            const auto* const begin = reinterpret_cast<const unsigned char*>(m_rest.data());
            const auto* const end = begin + m_rest.size();
            const unsigned char* p = begin;
            while ((p = kernels::SkipHexDigits(p, end)) < end && !text::IsFileBreak(*p)) ++p;
            m_line = m_rest.substr(0, std::size_t(p - begin));
            m_rest.remove_prefix(std::size_t(text::AfterBreak(p, end, text::kFileBreaks) - begin));
            m_number = m_next++;
        }
        return m_number == number ? m_line : std::string_view();
    }

private:
    std::string_view m_rest;
    std::string_view m_line;
    std::uint64_t m_next = 1;
    std::uint64_t m_number = 0;
};

class CheckRun {
public:
    CheckRun(const CheckOptions& options, const OutputCharset& charset)
        : m_options(options), m_charset(charset) {}

    int Run();

private:
    int CheckFile(const std::string& path, CompareSide* side = nullptr);
    int CheckFileOrRefuse(const std::string& path, CompareSide* side);
    bool Reread(const std::string& path, RangeCollector& image, RangeCollector* sixteen,
                std::string* failure);
    bool Replay(InputCopy& copy, RangeCollector& image, RangeCollector* sixteen,
                std::string* failure);
    int Compare();
    bool Shows();
    std::string NotShownText() const;
    std::string ShownName(const std::string& path) const;
    bool Hold(StreamReader& stream, const std::string& path, bool& known, std::string* failure);
    bool DrainHeld();
    void PrintError(std::string_view text) const;
    std::string OwnText(std::string_view utf8) const { return m_charset.Convert(utf8); }
    std::string Translated(const char* msgid, std::initializer_list<std::string_view> args) const;
    std::string StreamError(const StreamReader& stream, const std::string& path) const;
    std::string TemporaryFileError(const std::string& folder, const std::string& reason) const;
    bool MapIsAnInput() const;

    const CheckOptions& m_options;
    const OutputCharset& m_charset;
    StandardOutput m_out;
    SpillBuffer m_held{kHoldBytes};
    std::optional<OccupancyMap> m_map;
    bool m_outputFailed = false;
    SarifLog m_sarif;
    std::uint64_t m_shown = 0;     // messages printed so far, in all files
    std::uint64_t m_notShown = 0;  // messages left out past --max-messages
};

bool CheckRun::Shows() {
    if (m_options.maxMessages == 0 || m_shown < m_options.maxMessages) {
        ++m_shown;
        return true;
    }
    ++m_notShown;
    return false;
}

std::string CheckRun::NotShownText() const {
    return FillPattern(Tr("messages not shown: %s (--max-messages=%s)"),
                       {std::to_string(m_notShown), std::to_string(m_options.maxMessages)});
}

void CheckRun::PrintError(std::string_view text) const {
    std::string line = "sarvik-check: ";
    line.append(text);
    line.push_back('\n');
    std::fputs(line.c_str(), stderr);
}

std::string CheckRun::Translated(const char* msgid,
                                 std::initializer_list<std::string_view> args) const {
    // Names and reasons are the user's bytes already; only the program's own text is converted.
    return FillPattern(Tr(msgid), args, [this](std::string_view t) { return OwnText(t); });
}

std::string CheckRun::ShownName(const std::string& path) const {
    return path == "-" && !m_options.stdinName.empty() ? m_options.stdinName : path;
}

std::string CheckRun::StreamError(const StreamReader& stream, const std::string& path) const {
    if (stream.ErrorNumber() != 0)
        return ShownName(path) + ": " + SystemReason(stream.ErrorNumber());
    const NulWording wording{
        Tr("File %s holds a NUL byte at line %s, character %s"),
        Tr("Standard input holds a NUL byte at line %s, character %s"),
        Tr("the file is in UTF-16; save it as ASCII or Windows-1251 text"),
        Tr("after line %s the file is filled with NUL bytes: the transfer seems to have been cut "
           "off"),
    };
    const std::string name = path == "-" ? m_options.stdinName : AbsolutePath(path);
    return NulRefusal(wording, name.empty() ? nullptr : &name, stream.Nul(),
                      [this](std::string_view t) { return OwnText(t); });
}

std::string CheckRun::TemporaryFileError(const std::string& folder,
                                         const std::string& reason) const {
    return Translated("temporary file in %s: %s", {folder, reason});
}

// Keeps the held-back report bounded; once the file is known to hold no NUL, writes it out. On a
// failure returns false with *failure the text to print, or empty when the output failed.
bool CheckRun::Hold(StreamReader& stream, const std::string& path, bool& known,
                    std::string* failure) {
    std::string& memory = m_held.Memory();
    if (known) {
        if (memory.size() < (std::size_t(64) << 10)) return true;
        m_outputFailed = !m_out.Write(memory);
        memory.clear();
        return !m_outputFailed;
    }
    if (memory.size() < kHoldBytes) return true;
    std::string error;
    if (stream.CanLookAhead()) {
        if (!stream.CheckRest(&error)) {
            *failure = StreamError(stream, path);
            return false;
        }
        known = true;
        m_outputFailed = !DrainHeld();
        return !m_outputFailed;
    }
    if (m_held.Settle(&error)) return true;
    *failure = TemporaryFileError(m_held.Folder(), error);
    return false;
}

bool CheckRun::DrainHeld() {
    std::string error;
    if (m_held.Drain([this](std::string_view b) { return m_out.Write(b); }, &error)) return true;
    // Reading the held report back failed: a failed output, as far as the user can tell.
    if (m_out.ErrorNumber() == 0) PrintError(TemporaryFileError(m_held.Folder(), error));
    return false;
}

// Checks one file ("-" for standard input) on a clear map and writes its report, keeping its
// image in side when given; returns the file's exit status.
int CheckRun::CheckFile(const std::string& path, CompareSide* side) {
    StreamReader stream(kPieceBytes, kLineLimit);
    std::string error;
    const bool opened = path == "-" ? stream.OpenStandardInput(&error) : stream.Open(path, &error);
    if (!opened) {
        PrintError(StreamError(stream, path));
        return kExitTrouble;
    }
    const std::string name = ShownName(path);
    const std::string prefix = m_options.files.size() > 1 ? name + ": " : std::string();
    const bool sarif = m_options.format == ReportFormat::Sarif;
    const ReportStyle style{name, prefix, m_options.format == ReportFormat::Gnu, m_options.linear,
                            m_options.columnUnit};
    MessageWriter writer(style, m_charset);
    const std::string uri = sarif ? SarifUri(name) : std::string();
    const std::uint64_t resultsBefore = m_sarif.Results();
    const std::uint64_t shownBefore = m_shown;
    const std::uint64_t notShownBefore = m_notShown;
    // Only the GNU form and SARIF say where in its line a message points.
    const bool placed = m_options.format != ReportFormat::Plain;
    PieceLines lines;
    // The line handed out in parts, by its number, and its first characters: all that its
    // messages' places need, as its messages are about a character, its start or its length.
    std::uint64_t longLineNumber = 0;
    std::string longLineHead;
    MessageList messages;
    DataRunList runs;
    // Room for the data runs of any piece at once: the list then never moves as it grows, and
    // only the pages its runs fill are touched, each of which costs more than the run's check.
    runs.reserve(kPieceBytes / kShortestDataLine + 1);
    // The map is 1 MiB of pixels: only a run that writes it touches it. The checker marks the
    // 16-bit addresses itself; a window of linear addresses is painted from the data runs.
    if (!m_options.mapPath.empty() && !m_map) m_map.emplace();
    std::optional<WindowPainter> window;
    if (m_map && m_options.linear) window.emplace(*m_map, m_options.window);
    RecordChecker checker =
        m_map && !window ? RecordChecker(messages, *m_map, &runs) : RecordChecker(messages, runs);
    // The checker counts the lines anyway: a NUL in a pipe is placed by its count.
    stream.CountLinesBy([&checker] { return std::uint64_t(checker.LineCount()); });
    // Overlaps are found in linear addresses in every run, so that bytes written again
    // differently are never silent; --ranges without --linear lists the 16-bit addresses. A file
    // is first looked through for overlaps without its bytes, which would cost memory of the
    // image's size, and read again only when it has some: a regular file named by its path from
    // the file itself, any other input from the copy of its data runs and bases kept as they
    // come. A compared file keeps its bytes at once.
    const bool keepBytes = side != nullptr;
    std::optional<InputCopy> copy;
    if (!keepBytes && (path == "-" || !stream.CanLookAhead())) copy.emplace();
    const bool sixteenBits = m_options.ranges && !m_options.linear;
    std::vector<std::uint8_t> bytes;
    if (keepBytes) checker.KeepBytes(&bytes);
    std::optional<RangeCollector> ownImage;
    RangeCollector* image = side ? &side->image : keepBytes ? &ownImage.emplace(true) : nullptr;
    std::optional<RangeCollector> sixteen;
    std::optional<OverlapFinder> finder;
    std::optional<OverlapFinder> finder16;
    if (keepBytes && sixteenBits) sixteen.emplace(false);
    if (!keepBytes) finder.emplace(true);
    if (!keepBytes && sixteenBits) finder16.emplace(false);
    FileFacts facts;
    std::optional<LongLineCheck> longLine;
    const char16_t* const table = Windows1251Table();
    bool errors = false;
    bool known = false;  // the whole file is known to hold no NUL
    std::string failure;
    auto report = [&] {
        // After a failure nothing more is printed, and the run ends at the next piece.
        if (!failure.empty() || m_outputFailed) {
            messages.clear();
            runs.clear();
            bytes.clear();
            return;
        }
        for (const Message& m : messages) {
            const Severity severity = SeverityOf(m.kind);
            errors = errors || severity == Severity::Error ||
                     (m_options.strict && severity == Severity::Warning);
            facts.Take(m);
            if (side) side->Take(m);
            // The severities run from the worst.
            if (m_options.quiet || severity > m_options.severity || !Shows()) continue;
            std::string& out = m_held.Memory();
            if (!placed) {
                writer.Append(m, {}, out);
            } else {
                const bool inLongLine = m.line == longLineNumber;
                const LineText line = LineText::Narrow(inLongLine ? std::string_view(longLineHead)
                                                                  : lines.Line(m.line));
                const record::Span place =
                    inLongLine ? LongLinePlace(m, longLineHead) : MessagePlace(m, line);
                if (sarif)
                    m_sarif.AppendResult(uri, m, place, line, out);
                else
                    writer.Append(m, place, out);
            }
            if (out.size() >= kHoldBytes && !Hold(stream, path, known, &failure)) break;
        }
        if (image) image->Take(messages, runs, bytes);
        if (sixteen) sixteen->Take(messages, runs, bytes);
        if (finder) finder->Take(messages, runs);
        if (finder16) finder16->Take(messages, runs);
        if (window) window->Take(messages, runs);
        messages.clear();
        runs.clear();
        bytes.clear();
    };
    // Ends the line handed out in parts; one that blanks made too long to hold may still be a
    // record, so the copy keeps what that record gave when it shapes the image.
    const auto finishLongLine = [&] {
        longLine->Finish();
        if (!copy || !ShapesImage(messages, runs)) return;
        std::string reason;
        if (!copy->Keep(longLine->CheckedRecord(), longLineNumber, messages, runs, &reason))
            failure = TemporaryFileError(copy->Folder(), reason);
    };
    std::string_view piece;
    while (failure.empty() && !m_outputFailed && stream.NextBytes(&piece, &error)) {
        if (stream.PieceIsLinePart()) {
            if (!longLine) {
                longLine.emplace(checker, messages, table, report);
                longLineNumber = std::uint64_t(checker.LineCount()) + 1;
                longLineHead.assign(piece.substr(0, kLongLineHead));
            }
            const bool ends = text::IsFileBreak(static_cast<unsigned char>(piece.back()));
            if (!longLine->Feed(ends ? piece.substr(0, piece.size() - 1) : piece)) {
                failure = TemporaryFileError(longLine->Folder(), longLine->Error());
                break;
            }
            if (ends) {
                finishLongLine();
                longLine.reset();
                if (!failure.empty()) break;
            }
        } else {
            // The checker reads the bytes itself: decoding them to UTF-16 first took about two
            // fifths of the time of checking a big file.
            const std::uint64_t firstLine = std::uint64_t(checker.LineCount()) + 1;
            if (placed) lines.Start(piece, firstLine);
            checker.CheckLines(piece, table);
            std::string reason;
            if (copy && ShapesImage(messages, runs) &&
                !copy->Keep(piece, firstLine, messages, runs, &reason)) {
                failure = TemporaryFileError(copy->Folder(), reason);
                break;
            }
        }
        report();
        if (failure.empty() && !m_outputFailed) Hold(stream, path, known, &failure);
    }
    if (failure.empty() && !m_outputFailed && !error.empty()) failure = StreamError(stream, path);
    if (failure.empty() && !m_outputFailed && longLine) {
        finishLongLine();
        report();
    }
    if (failure.empty() && !m_outputFailed && finder &&
        (finder->Found() || (finder16 && finder16->Found()))) {
        image = &ownImage.emplace(true);
        if (sixteenBits) sixteen.emplace(false);
        if (copy)
            Replay(*copy, *image, sixteen ? &*sixteen : nullptr, &failure);
        else
            Reread(path, *image, sixteen ? &*sixteen : nullptr, &failure);
    }
    if (m_outputFailed) return kExitTrouble;
    if (!failure.empty()) {
        // Nothing of the file is printed: neither its results nor what they counted.
        m_held.Discard();
        m_sarif.SetResults(resultsBefore);
        m_shown = shownBefore;
        m_notShown = notShownBefore;
        PrintError(failure);
        return kExitTrouble;
    }
    const WrittenRanges32 ranges = image ? image->Ranges() : WrittenOnly(finder->Written());
    for (const FileFinding& finding :
         CheckWholeFile(facts, m_options.strict, ranges, m_options.linear)) {
        errors = errors || finding.severity == Severity::Error;
        if (m_options.quiet || finding.severity > m_options.severity || !Shows()) continue;
        // At the line after the last, where a missing end-of-file record would be.
        const std::uint64_t line = std::uint64_t(checker.LineCount()) + 1;
        if (sarif)
            m_sarif.AppendFileResult(uri, finding, line, m_held.Memory());
        else
            writer.AppendFileLine(finding.severity, line, finding.text, m_held.Memory());
    }
    if (m_options.ranges && !m_options.quiet)
        AppendRanges(sixteen    ? sixteen->Ranges()
                     : finder16 ? WrittenOnly(finder16->Written())
                                : ranges,
                     style, m_charset, m_held.Memory());
    m_outputFailed = !DrainHeld();
    if (m_outputFailed) return kExitTrouble;
    return errors ? kExitErrors : kExitClean;
}

bool CheckRun::MapIsAnInput() const {
    struct stat map {};
    if (stat(m_options.mapPath.c_str(), &map) != 0) return false;
    for (const std::string& path : m_options.files) {
        struct stat input {};
        const int got = path == "-" ? fstat(STDIN_FILENO, &input) : stat(path.c_str(), &input);
        if (got == 0 && input.st_dev == map.st_dev && input.st_ino == map.st_ino) return true;
    }
    return false;
}

// Reads the file at path again into image and sixteen, with its bytes; on a failure returns false
// with *failure the text to print.
bool CheckRun::Reread(const std::string& path, RangeCollector& image, RangeCollector* sixteen,
                      std::string* failure) {
    StreamReader stream(kPieceBytes, kLineLimit);
    std::string error;
    if (!stream.Open(path, &error)) {
        *failure = StreamError(stream, path);
        return false;
    }
    MessageList messages;
    DataRunList runs;
    std::vector<std::uint8_t> bytes;
    RecordChecker checker(messages, runs);
    checker.KeepBytes(&bytes);
    const auto take = [&] {
        image.Take(messages, runs, bytes);
        if (sixteen) sixteen->Take(messages, runs, bytes);
        messages.clear();
        runs.clear();
        bytes.clear();
    };
    const char16_t* const table = Windows1251Table();
    std::optional<LongLineCheck> longLine;
    std::string_view piece;
    while (stream.NextBytes(&piece, &error)) {
        if (stream.PieceIsLinePart()) {
            if (!longLine) longLine.emplace(checker, messages, table, take);
            const bool ends = text::IsFileBreak(static_cast<unsigned char>(piece.back()));
            if (!longLine->Feed(ends ? piece.substr(0, piece.size() - 1) : piece)) {
                *failure = TemporaryFileError(longLine->Folder(), longLine->Error());
                return false;
            }
            if (ends) {
                longLine->Finish();
                longLine.reset();
            }
        } else {
            checker.CheckLines(piece, table);
        }
        take();
    }
    if (!error.empty()) {
        *failure = StreamError(stream, path);
        return false;
    }
    if (longLine) longLine->Finish();
    take();
    return true;
}

// Gathers what copy kept into image and sixteen, with the bytes; on a failure returns false with
// *failure the text to print.
bool CheckRun::Replay(InputCopy& copy, RangeCollector& image, RangeCollector* sixteen,
                      std::string* failure) {
    std::string error;
    const bool replayed = copy.Replay(
        [&](const MessageList& messages, const DataRunList& runs,
            const std::vector<std::uint8_t>& bytes) {
            image.Take(messages, runs, bytes);
            if (sixteen) sixteen->Take(messages, runs, bytes);
        },
        &error);
    if (!replayed) *failure = TemporaryFileError(copy.Folder(), error);
    return replayed;
}

// CheckFile with an allocation that fails reported as the file's trouble.
int CheckRun::CheckFileOrRefuse(const std::string& path, CompareSide* side) {
    try {
        return CheckFile(path, side);
    } catch (const std::bad_alloc&) {
        m_held.Discard();
        PrintError(ShownName(path) + ": " + OwnText(Tr("out of memory")));
        return kExitTrouble;
    }
}

// Checks both files, then prints how their images differ; the status is the comparison's.
int CheckRun::Compare() {
    CompareSide sides[2];
    for (int k = 0; k < 2; ++k) {
        const int status = CheckFileOrRefuse(m_options.files[std::size_t(k)], &sides[k]);
        if (m_outputFailed || status == kExitTrouble) return kExitTrouble;
    }
    try {
        const Comparison comparison = CompareImages(sides[0], sides[1]);
        if (!m_options.quiet) {
            std::string out;
            AppendComparison(comparison, sides[0], sides[1], ShownName(m_options.files[0]),
                             ShownName(m_options.files[1]), m_charset, out);
            m_outputFailed = !m_out.Write(out);
            if (m_outputFailed) return kExitTrouble;
        }
        return comparison.Same() ? kExitClean : kExitErrors;
    } catch (const std::bad_alloc&) {
        PrintError(OwnText(Tr("out of memory")));
        return kExitTrouble;
    }
}

int CheckRun::Run() {
    if (m_options.compare) {
        const int status = Compare();
        if (m_outputFailed && m_out.ErrorNumber() != 0)
            PrintError(Translated("standard output: %s", {SystemReason(m_out.ErrorNumber())}));
        if (m_notShown > 0)
            PrintError(Translated("messages not shown: %s (--max-messages=%s)",
                                  {std::to_string(m_notShown), std::to_string(m_options.maxMessages)}));
        return status;
    }
    if (!m_options.mapPath.empty() && MapIsAnInput()) {
        PrintError(
            Translated("%s: the map cannot replace a file being checked", {m_options.mapPath}));
        return kExitTrouble;
    }
    const bool sarif = m_options.format == ReportFormat::Sarif && !m_options.quiet;
    if (sarif) {
        std::string head;
        SarifLog::AppendHead(head);
        if (!m_out.Write(head)) {
            PrintError(Translated("standard output: %s", {SystemReason(m_out.ErrorNumber())}));
            return kExitTrouble;
        }
    }
    int status = kExitClean;
    for (const std::string& path : m_options.files) {
        if (m_map) m_map->Clear();
        const int fileStatus = CheckFileOrRefuse(path, nullptr);
        if (m_outputFailed) {
            if (m_out.ErrorNumber() != 0)
                PrintError(Translated("standard output: %s", {SystemReason(m_out.ErrorNumber())}));
            return kExitTrouble;
        }
        if (fileStatus > status) status = fileStatus;
        if (fileStatus == kExitTrouble || m_options.mapPath.empty()) continue;
        const std::string png =
            EncodeRgbPng(m_map->Data(), OccupancyMap::Width, OccupancyMap::Height);
        std::string error;
        // The reason of a failure comes in the user's language.
        UseUserLocale();
        bool locked = false;
        if (!ReplaceFile(m_options.mapPath, png, &error, &locked)) {
            // The system's text for a held lock ("Resource temporarily unavailable") names no
            // other writer.
            PrintError(locked ? Translated("%s: another program is writing this file; try again "
                                           "once it has finished",
                                           {m_options.mapPath})
                              : m_options.mapPath + ": " + error);
            status = kExitTrouble;
        }
    }
    if (m_notShown > 0)
        PrintError(Translated("messages not shown: %s (--max-messages=%s)",
                              {std::to_string(m_notShown), std::to_string(m_options.maxMessages)}));
    if (sarif) {
        std::string tail;
        m_sarif.AppendTail(status != kExitTrouble, status, m_notShown > 0 ? NotShownText() : "",
                           tail);
        if (!m_out.Write(tail)) {
            PrintError(Translated("standard output: %s", {SystemReason(m_out.ErrorNumber())}));
            return kExitTrouble;
        }
    }
    return status;
}

}  // namespace

int RunSarvikCheck(const std::vector<std::string>& arguments) {
    ParsedArguments parsed = ParseCheckArguments(arguments);
    std::string charsetError;
    std::unique_ptr<OutputCharset> charset =
        OutputCharset::Choose(parsed.options.encoding, &charsetError);
    if (!charset) charset = OutputCharset::Choose(std::string(), nullptr);
    if (parsed.error.empty() && !charsetError.empty()) parsed.error = charsetError;
    if (!parsed.error.empty()) {
        const std::string text = "sarvik-check: " + charset->Convert(parsed.error) + "\n" +
                                 charset->Convert(Tr("Try 'sarvik-check --help' for more "
                                                     "information.")) +
                                 "\n";
        std::fputs(text.c_str(), stderr);
        return kExitTrouble;
    }
    StandardOutput out;
    if (parsed.options.help || parsed.options.version) {
        const std::string text =
            parsed.options.help ? charset->Convert(CheckHelpText()) : CheckVersionText();
        if (out.Write(text)) return kExitClean;
        const std::string error =
            "sarvik-check: " +
            FillPattern(Tr("standard output: %s"), {SystemReason(out.ErrorNumber())},
                        [&charset](std::string_view t) { return charset->Convert(t); }) +
            "\n";
        std::fputs(error.c_str(), stderr);
        return kExitTrouble;
    }
    try {
        return CheckRun(parsed.options, *charset).Run();
    } catch (const std::bad_alloc&) {
        std::fputs("sarvik-check: ", stderr);
        std::fputs(Tr("out of memory"), stderr);
        std::fputs("\n", stderr);
        return kExitTrouble;
    }
}

}  // namespace sarvik

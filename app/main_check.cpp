// sarvik-check: checks Intel HEX files from the command line with the window's checker and
// prints its messages exactly as the message list shows them.

#include "address_ranges.h"
#include "message.h"
#include "occupancy_map.h"
#include "png_file.h"
#include "record_checker.h"
#include "text_decoder.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kExitClean = 0;
constexpr int kExitErrors = 1;
constexpr int kExitTrouble = 2;

constexpr const char* kHelp =
    "Использование: sarvik-check [ПАРАМЕТРЫ] ФАЙЛ...\n"
    "Проверяет записи Intel HEX в текстовых файлах (Windows-1251) и выводит сообщения\n"
    "проверки в UTF-8, по одному в строке, как их показывает окно Sarvik.\n"
    "ФАЙЛ \"-\" - стандартный ввод. Если файлов несколько, каждое сообщение начинается\n"
    "с имени файла и \": \".\n"
    "\n"
    "Параметры:\n"
    "  --format=gnu  выводить сообщения как ФАЙЛ:СТРОКА:СТОЛБЕЦ: error|warning|note: текст,\n"
    "              понятно редакторам (Vim, Emacs, VS Code)\n"
    "  --ranges    после сообщений вывести занятые диапазоны адресов и диапазоны,\n"
    "              записанные повторно, с номерами строк записей\n"
    "  --map PNG   записать карту занятости адресов (256 x 1024) в файл PNG;\n"
    "              только для одного файла\n"
    "  --help      показать эту справку\n"
    "\n"
    "Код возврата: 0 - нет сообщений \"ОШИБКА!\", 1 - такие сообщения есть,\n"
    "2 - неверные параметры или файл не удалось прочитать.\n";

// Everything here is standard library and POSIX: loading Qt would be a fifth of the time of
// checking a big file.
struct Options {
    std::vector<std::string> files;
    std::string mapPath;  // empty when no map is asked for
    bool gnuFormat = false;
    bool ranges = false;
    std::string badFormat;  // a --format value that is not known
    bool help = false;
};

// One command-line option: a new option is one more row here.
struct OptionSpec {
    std::string_view name;
    bool takesValue;
    void (*apply)(Options& options, const std::string& value);
};

const OptionSpec kOptions[] = {
    {"--help", false, [](Options& o, const std::string&) { o.help = true; }},
    {"-h", false, [](Options& o, const std::string&) { o.help = true; }},
    {"--map", true, [](Options& o, const std::string& v) { o.mapPath = v; }},
    {"--format", true,
     [](Options& o, const std::string& v) {
         o.gnuFormat = v == "gnu";
         if (v != "gnu" && v != "plain") o.badFormat = v;
     }},
    {"--ranges", false, [](Options& o, const std::string&) { o.ranges = true; }},
};

// Fills options from the arguments; returns the usage error without its full stop, or an empty
// text when the arguments are fine.
std::string ParseArguments(int argc, char** argv, Options& options) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            options.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = arg.find('=');
        const std::string name(arg.substr(0, equals));
        const OptionSpec* known = nullptr;
        for (const OptionSpec& s : kOptions)
            if (s.name == name) known = &s;
        if (!known) return "Неизвестный параметр " + std::string(arg);
        std::string value;
        if (known->takesValue) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            if (value.empty()) return "Параметру " + name + " нужно значение";
        } else if (equals != std::string_view::npos) {
            return "Параметру " + name + " не нужно значение";
        }
        known->apply(options, value);
    }
    if (options.help) return {};
    if (options.files.empty()) return "Не указан ФАЙЛ";
    if (!options.badFormat.empty()) return "Неизвестный формат вывода " + options.badFormat;
    if (!options.mapPath.empty() && options.files.size() != 1)
        return "Параметр --map допустим только с одним файлом";
    return {};
}

// Standard output gathered in one reused buffer and written in large blocks.
class Output {
public:
    ~Output() { Flush(); }

    std::string& Buffer() { return m_buffer; }

    // Writes the buffer out once it has grown large.
    void FlushIfFull() {
        if (m_buffer.size() >= (std::size_t(1) << 20)) Flush();
    }

    // Writes everything gathered so far.
    void Flush() {
        if (!m_buffer.empty()) std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout);
        m_buffer.clear();
        std::fflush(stdout);
    }

private:
    std::string m_buffer;
};

void PrintError(const std::string& text) { std::fprintf(stderr, "%s.\n", text.c_str()); }

// How one file's results are printed.
struct Report {
    std::string_view name;    // the file as named on the command line
    std::string_view prefix;  // put before each plain line
    bool gnu;                 // FILE:LINE:COLUMN: severity: text
    bool ranges;              // the address ranges after the messages
};

const char* GnuSeverity(sarvik::Severity severity) {
    switch (severity) {
        case sarvik::Severity::Error:
            return "error";
        case sarvik::Severity::Warning:
            return "warning";
        case sarvik::Severity::Info:
            break;
    }
    return "note";
}

// Appends the message as one output line; text is a reused scratch buffer.
void AppendMessageLine(const sarvik::Message& m, const Report& report, std::u16string& text,
                       std::string& buffer) {
    if (report.gnu) {
        // Editors jump to the column of an offending character, otherwise to the line's start.
        const std::uint32_t column = m.kind == sarvik::MessageKind::NotHexDigit ? m.position : 1;
        buffer.append(report.name);
        buffer.push_back(':');
        buffer.append(std::to_string(m.line));
        buffer.push_back(':');
        buffer.append(std::to_string(column));
        buffer.append(": ");
        buffer.append(GnuSeverity(sarvik::SeverityOf(m.kind)));
        buffer.append(": ");
    } else {
        buffer.append(report.prefix);
    }
    text.clear();
    sarvik::AppendMessageText(m, text);
    sarvik::AppendUtf8(text, buffer);
    buffer.push_back('\n');
}

std::string RangeText(sarvik::AddressRange range) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X-%04X", unsigned(range.first), unsigned(range.last));
    return text;
}

// Appends the written ranges of the map, then each range written more than once with the lines
// of the records that write it.
void AppendRanges(const sarvik::OccupancyMap& map, const sarvik::DataRunList& runs,
                  const Report& report, std::string& buffer) {
    const std::vector<sarvik::AddressRange> written = sarvik::WrittenRanges(map);
    const std::vector<sarvik::AddressRange> overwritten = sarvik::OverwrittenRanges(map);
    buffer.append(report.prefix);
    buffer.append(written.empty() ? "Занятые адреса: нет\n" : "Занятые адреса:\n");
    for (const sarvik::AddressRange& range : written)
        buffer.append(report.prefix).append("  ").append(RangeText(range)).push_back('\n');
    buffer.append(report.prefix);
    buffer.append(overwritten.empty() ? "Записаны повторно: нет\n" : "Записаны повторно:\n");
    for (const sarvik::AddressRange& range : overwritten) {
        buffer.append(report.prefix).append("  ").append(RangeText(range)).append(": строки");
        const char* separator = " ";
        for (std::uint32_t line : sarvik::LinesWriting(runs, range)) {
            buffer.append(separator).append(std::to_string(line));
            separator = ", ";
        }
        buffer.push_back('\n');
    }
}

// Checks one file ("-" for standard input) on a clear map, printing its results as report says;
// returns the file's exit status. The output buffer must be empty on entry.
int CheckFile(const std::string& path, const Report& report, sarvik::OccupancyMap& map,
              Output& out) {
    // A file's messages are held back until it is known to hold no NUL byte, since a refused
    // file prints nothing; past this size the rest of the file is checked for NUL first instead.
    constexpr std::size_t kHoldLimit = std::size_t(8) << 20;
    sarvik::TextFileStream stream;
    std::string error;
    const bool opened = path == "-" ? stream.OpenStandardInput(&error) : stream.Open(path, &error);
    if (!opened) {
        PrintError(error);
        return kExitTrouble;
    }
    sarvik::MessageList messages;
    sarvik::DataRunList runs;
    sarvik::RecordChecker checker(messages, map, report.ranges ? &runs : nullptr);
    std::u16string text;
    std::string& buffer = out.Buffer();
    bool errors = false;
    bool known = false;  // the whole file is known to hold no NUL
    // The checker reads the bytes itself: decoding them to UTF-16 first took about two fifths of
    // the time of checking a big file.
    const char16_t* const table = sarvik::Windows1251Table();
    std::string_view piece;
    while (stream.NextBytes(&piece, &error)) {
        checker.CheckLines(piece, table);
        for (const sarvik::Message& m : messages) {
            errors = errors || sarvik::SeverityOf(m.kind) == sarvik::Severity::Error;
            AppendMessageLine(m, report, text, buffer);
        }
        messages.clear();
        if (!known && buffer.size() >= kHoldLimit) {
            if (!stream.CheckRest(&error)) break;
            known = true;
        }
        if (known) out.FlushIfFull();
    }
    if (!error.empty()) {
        buffer.clear();
        PrintError(error);
        return kExitTrouble;
    }
    if (report.ranges) AppendRanges(map, runs, report, buffer);
    return errors ? kExitErrors : kExitClean;
}

// Writes the map's pixels, exactly as they are, to a PNG file.
bool WriteMap(const sarvik::OccupancyMap& map, const std::string& path) {
    std::string error;
    if (sarvik::WriteRgbPng(map.Data(), sarvik::OccupancyMap::Width, sarvik::OccupancyMap::Height,
                            path, &error))
        return true;
    PrintError(error);
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    const std::string usageError = ParseArguments(argc, argv, options);
    if (!usageError.empty()) {
        PrintError(usageError);
        std::fputs("Справка: sarvik-check --help\n", stderr);
        return kExitTrouble;
    }
    if (options.help) {
        std::fputs(kHelp, stdout);
        return kExitClean;
    }
    sarvik::OccupancyMap map;
    Output out;
    int status = kExitClean;
    bool mapFresh = true;  // a new map is already clear
    for (const std::string& path : options.files) {
        if (!mapFresh) map.Clear();
        mapFresh = false;
        const std::string prefix = options.files.size() > 1 ? path + ": " : std::string();
        const Report report{path, prefix, options.gnuFormat, options.ranges};
        const int fileStatus = CheckFile(path, report, map, out);
        out.Flush();
        if (fileStatus > status) status = fileStatus;
        if (fileStatus != kExitTrouble && !options.mapPath.empty() &&
            !WriteMap(map, options.mapPath))
            status = kExitTrouble;
    }
    return status;
}

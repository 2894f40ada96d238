// sarvik-check: checks Intel HEX files from the command line with the window's checker and
// prints its messages exactly as the message list shows them.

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
        const OptionSpec* spec = nullptr;
        for (const OptionSpec& s : kOptions)
            if (s.name == name) spec = &s;
        if (!spec) return "Неизвестный параметр " + std::string(arg);
        std::string value;
        if (spec->takesValue) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < argc) {
                value = argv[++i];
            }
            if (value.empty()) return "Параметру " + name + " нужно значение";
        } else if (equals != std::string_view::npos) {
            return "Параметру " + name + " не нужно значение";
        }
        spec->apply(options, value);
    }
    if (options.help) return {};
    if (options.files.empty()) return "Не указан ФАЙЛ";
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

// Checks one file ("-" for standard input) on a clear map, printing its messages each after
// prefix; returns the file's exit status. The output buffer must be empty on entry.
int CheckFile(const std::string& path, std::string_view prefix, sarvik::OccupancyMap& map,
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
    sarvik::RecordChecker checker(messages, map);
    std::u16string text;
    std::string& buffer = out.Buffer();
    bool errors = false;
    bool known = false;  // the whole file is known to hold no NUL
    std::u16string_view piece;
    while (stream.Next(&piece, &error)) {
        checker.CheckLines(piece);
        for (const sarvik::Message& m : messages) {
            errors = errors || sarvik::SeverityOf(m.kind) == sarvik::Severity::Error;
            text.clear();
            sarvik::AppendMessageText(m, text);
            buffer.append(prefix);
            sarvik::AppendUtf8(text, buffer);
            buffer.push_back('\n');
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
        const int fileStatus = CheckFile(path, prefix, map, out);
        out.Flush();
        if (fileStatus > status) status = fileStatus;
        if (fileStatus != kExitTrouble && !options.mapPath.empty() &&
            !WriteMap(map, options.mapPath))
            status = kExitTrouble;
    }
    return status;
}

#include "check_options.h"

#include "fill_pattern.h"
#include "report.h"
#include "text_rules.h"
#include "translation.h"

#include <algorithm>

#ifndef SARVIK_VERSION
#error "SARVIK_VERSION must name the program's version"
#endif

namespace sarvik {

namespace {

// The message severities by the words editors read, as the GNU-style report writes them.
bool ReadSeverity(const std::string& word, Severity* severity) {
    for (const Severity s : {Severity::Error, Severity::Warning, Severity::Info})
        if (word == GnuSeverity(s)) {
            *severity = s;
            return true;
        }
    return false;
}

// One command-line option: a new option is one more row here.
struct OptionRow {
    std::string_view name;
    bool takesValue;
    void (*apply)(ParsedArguments& parsed, const std::string& value);
};

// Keeps the first of several usage errors.
void SetError(ParsedArguments& parsed, std::string error) {
    if (parsed.error.empty()) parsed.error = std::move(error);
}

const OptionRow kOptions[] = {
    {"--help", false, [](ParsedArguments& p, const std::string&) { p.options.help = true; }},
    {"-h", false, [](ParsedArguments& p, const std::string&) { p.options.help = true; }},
    {"--version", false, [](ParsedArguments& p, const std::string&) { p.options.version = true; }},
    {"--quiet", false, [](ParsedArguments& p, const std::string&) { p.options.quiet = true; }},
    {"-q", false, [](ParsedArguments& p, const std::string&) { p.options.quiet = true; }},
    {"--map", true, [](ParsedArguments& p, const std::string& v) { p.options.mapPath = v; }},
    {"--encoding", true, [](ParsedArguments& p, const std::string& v) { p.options.encoding = v; }},
    {"--format", true,
     [](ParsedArguments& p, const std::string& v) {
         if (v == "plain")
             p.options.format = ReportFormat::Plain;
         else if (v == "gnu")
             p.options.format = ReportFormat::Gnu;
         else if (v == "sarif")
             p.options.format = ReportFormat::Sarif;
         else
             SetError(p, FillPattern(Tr("Unknown output format %s"), {v}));
     }},
    {"--column-unit", true,
     [](ParsedArguments& p, const std::string& v) {
         if (v == "display")
             p.options.columnUnit = ColumnUnit::Display;
         else if (v == "byte")
             p.options.columnUnit = ColumnUnit::Byte;
         else
             SetError(p, FillPattern(Tr("Unknown column unit %s"), {v}));
     }},
    {"--max-messages", true,
     [](ParsedArguments& p, const std::string& v) {
         // Decimal digits only, as many as fit: GCC's -fmax-errors takes no sign either.
         const bool digits = v.size() <= 18 && std::all_of(v.begin(), v.end(), [](char c) {
                                 return c >= '0' && c <= '9';
                             });
         if (digits)
             p.options.maxMessages = std::stoull(v);
         else
             SetError(p, FillPattern(Tr("Invalid number of messages %s"), {v}));
     }},
    {"--severity", true,
     [](ParsedArguments& p, const std::string& v) {
         if (!ReadSeverity(v, &p.options.severity))
             SetError(p, FillPattern(Tr("Unknown severity %s"), {v}));
     }},
    {"--strict", false, [](ParsedArguments& p, const std::string&) { p.options.strict = true; }},
    {"--stdin-filename", true,
     [](ParsedArguments& p, const std::string& v) { p.options.stdinName = v; }},
    {"--compare", false,
     [](ParsedArguments& p, const std::string&) { p.options.compare = true; }},
    {"--ranges", false, [](ParsedArguments& p, const std::string&) { p.options.ranges = true; }},
    {"--linear", false, [](ParsedArguments& p, const std::string&) { p.options.linear = true; }},
    {"--window", true,
     [](ParsedArguments& p, const std::string& v) {
         const bool hex = v.size() <= 4 && std::all_of(v.begin(), v.end(),
                                                       [](char c) { return text::IsHexDigit(c); });
         if (hex)
             p.options.window = std::uint16_t(std::stoul(v, nullptr, 16));
         else
             SetError(p,
                      FillPattern(Tr("Invalid address window %s: up to 4 hex digits needed"), {v}));
     }},
};

}  // namespace

ParsedArguments ParseCheckArguments(const std::vector<std::string>& arguments) {
    ParsedArguments parsed;
    CheckOptions& options = parsed.options;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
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
        const OptionRow* known = nullptr;
        for (const OptionRow& row : kOptions)
            if (row.name == name) known = &row;
        if (!known) return {{}, FillPattern(Tr("Unknown option %s"), {arg})};
        std::string value;
        if (known->takesValue) {
            if (equals != std::string_view::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < arguments.size()) {
                value = arguments[++i];
            }
            if (value.empty()) return {{}, FillPattern(Tr("Option %s needs a value"), {name})};
        } else if (equals != std::string_view::npos) {
            return {{}, FillPattern(Tr("Option %s takes no value"), {name})};
        }
        known->apply(parsed, value);
    }
    if (options.help || options.version) return {options, {}};
    if (!parsed.error.empty()) return {{}, parsed.error};
    if (options.files.empty()) return {{}, Tr("No FILE given")};
    if (!options.mapPath.empty() && options.files.size() != 1)
        return {{}, Tr("Option --map is allowed with one file only")};
    if (options.ranges && options.format == ReportFormat::Sarif)
        return {{}, Tr("Option --ranges cannot be used with --format=sarif")};
    if (options.compare && options.files.size() != 2)
        return {{}, Tr("Option --compare needs exactly two files")};
    if (options.compare &&
        (options.ranges || !options.mapPath.empty() || options.format == ReportFormat::Sarif))
        return {{}, Tr("Option --compare cannot be used with --ranges, --map or --format=sarif")};
    // --strict and --compare always use linear addresses, so --linear is harmless beside them.
    if (options.linear && !options.ranges && options.mapPath.empty() && !options.strict &&
        !options.compare)
        return {{}, Tr("Option --linear works only together with --ranges, --map, --strict or "
                       "--compare")};
    if (options.window && (!options.linear || options.mapPath.empty()))
        return {{}, Tr("Option --window works only together with --linear and --map")};
    return parsed;
}

std::vector<std::string_view> CheckOptionNames() {
    std::vector<std::string_view> names;
    for (const OptionRow& row : kOptions) names.push_back(row.name);
    return names;
}

const char* CheckHelpText() {
    return Tr(
        "Usage: sarvik-check [OPTION]... FILE...\n"
        "Checks the Intel HEX records of text files (Windows-1251) and prints the check's\n"
        "messages one per line, in Russian, as the Sarvik window lists them, in the\n"
        "terminal's character set (UTF-8 where it cannot carry them).\n"
        "FILE \"-\" is standard input. With several files each message starts with the\n"
        "file's name and \": \". After a file's messages come the checks of the whole\n"
        "file: a file without an end-of-file record may have been cut short.\n"
        "\n"
        "Options:\n"
        "  --format=plain     print the messages as they are (the default)\n"
        "  --format=gnu       print the messages as FILE:LINE:COLUMN: error|warning|note:\n"
        "                     text, as editors read them (Vim, Emacs, VS Code)\n"
        "  --format=sarif     print one SARIF 2.1.0 log in UTF-8, as CI systems read it\n"
        "  --column-unit=UNIT in --format=gnu count columns as GCC: display (tab stops\n"
        "                     every 8, the default) or byte\n"
        "  --max-messages=N   print at most N messages (0: all, the default) and then\n"
        "                     how many more there were; the exit status stays the same\n"
        "  --severity=LEVEL   print only the messages of LEVEL or worse: error, warning\n"
        "                     or note (the default)\n"
        "  --strict           warnings fail too, and so do the checks of the whole file,\n"
        "                     linear addresses written again with other bytes among them\n"
        "  --stdin-filename=NAME\n"
        "                     the name of standard input in the messages\n"
        "  --ranges           after the messages print the written address ranges and\n"
        "                     those written more than once, with the records' lines\n"
        "  --linear           in --ranges and --map apply the extended segment address\n"
        "                     (type 02) and extended linear address (type 04) records:\n"
        "                     addresses of 8 digits\n"
        "  --compare A B      compare the images of files A and B by linear address:\n"
        "                     what only one writes, where their bytes differ, and the\n"
        "                     start addresses; exit status 0 when the same, 1 when not\n"
        "  --map PNG          write the address occupancy map (256 x 1024) as a PNG\n"
        "                     file; only with one file; with --linear the map of one\n"
        "                     64 KiB window of linear addresses\n"
        "  --window HHHH      with --linear --map: the window whose addresses' upper 16\n"
        "                     bits are HHHH (without it, the first data record's window)\n"
        "  --encoding=NAME    the output's character set (such as UTF-8, CP1251,\n"
        "                     KOI8-R, CP866); one that cannot carry the messages is\n"
        "                     refused\n"
        "  -q, --quiet        print nothing, the exit status only\n"
        "  -h, --help         show this help\n"
        "  --version          show the version\n"
        "\n"
        "Exit status: 0 - no error messages, 1 - there are some (with --strict also\n"
        "warnings and the checks of the whole file), 2 - a usage error, a file that\n"
        "could not be read or an output that could not be written.\n");
}

std::string CheckVersionText() { return "sarvik-check " SARVIK_VERSION "\n"; }

}  // namespace sarvik

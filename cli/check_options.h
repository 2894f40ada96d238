#pragma once

#include "message.h"
#include "report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik {

// What one run of sarvik-check is asked to do.
struct CheckOptions {
    std::vector<std::string> files;
    std::string mapPath;                 // empty when no map is asked for
    std::string encoding;                // the output's character set; empty for the terminal's own
    std::string stdinName;               // how messages name standard input; empty for "-"
    Severity severity = Severity::Info;  // print messages of this severity or worse
    ReportFormat format = ReportFormat::Plain;
    ColumnUnit columnUnit = ColumnUnit::Display;
    // How many messages are printed at most (as GCC's -fmax-errors); 0 for all of them.
    std::uint64_t maxMessages = 0;
    bool ranges = false;
    bool linear = false;  // apply the extended address records to the ranges and the map
    // The 64 KiB window of linear addresses the map shows, by its upper 16 bits; without it, a
    // linear map shows the window of the first data record.
    std::optional<std::uint16_t> window;
    bool strict = false;  // warnings and the file-level checks fail the run too
    bool compare = false;  // compare the images of the two files
    bool quiet = false;   // the exit status only
    bool help = false;
    bool version = false;
};

// The arguments after the program's name read as options and files, or the usage error.
struct ParsedArguments {
    CheckOptions options;
    std::string error;  // UTF-8, without its full stop; empty when the arguments are fine
};

// Reads the command-line arguments (without the program's name).
ParsedArguments ParseCheckArguments(const std::vector<std::string>& arguments);

// Every option name the parser knows, as it is typed ("--format", "-q").
std::vector<std::string_view> CheckOptionNames();

// The text --help prints (UTF-8, in the user's language).
const char* CheckHelpText();

// The text --version prints (UTF-8).
std::string CheckVersionText();

}  // namespace sarvik

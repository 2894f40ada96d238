#pragma once

#include <string>
#include <vector>

namespace sarvik {

// Exit statuses of sarvik-check.
inline constexpr int kExitClean = 0;
inline constexpr int kExitErrors = 1;
inline constexpr int kExitTrouble = 2;

// Runs sarvik-check on the command-line arguments (without the program's name), writing the
// report to standard output and errors to standard error; returns the exit status. The user's
// locale is loaded from the environment when a text needs it.
int RunSarvikCheck(const std::vector<std::string>& arguments);

}  // namespace sarvik

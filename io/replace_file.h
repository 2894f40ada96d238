#pragma once

#include <string>
#include <string_view>

namespace sarvik {

// Writes bytes as the file at path through FileWriter, so that the old file stays whole until
// the new one is complete and keeps what it was. On failure returns false and sets *error to the
// system's reason (each folder's with its name, when no folder could take the copy of the old
// bytes), and *locked, when given, to whether another save held the file for longer than the
// writer waits. Standard library and POSIX only.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error,
                 bool* locked = nullptr);

}  // namespace sarvik

#pragma once

#include <string>
#include <string_view>

namespace sarvik {

// Writes bytes as the file at path through a temporary file in the same folder that is renamed
// over it once every byte is on disk, so the old file stays whole until the new one is complete;
// a symbolic link is followed and its target replaced, and an existing file keeps its
// permissions. On failure removes the temporary file, returns false and sets *error to the
// system's reason. Standard library and POSIX only.
bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error);

}  // namespace sarvik

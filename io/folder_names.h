#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sarvik {

// Whether bytes are well-formed UTF-8: no stray or missing continuation byte, no overlong form,
// no surrogate and nothing past U+10FFFF.
bool IsUtf8(std::string_view bytes);

// The number of entries in folder (a path in the file system's own bytes) whose names are not
// well-formed UTF-8; 0 when the folder cannot be read.
std::size_t NamesNotInUtf8(const std::string& folder);

}  // namespace sarvik

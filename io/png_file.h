#pragma once

#include <cstdint>
#include <string>

namespace sarvik {

// Writes width x height pixels, rows top to bottom, each a 0xAARRGGBB word whose alpha is ignored,
// as a PNG file at path (UTF-8) with exactly those colours; on failure returns false and sets
// *error (when not null) to the error-box text without its full stop. Standard library only.
bool WriteRgbPng(const std::uint32_t* pixels, int width, int height, const std::string& path,
                 std::string* error);

}  // namespace sarvik

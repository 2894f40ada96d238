#pragma once

#include <cstdint>
#include <string>

namespace sarvik {

// The PNG file of width x height pixels, rows top to bottom, each a 0xAARRGGBB word whose alpha
// is ignored, with exactly those colours. Standard library only.
std::string EncodeRgbPng(const std::uint32_t* pixels, int width, int height);

}  // namespace sarvik

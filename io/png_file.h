#pragma once

#include <QString>

#include <cstdint>

namespace sarvik {

// Writes width x height pixels, rows top to bottom, each a 0xAARRGGBB word whose alpha is ignored,
// as an 8-bit RGB PNG file at path; on failure returns false and sets *error (when not null) to
// the error-box text without its full stop.
bool WriteRgbPng(const std::uint32_t* pixels, int width, int height, const QString& path,
                 QString* error);

}  // namespace sarvik

#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sarvik {

// Pixel colours as 0xAARRGGBB words, the layout QImage::Format_RGB32 reads without conversion.
inline constexpr std::uint32_t White = 0xFFFFFFFFu;
inline constexpr std::uint32_t Blue = 0xFF0000FFu;
inline constexpr std::uint32_t Red = 0xFFFF0000u;

// The occupancy map: a 256 x 1024 picture of the 64 KiB address space whose pixels are its only
// memory. Address A is column A mod 256 of page A div 256; page p paints rows 4p..4p+2, and row
// 4p+3 stays free as a separator.
class OccupancyMap {
public:
    static constexpr int Width = 256;
    static constexpr int Height = 1024;

    // Creates the picture filled white and samples its free colour from pixel (0, 0).
    OccupancyMap();

    // Fills every pixel with white.
    void Clear();

    // Paints the stripe of address a blue if its top pixel is free, red otherwise.
    void Mark(std::uint16_t a);

    // Has exactly the effect of Mark(start), Mark(start + 1), ... for count addresses (wrapping at
    // FFFF), for count of at most 65536.
    void MarkRun(std::uint16_t start, std::size_t count);

    // Paints the stripe of address a as Clear and then writes calls of Mark(a) leave it: free for
    // none, blue for one, red for more.
    void Paint(std::uint16_t a, std::uint32_t writes);

    // The address under pixel (x, y), or nothing when the pixel lies outside the picture.
    static std::optional<std::uint16_t> AddressAt(int x, int y);

    // The colour of pixel (x, y); both must lie inside the picture.
    std::uint32_t Pixel(int x, int y) const { return m_pixels[std::size_t(y) * Width + x]; }

    // The colour an unmarked pixel has, sampled once when the map was created.
    std::uint32_t FreeColor() const { return m_freeColor; }

    // The pixel rows, top to bottom, Width words each; valid for the map's lifetime.
    const std::uint32_t* Data() const { return m_pixels.data(); }

private:
    std::vector<std::uint32_t> m_pixels;
    std::uint32_t m_freeColor;
};

}  // namespace sarvik

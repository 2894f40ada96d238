#include "png_file.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace sarvik {

namespace {

using Bytes = std::vector<std::uint8_t>;

// CRC-32 as PNG chunks use it (polynomial 0xEDB88320).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void PutBigEndian(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
    PutBigEndian(out, std::uint32_t(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks: no compression library needed, and the
// map's palette image is small enough as it is.
Bytes StoredZlib(const Bytes& raw) {
    Bytes out = {0x78, 0x01};
    std::size_t at = 0;
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        out.push_back(at + n == raw.size() ? 1 : 0);
        out.push_back(std::uint8_t(n));
        out.push_back(std::uint8_t(n >> 8));
        out.push_back(std::uint8_t(~n));
        out.push_back(std::uint8_t(~n >> 8));
        out.insert(out.end(), raw.begin() + std::ptrdiff_t(at),
                   raw.begin() + std::ptrdiff_t(at + n));
        at += n;
    } while (at < raw.size());
    std::uint32_t a = 1, b = 0;  // Adler-32
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

}  // namespace

std::string EncodeRgbPng(const std::uint32_t* pixels, int width, int height) {
    const std::size_t count = std::size_t(width) * std::size_t(height);
    // A palette image when the picture has at most 256 colours (the map has three), RGB otherwise.
    std::unordered_map<std::uint32_t, std::uint8_t> index;
    Bytes palette;
    bool indexed = true;
    for (std::size_t i = 0; i < count && indexed; ++i) {
        const std::uint32_t rgb = pixels[i] & 0xFFFFFFu;
        if (index.count(rgb)) continue;
        indexed = index.size() < 256;
        index.emplace(rgb, std::uint8_t(index.size()));
        palette.insert(palette.end(),
                       {std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb)});
    }
    Bytes raw;
    raw.reserve(std::size_t(height) * (1 + std::size_t(width) * (indexed ? 1 : 3)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type None
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            if (indexed)
                raw.push_back(index.at(p & 0xFFFFFFu));
            else
                raw.insert(raw.end(),
                           {std::uint8_t(p >> 16), std::uint8_t(p >> 8), std::uint8_t(p)});
        }
    }
    Bytes header;
    PutBigEndian(header, std::uint32_t(width));
    PutBigEndian(header, std::uint32_t(height));
    header.insert(header.end(), {8, std::uint8_t(indexed ? 3 : 2), 0, 0, 0});

    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(png, "IHDR", header);
    if (indexed) PutChunk(png, "PLTE", palette);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", Bytes());

    return std::string(png.begin(), png.end());
}

}  // namespace sarvik

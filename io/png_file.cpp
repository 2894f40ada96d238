#include "png_file.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <array>

namespace sarvik {

namespace {

// CRC-32 as PNG chunks use it (polynomial 0xEDB88320).
std::uint32_t Crc32(const QByteArray& bytes) {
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
    for (const char b : bytes) c = table[(c ^ std::uint8_t(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void AppendBigEndian(QByteArray& out, std::uint32_t v) {
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void AppendChunk(QByteArray& out, const char* type, const QByteArray& data) {
    QByteArray body(type, 4);
    body.append(data);
    AppendBigEndian(out, std::uint32_t(data.size()));
    out.append(body);
    AppendBigEndian(out, Crc32(body));
}

}  // namespace

bool WriteRgbPng(const std::uint32_t* pixels, int width, int height, const QString& path,
                 QString* error) {
    QByteArray raw;
    raw.reserve(qsizetype(height) * (1 + 3 * qsizetype(width)));
    for (int y = 0; y < height; ++y) {
        raw.append('\0');  // filter type None
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
            raw.append(char(p >> 16)).append(char(p >> 8)).append(char(p));
        }
    }
    QByteArray header;
    AppendBigEndian(header, std::uint32_t(width));
    AppendBigEndian(header, std::uint32_t(height));
    header.append(char(8)).append(char(2)).append(3, '\0');  // 8 bits, RGB, default methods
    // qCompress gives a zlib stream behind a four-byte length, and IDAT holds a zlib stream.
    const QByteArray compressed = qCompress(raw, 9).mid(4);

    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", compressed);
    AppendChunk(png, "IEND", QByteArray());

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error) *error = QStringLiteral("Cannot create file ") + QFileInfo(path).absoluteFilePath();
        return false;
    }
    if (file.write(png) != png.size() || !file.flush()) {
        if (error) *error = QStringLiteral("Stream write error");
        return false;
    }
    return true;
}

}  // namespace sarvik

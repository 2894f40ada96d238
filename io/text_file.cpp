#include "text_file.h"

#include <QByteArrayView>
#include <QFileInfo>
#include <QStringDecoder>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sarvik {

namespace {

void SetError(QString* error, const QString& text) {
    if (error) *error = text;
}

// Takes the open file's bytes: mapped when the file allows it (no copy, pages read on demand),
// read whole otherwise (pipes, terminals); refuses bytes holding a NUL.
bool TakeBytes(QFile& file, const QString& subject, const QString& fullPath, QByteArray& whole,
               std::string_view& bytes, QString* error) {
    const qint64 size = file.isSequential() ? 0 : file.size();
    const uchar* mapped = size > 0 ? file.map(0, size) : nullptr;
    if (mapped) {
        bytes = std::string_view(reinterpret_cast<const char*>(mapped), std::size_t(size));
    } else {
        whole = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            SetError(error, QStringLiteral("Cannot read file ") + fullPath);
            return false;
        }
        bytes = std::string_view(whole.constData(), std::size_t(whole.size()));
    }
    if (const void* nul = std::memchr(bytes.data(), 0, bytes.size())) {
        const auto offset = static_cast<const char*>(nul) - bytes.data();
        SetError(error, subject + QStringLiteral(" содержит нулевой байт по смещению ") +
                            QString::number(qint64(offset)));
        return false;
    }
    return true;
}

bool OpenBytes(const QString& path, QFile& file, QByteArray& whole, std::string_view& bytes,
               QString* error) {
    const QString fullPath = QFileInfo(path).absoluteFilePath();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("Cannot open file ") + fullPath);
        return false;
    }
    return TakeBytes(file, QStringLiteral("Файл ") + fullPath, fullPath, whole, bytes, error);
}

}  // namespace

const char16_t* Windows1251Table() {
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        std::vector<bool> taken(65536, false);
        QStringDecoder decoder("windows-1251", QStringDecoder::Flag::Stateless);
        for (int b = 0; b < 256; ++b) {
            const char byte = char(b);
            const QString s = decoder.isValid() ? decoder.decode(QByteArrayView(&byte, 1)) : QString();
            char16_t c = s.size() == 1 ? s[0].unicode() : char16_t(0xFFFD);
            // A byte the decoder cannot map keeps its own code point (a C1 control for the only
            // unassigned byte, 0x98), which no assigned byte maps to, so decoding stays reversible.
            if (c == 0xFFFD || taken[c]) c = char16_t(b);
            taken[c] = true;
            t[std::size_t(b)] = c;
        }
        return t;
    }();
    return table.data();
}

std::size_t TextDecoder::Decode(const char* bytes, std::size_t size, char16_t* out) {
    const char16_t* const table = Windows1251Table();
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* const end = p + size;
    char16_t* o = out;
    if (m_afterCr && p < end && *p == '\n') ++p;
    m_afterCr = false;
    while (p < end) {
#if defined(__SSE2__)
        // ASCII without CR widens sixteen bytes at a time; o never runs ahead of p, so the full
        // sixteen-unit store stays inside out even when only its first part is kept.
        const __m128i zero = _mm_setzero_si128();
        const __m128i cr = _mm_set1_epi8('\r');
        while (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const int special = _mm_movemask_epi8(_mm_or_si128(v, _mm_cmpeq_epi8(v, cr)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            if (special == 0) {
                p += 16;
                o += 16;
                continue;
            }
            const int plain = std::countr_zero(unsigned(special));
            p += plain;
            o += plain;
            break;
        }
        if (p == end) break;
#endif
        const unsigned char b = *p++;
        if (b == '\r') {
            *o++ = u'\n';
            if (p == end) m_afterCr = true;
            else if (*p == '\n') ++p;
        } else {
            *o++ = table[b];
        }
    }
    return std::size_t(o - out);
}

std::optional<QString> ReadTextFile(const QString& path, QString* error) {
    QFile file;
    QByteArray whole;
    std::string_view bytes;
    if (!OpenBytes(path, file, whole, bytes, error)) return std::nullopt;
    QString text(qsizetype(bytes.size()), Qt::Uninitialized);
    TextDecoder decoder;
    const std::size_t units =
        decoder.Decode(bytes.data(), bytes.size(), reinterpret_cast<char16_t*>(text.data()));
    text.truncate(qsizetype(units));
    return text;
}

TextFileStream::TextFileStream(std::size_t pieceBytes) : m_pieceBytes(pieceBytes ? pieceBytes : 1) {}

bool TextFileStream::Open(const QString& path, QString* error) {
    std::string_view bytes;
    if (!OpenBytes(path, m_file, m_whole, bytes, error)) return false;
    m_data = bytes.data();
    m_size = bytes.size();
    return true;
}

bool TextFileStream::OpenStandardInput(QString* error) {
    if (!m_file.open(0, QIODevice::ReadOnly)) {
        SetError(error, QStringLiteral("Cannot open standard input"));
        return false;
    }
    std::string_view bytes;
    const QString name = QStringLiteral("standard input");
    if (!TakeBytes(m_file, QStringLiteral("Стандартный ввод"), name, m_whole, bytes, error))
        return false;
    m_data = bytes.data();
    m_size = bytes.size();
    return true;
}

bool TextFileStream::Next(std::u16string_view* text) {
    while (m_pos < m_size) {
        std::size_t cut = m_size;
        if (m_size - m_pos > m_pieceBytes) {
            // Cut after the piece's last line break; a line longer than a piece is taken whole.
            const char* const begin = m_data + m_pos;
            const char* const stop = m_data + m_size;
            const char* p = begin + m_pieceBytes;
            while (p > begin && p[-1] != '\n' && p[-1] != '\r') --p;
            if (p == begin) {
                p = begin + m_pieceBytes;
                while (p < stop && *p != '\n' && *p != '\r') ++p;
                if (p < stop) ++p;
            }
            cut = std::size_t(p - m_data);
        }
        const std::size_t n = cut - m_pos;
        if (m_buffer.size() < n) m_buffer.resize(n);
        const std::size_t units = m_decoder.Decode(m_data + m_pos, n, m_buffer.data());
        m_pos = cut;
        if (units > 0) {
            *text = std::u16string_view(m_buffer.data(), units);
            return true;
        }
    }
    return false;
}

}  // namespace sarvik

/*
 * Colours one line of a hex record file and describes the field under a column. FieldsOf reads a
 * line's start mark, byte count and type, and says how far its characters are hex digits and
 * whether its length fits the count. Formats lays palette-dependent field colours over that, adds
 * a whole-record background for address and start records and wavy underlines for the checker's
 * messages on the line, then flattens the overlapping pieces into disjoint format ranges.
 * SetPalette rebuilds the style and underline tables whenever the light or dark choice may change.
 * Fingerprint hashes everything Formats reads apart from the line number, and DescribeField names
 * the field at a column, with its value, in Russian.
 */
#include "record_formats.h"

#include "map_view_menu.h"
#include "message_place.h"
#include "text_rules.h"

#include <algorithm>

namespace sarvik {

namespace {

using record::Span;

// The record and text helpers take char16_t; QString's UTF-16 units are 16-bit values of the same
// layout.
const char16_t* Units(QStringView text) { return reinterpret_cast<const char16_t*>(text.utf16()); }

// Zero-padded to digits and upper case: Hex(10, 2) gives "0A" and Hex(0x1F, 4) gives "001F".
QString Hex(std::uint32_t value, int digits) {
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// The two's complement of the sum of the record's bytes before its checksum.
std::uint32_t ExpectedChecksum(QStringView line, std::uint32_t count) {
    // The loop sums every byte but the checksum, count + kFrameBytes - 1 in all. Example: bytes
    // summing to 0x1F3 keep 0xF3, and (0x100 - 0xF3) & 0xFF is 0x0D; a sum ending in 00 gives
    // 0x100 & 0xFF, which is 0.
    std::uint32_t sum = 0;
    for (std::uint64_t byte = 0; byte < count + record::kFrameBytes - 1; ++byte)
        sum += record::FieldValue(Units(line), std::size_t(line.size()), record::ByteSpan(byte));
    return (0x100 - (sum & 0xFF)) & 0xFF;
}

// The checksum field's place depends on the count, since it follows count data bytes.
std::uint32_t ChecksumFound(QStringView line, std::uint32_t count) {
    return record::FieldValue(Units(line), std::size_t(line.size()), record::ChecksumSpan(count));
}

// A half-open character range [begin, end) and the format it takes.
struct Piece {
    std::size_t begin;
    std::size_t end;
    QTextCharFormat format;
};

// The format of style in the dark set of colours or the light one.
QTextCharFormat MakeStyleFormat(RecordStyle style, bool dark) {
    // Each colour keeps a contrast of at least 4.5 to its set's usual background (white, or the
    // dark themes' near-black), so every field stays readable.
    struct Colours {
        const char* light;
        const char* dark;
    };
    QTextCharFormat format;
    const auto foreground = [&](Colours c) {
        format.setForeground(QColor(dark ? c.dark : c.light));
    };
    const auto background = [&](Colours c) {
        format.setBackground(QColor(dark ? c.dark : c.light));
    };
    // Each style sets a foreground, a background or both; the pieces Formats merges later keep
    // whatever properties a style leaves unset.
    switch (style) {
        case RecordStyle::Start:
            foreground({"#5A5A5A", "#B0B0B0"});
            format.setFontWeight(QFont::Bold);
            break;
        case RecordStyle::Count:
            foreground({"#7B1FA2", "#D7A6F0"});
            break;
        case RecordStyle::Address:
            foreground({"#0D47A1", "#82B8FF"});
            break;
        case RecordStyle::Type:
            foreground({"#8A4B00", "#F0B860"});
            break;
        case RecordStyle::DataFirstShade:
            foreground({"#202020", "#E8E8E8"});
            break;
        case RecordStyle::DataSecondShade:
            foreground({"#00695C", "#7FD6C8"});
            break;
        case RecordStyle::Checksum:
            foreground({"#5D4037", "#D0B8A8"});
            break;
        // Wrong and Extra share the red text; they differ in background, and in bold against
        // struck-out.
        case RecordStyle::Wrong:
            foreground({"#B00020", "#FF8A8A"});
            background({"#FFE3E3", "#4A1C1C"});
            format.setFontWeight(QFont::Bold);
            break;
        case RecordStyle::Extra:
            foreground({"#B00020", "#FF8A8A"});
            background({"#FFD0D0", "#5A2020"});
            format.setFontStrikeOut(true);
            break;
        // The two record styles set only a background, so when merged over a field in Formats they
        // keep that field's text colour.
        case RecordStyle::AddressRecord:
            background({"#FFF3C4", "#3D3418"});
            break;
        case RecordStyle::StartRecord:
            background({"#DDF2DD", "#1E3A24"});
            break;
    }
    return format;
}

}  // namespace

// Fills LineFields one step at a time and returns early, so every field after a failed step keeps
// its default. A line not starting with the start mark is no record; a non-digit within the
// count's characters leaves the count unread; a non-digit later within the record leaves digits
// false and the type unread. Every check works inside the trimmed length, not the raw size.
LineFields FieldsOf(QStringView line) {
    LineFields f;
    f.length = text::TrimmedLength(Units(line), std::size_t(line.size()));
    f.record = f.length > 0 && line[0] == QLatin1Char(record::kStartMark);
    if (!f.record) return f;
    const auto hex = [&](std::size_t begin, std::size_t end) {
        return std::all_of(line.begin() + qsizetype(begin), line.begin() + qsizetype(end),
                           [](QChar c) { return text::IsHexDigit(c.unicode()); });
    };
    // The record's own characters must be digits; what stands after its end is only extra.
    if (!hex(1, std::min(f.length, record::kCount.end))) return f;
    f.count = record::FieldValue(Units(line), f.length, record::kCount);
    // With the count known, the record's expected length follows, and the digits are checked only
    // up to that length or the line's end, whichever comes first; characters past the record's end
    // may be anything.
    const std::size_t end = std::size_t(record::RecordLength(f.count));
    f.digits = hex(1, std::min(f.length, end));
    if (!f.digits) return f;
    f.type = record::FieldValue(Units(line), f.length, record::kType);
    // A line shorter than its record, or one with extra characters, is not well formed, and that
    // turns off the checksum comparison in both Formats and DescribeField.
    f.wellFormed = f.length == end;
    return f;
}

// The tables are built at once for the current m_dark, so formats are ready before any SetPalette
// call.
RecordFormats::RecordFormats(const IncrementalChecker& check) : m_check(check) { MakeFormats(); }

void RecordFormats::SetPalette(const QPalette& palette) {
    // A Base colour whose lightness is below 128 of 255 picks the dark set: a white base, at 255,
    // picks the light set.
    m_dark = palette.color(QPalette::Base).lightness() < 128;
    MakeFormats();
}

// Each number below kRecordStyles is cast to a RecordStyle and used as its index, and each
// severity has its own wavy underline in its colour.
void RecordFormats::MakeFormats() {
    for (std::size_t style = 0; style < kRecordStyles; ++style)
        m_styles[style] = MakeStyleFormat(RecordStyle(style), m_dark);
    for (const Severity severity : {Severity::Error, Severity::Warning, Severity::Info}) {
        QTextCharFormat& underline = m_underlines[std::size_t(severity)];
        underline = QTextCharFormat();
        underline.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        underline.setUnderlineColor(UnderlineColour(severity));
    }
}

QTextCharFormat RecordFormats::StyleFormat(RecordStyle style) const {
    return m_styles[std::size_t(style)];
}

// Info, like any severity not named in the switch, falls through to the blue returned after it.
QColor RecordFormats::UnderlineColour(Severity severity) const {
    switch (severity) {
        case Severity::Error:
            return QColor(m_dark ? "#FF5C5C" : "#D50000");
        case Severity::Warning:
            return QColor(m_dark ? "#FFC940" : "#C77700");
        case Severity::Info:
            break;
    }
    return QColor(m_dark ? "#6CB4FF" : "#1565C0");
}

std::optional<Span> RecordFormats::UnderlineSpan(const Message& message, QStringView line) {
    Span span = MessagePlace(message, LineText(std::u16string_view(Units(line), line.size())));
    // The message's place is clamped to the line: the end is cut to the line's size and the begin
    // to the end. Example: a place of 12 to 12 on a 12-character line is widened to 11 to 12,
    // while an empty place at 0 gives no underline.
    span.end = std::min<std::size_t>(span.end, std::size_t(line.size()));
    span.begin = std::min(span.begin, span.end);
    if (span.begin == span.end) {
        // A place between characters, after the last one: marked under the last character.
        if (span.begin == 0) return std::nullopt;
        span.begin -= 1;
    }
    return span;
}

// Empty while the check results are not current, or when line lies past the checker's lines;
// otherwise the messages in the checker's rows [first, last) for that line, in row order.
std::vector<Message> RecordFormats::LineMessages(std::size_t line) const {
    std::vector<Message> messages;
    if (!m_checkCurrent || line >= m_check.LineCount()) return messages;
    const auto [first, last] = m_check.RowsOfLine(line);
    for (std::size_t row = first; row < last; ++row) messages.push_back(m_check.At(row));
    return messages;
}

// Since the line number serves only to find the messages, the same text with the same messages
// hashes alike on any line.
std::size_t RecordFormats::Fingerprint(std::size_t line, QStringView text) const {
    // The text, the colour set and the messages with all they hold but their line number.
    std::size_t hash = qHashMulti(0, text, m_dark, m_checkCurrent);
    for (const Message& m : LineMessages(line))
        hash = qHashMulti(hash, int(m.kind), m.character, m.position, m.value, m.value2,
                          m.recordBytes);
    return hash;
}

// Builds two lists. The fields are colour pieces that run along the line in order and never
// overlap. The overlays are record backgrounds and underlines, which may overlap anything. The two
// are then cut into disjoint, merged ranges; a line that is no record gets only its underlines.
QList<QTextLayout::FormatRange> RecordFormats::Formats(std::size_t line, QStringView text) const {
    const std::size_t size = std::size_t(text.size());
    std::vector<Piece> fields;
    std::vector<Piece> overlays;
    const LineFields f = FieldsOf(text);
    // Each span is cut to the trimmed length and dropped if nothing is left, so a short line gets
    // only the fields it holds.
    const auto field = [&](Span span, RecordStyle style) {
        span.end = std::min(span.end, f.length);
        if (span.begin < span.end)
            fields.push_back({span.begin, span.end, m_styles[std::size_t(style)]});
    };
    if (f.record) {
        field(record::kStart, RecordStyle::Start);
        if (f.digits) {
            const std::uint64_t recordLength = record::RecordLength(f.count);
            // A line too short for its count has a wrong count; on a longer one the characters
            // past the record's end are marked instead.
            const bool countFits = f.length >= recordLength;
            field(record::kCount, countFits ? RecordStyle::Count : RecordStyle::Wrong);
            field(record::kAddress, RecordStyle::Address);
            field(record::kType, RecordStyle::Type);
            // Data bytes alternate shades: byte 0 takes the first shade, byte 1 the second, byte 2
            // the first again.
            for (std::uint32_t byte = 0; byte < f.count; ++byte)
                field(record::DataBytesSpan(byte, 1),
                      byte % 2 == 0 ? RecordStyle::DataFirstShade : RecordStyle::DataSecondShade);
            // The checksum is judged only on a well-formed line; on any other line it keeps its
            // usual colour.
            const bool checksumWrong =
                f.wellFormed && ChecksumFound(text, f.count) != ExpectedChecksum(text, f.count);
            field(record::ChecksumSpan(f.count),
                  checksumWrong ? RecordStyle::Wrong : RecordStyle::Checksum);
            // The characters from the record's end to the trimmed length are marked as extra.
            if (f.length > recordLength)
                fields.push_back({std::size_t(recordLength), f.length,
                                  m_styles[std::size_t(RecordStyle::Extra)]});
            // The type is known only when the line reaches past its field. The record background
            // covers position 0 up to the record's end and never the extra characters.
            if (f.length >= record::kType.end) {
                const bool address = f.type == record::kExtendedSegmentAddress ||
                                     f.type == record::kExtendedLinearAddress;
                const bool start =
                    f.type == record::kStartSegmentAddress || f.type == record::kStartLinearAddress;
                if (address || start)
                    overlays.push_back({0, std::min<std::size_t>(f.length, recordLength),
                                        m_styles[std::size_t(address ? RecordStyle::AddressRecord
                                                                     : RecordStyle::StartRecord)]});
            }
        }
    }
    // Each message with a place on the line adds an underline in its severity's colour.
    for (const Message& message : LineMessages(line)) {
        const std::optional<Span> span = UnderlineSpan(message, text);
        if (!span) continue;
        overlays.push_back(
            {span->begin, span->end, m_underlines[std::size_t(SeverityOf(message.kind))]});
    }

    // The fields do not overlap; the overlays are few, so each field (and each gap between
    // fields) is cut where an overlay starts or ends and takes every overlay over it.
    QList<QTextLayout::FormatRange> ranges;
    // The cut points are 0, the size, and every field and overlay edge, with overlay edges clamped
    // to the size. Example: a field [1,3) and an underline [2,5) on a 6-character line give cuts
    // 0, 1, 2, 3, 5 and 6. Piece [2,3) takes the field and the underline, [3,5) takes the
    // underline alone, and [0,1) and [5,6) take nothing and are skipped.
    std::vector<std::size_t> cuts{0, size};
    for (const Piece& p : fields) cuts.insert(cuts.end(), {p.begin, p.end});
    for (const Piece& p : overlays)
        cuts.insert(cuts.end(), {std::min(p.begin, size), std::min(p.end, size)});
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::size_t next = 0;  // the first field not yet passed
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        const std::size_t begin = cuts[k];
        const std::size_t end = cuts[k + 1];
        while (next < fields.size() && fields[next].end <= begin) ++next;
        QTextCharFormat format;
        // Every field edge is a cut, so a piece lies either wholly inside a field or wholly in a
        // gap; a field starting after begin belongs to a later piece.
        if (next < fields.size() && fields[next].begin <= begin) format = fields[next].format;
        for (const Piece& overlay : overlays)
            if (overlay.begin <= begin && end <= overlay.end) format.merge(overlay.format);
        // A piece with no properties keeps the default text format and gets no range.
        if (format.propertyCount() == 0) continue;
        // Neighbours with equal formats are joined: two error underlines [2,4) and [4,6) inside
        // one field give a single range [2,6).
        if (!ranges.isEmpty() && ranges.back().start + ranges.back().length == int(begin) &&
            ranges.back().format == format) {
            ranges.back().length += int(end - begin);
            continue;
        }
        ranges.push_back({int(begin), int(end - begin), format});
    }
    return ranges;
}

// Empty for a line that is no record, for a column past the trimmed length, and for bad digits
// past column 0. Column 0 is named even when the digits fail, and a column past the record's end
// is reported as extra, together with the expected length.
QString DescribeField(QStringView line, std::size_t column, std::optional<AddressBase> base) {
    const LineFields f = FieldsOf(line);
    if (!f.record || column >= f.length) return QString();
    if (column == 0) return QStringLiteral("Начало записи");
    if (!f.digits) return QString();
    const std::uint64_t recordLength = record::RecordLength(f.count);
    if (column >= recordLength)
        return QStringLiteral(
                   "Лишний символ после конца записи (её длина по счётчику байтов — %1 симв.)")
            .arg(recordLength);
    // FieldAt maps the column to a field by the count; a column it cannot place gives an empty
    // text.
    const std::optional<record::Field> at = record::FieldAt(column, f.count);
    if (!at) return QString();
    const char16_t* units = Units(line);
    const auto value = [&](Span span) { return record::FieldValue(units, f.length, span); };
    switch (*at) {
        case record::Field::Start:
            return QStringLiteral("Начало записи");
        case record::Field::Count: {
            QString text =
                QStringLiteral("Счётчик байтов: %1 (%2)").arg(Hex(f.count, 2)).arg(f.count);
            if (f.length != recordLength)
                text += QStringLiteral(", а в строке %1 симв. вместо %2")
                            .arg(f.length)
                            .arg(recordLength);
            return text;
        }
        case record::Field::Address: {
            const std::uint32_t offset = value(record::kAddress);
            QString text = QStringLiteral("Адрес загрузки: %1").arg(Hex(offset, 4));
            // The linear address is added only for a data record with a base that is either a
            // segment or non-zero.
            if (f.type == record::kData && base && (base->segment || base->value != 0)) {
                LinearRange range[2];
                LinearRanges(*base, std::uint16_t(offset), 1, range);
                text += QStringLiteral(" (линейный %1)").arg(LinearText(range[0].first));
            }
            return text;
        }
        case record::Field::Type: {
            // Names for types 0 to 5 in order; any larger type is called unknown.
            static const char* const kTypes[] = {"данные",
                                                 "конец файла",
                                                 "адрес сегмента",
                                                 "адрес старта (сегмент:смещение)",
                                                 "старшая часть линейного адреса",
                                                 "линейный адрес старта"};
            const QString name = f.type < std::size(kTypes) ? QString::fromUtf8(kTypes[f.type])
                                                            : QStringLiteral("неизвестный");
            return QStringLiteral("Тип записи %1: %2").arg(Hex(f.type, 2), name);
        }
        case record::Field::Data: {
            // Every digit of a byte gives the same number: the columns from kDataBegin +
            // 3·kDigitsPerByte up to the next byte give byte 3, shown as 4.
            const std::size_t byte = (column - record::kDataBegin) / record::kDigitsPerByte;
            QString text = QStringLiteral("Данные, байт %1 из %2").arg(byte + 1).arg(f.count);
            if (f.type != record::kData)
                return text +
                       QStringLiteral(": %1").arg(Hex(value(record::DataBytesSpan(byte, 1)), 2));
            // Without a base the offset wraps at 16 bits: a record address of FFFF with byte 2
            // gives 0001, and the word is half of that offset.
            const std::uint16_t offset = std::uint16_t(value(record::kAddress) + byte);
            if (!base)
                return text + QStringLiteral(": адрес %1 (слово %2)")
                                  .arg(Hex(offset, 4), Hex(offset / 2, 4));
            // The byte is the last of byte + 1 bytes from the record's address.
            LinearRange range[2];
            // The run of byte + 1 bytes may split into two parts, which is what the two slots
            // hold; the byte's address is the end of the last part filled, at parts - 1.
            const std::size_t parts =
                LinearRanges(*base, std::uint16_t(value(record::kAddress)), byte + 1, range);
            const std::uint32_t linear = range[parts - 1].last;
            return text + QStringLiteral(": адрес %1 (слово %2)")
                              .arg(LinearText(linear), LinearText(linear / 2));
        }
        case record::Field::Checksum: {
            const std::uint32_t found = value(record::ChecksumSpan(f.count));
            // On a line of the wrong length the checksum is shown without a verdict, just as
            // Formats judges it only on well-formed lines.
            if (!f.wellFormed) return QStringLiteral("Контрольная сумма: %1").arg(Hex(found, 2));
            const std::uint32_t expected = ExpectedChecksum(line, f.count);
            return found == expected
                       ? QStringLiteral("Контрольная сумма: %1, верна").arg(Hex(found, 2))
                       : QStringLiteral("Контрольная сумма: найдено %1, ожидается %2")
                             .arg(Hex(found, 2), Hex(expected, 2));
        }
    }
    return QString();
}

}  // namespace sarvik

#pragma once

#include "incremental_checker.h"
#include "line_formats.h"
#include "record_layout.h"

#include <QColor>
#include <QPalette>
#include <QString>
#include <QStringView>
#include <QTextCharFormat>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace sarvik {

// What the editor's colours tell apart in a record line.
enum class RecordStyle {
    Start,
    Count,
    Address,
    Type,
    DataFirstShade,   // data bytes 1, 3, 5, ... counted from 1
    DataSecondShade,  // data bytes 2, 4, 6, ...
    Checksum,
    Wrong,          // a byte count that does not fit the length, a checksum that does not match
    Extra,          // characters after the record's end
    AddressRecord,  // the whole of an extended address record (types 02 and 04)
    StartRecord,    // the whole of a start address record (types 03 and 05)
};
inline constexpr std::size_t kRecordStyles = std::size_t(RecordStyle::StartRecord) + 1;

// The fields of one line as the record layout places them, read only as far as the line goes.
struct LineFields {
    bool record = false;      // the line starts with the start mark
    std::size_t length = 0;   // without the trailing blanks
    bool digits = false;      // every character of the record after its start mark (up to
                              // its length by the byte count) is a hexadecimal digit
    std::uint32_t count = 0;  // the byte count field's value (0 when not all digits)
    std::uint32_t type = 0;   // the type field's value, when the line holds it
    bool wellFormed = false;  // digits, and exactly as long as its byte count asks
};

// Reads line's fields through the record layout.
LineFields FieldsOf(QStringView line);

// The formats of one line for the editor: each field in its colour, the data bytes in two shades
// alternately, a wrong byte count or checksum in the error style, extended and start address
// records set apart, characters after the record's end marked, and a wavy underline under the
// characters each message of the line is about (errors and warnings in colours of their own).
// Lines that are not records stay plain. Messages are read from the kept check only while it
// holds the editor's text.
class RecordFormats : public LineFormats {
public:
    explicit RecordFormats(const IncrementalChecker& check);

    // Takes its colours from palette: the dark set when its base is dark.
    void SetPalette(const QPalette& palette);
    // Whether the kept check holds the editor's text, so that its messages may be shown.
    void SetCheckCurrent(bool current) { m_checkCurrent = current; }
    bool CheckCurrent() const { return m_checkCurrent; }

    QList<QTextLayout::FormatRange> Formats(std::size_t line, QStringView text) const override;
    std::size_t Fingerprint(std::size_t line, QStringView text) const override;

    // The format of style in the current colours.
    QTextCharFormat StyleFormat(RecordStyle style) const;
    // The colour of the underline under a message of severity.
    QColor UnderlineColour(Severity severity) const;

    // The characters the underline of message marks in line: the message's place, or the last
    // character for a place between characters at the line's end, or nothing for a place in an
    // empty line.
    static std::optional<record::Span> UnderlineSpan(const Message& message, QStringView line);

    // The messages the kept check gives for the 0-based line, none while it lags behind the text.
    std::vector<Message> LineMessages(std::size_t line) const;

private:
    // Makes the formats of every style and underline in the current colours, which Formats then
    // shares instead of building a format per field.
    void MakeFormats();

    const IncrementalChecker& m_check;
    bool m_checkCurrent = false;
    bool m_dark = false;
    std::array<QTextCharFormat, kRecordStyles> m_styles;
    std::array<QTextCharFormat, 3> m_underlines;  // by Severity
};

// What the character at column (UTF-16 units) of the 0-based line is, decoded, as the editor's
// hover and caret readout say it: "Данные, байт 3 из 16: адрес 0800 0D6C (слово 0400 06B6)";
// empty where the line is no record or the column lies past its end. base is the address base
// in effect for the line, or nothing when the records' 16-bit addresses are to be shown.
QString DescribeField(QStringView line, std::size_t column, std::optional<AddressBase> base);

}  // namespace sarvik

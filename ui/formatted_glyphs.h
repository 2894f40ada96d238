#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QList>
#include <QRawFont>
#include <QTextLayout>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;
class QPainter;

namespace sarvik {

// text laid out in font and formats as one unwrapped line at the origin, its glyphs kept while the
// layout lives, for device's resolution (the screen's where it is null): the layout the editor
// paints a line from where FormattedGlyphs cannot.
std::unique_ptr<QTextLayout> LayOutLine(const QString& text, const QFont& font,
                                        const QList<QTextLayout::FormatRange>& formats,
                                        const QPaintDevice* device = nullptr);

// The editor's font in the weights that formats ask for, kept until the font changes.
class GlyphFonts {
public:
    // A font at a weight, with the glyph of each printable ASCII character (0 where it has none).
    struct Weighted {
        QRawFont raw;
        std::array<quint32, 95> ascii{};
    };
    // font at weight; its raw font is invalid where the font database has none.
    const Weighted& At(const QFont& font, int weight);
    // Forgets the fonts, as after the editor's font changed.
    void Clear() { m_weights.clear(); }

private:
    std::map<int, Weighted> m_weights;
};

// One line's glyphs, shaped once without formats, and the formats it is painted in. A record line
// has some twenty formats; laying each out as an item of its own is what made new pages slow, so
// a line of one glyph per character in one font is painted from its one shaped run instead, each
// piece in its pen.
class FormattedGlyphs {
public:
    // How one character is painted.
    struct Look {
        QColor pen;                  // invalid: the painter's own pen
        QColor background;           // invalid: none
        std::optional<QColor> wave;  // the wavy underline's colour (invalid: the pen's), if any
        int font = 0;                // index into the line's fonts: 0 the layout's own
        bool strikeOut = false;
        bool operator==(const Look&) const = default;
    };

    // The glyphs of plain (a laid-out one-line layout without formats) painted in formats, or
    // nothing where the toolkit's own layout must paint them: a character outside printable
    // ASCII, a glyph that is not its own character's, formats that overlap, or a format that sets
    // anything but a solid pen or background, a weight, strike-out and a wavy underline.
    static std::optional<FormattedGlyphs> Make(const QTextLayout& plain,
                                               const QList<QTextLayout::FormatRange>& formats,
                                               GlyphFonts& fonts);

    // The x of the caret before column (0 to the line's length), layout coordinates.
    qreal X(int column) const {
        return column < int(m_x.size()) ? m_x[std::size_t(column)] : m_x.back();
    }
    int Length() const { return int(m_x.size()) - 1; }

private:
    friend class GlyphPainter;
    // A run of characters [begin, end) painted alike, and its glyphs placed from the layout's
    // origin.
    struct Piece {
        int begin;
        int end;
        Look look;
        QGlyphRun glyphs;
    };

    // The glyphs of each font the pieces use, one per character, and their places; shared, never
    // changed, so that the pieces' runs may point into them however the line is moved or copied.
    std::vector<QList<quint32>> m_glyphs;
    QList<QPointF> m_positions;
    std::vector<qreal> m_x;  // the caret's x before each column, and after the last
    qreal m_baseline = 0;
    std::vector<Piece> m_pieces;  // in order, covering the line
};

// Paints lines of FormattedGlyphs in the order the toolkit's layout paints its items: piece by
// piece its background, glyphs and decorations, then the selection over them, so that every
// pixel comes out as the toolkit's would.
class GlyphPainter {
public:
    // Paints with painter, whose pen is the text's own colour, in a font of metrics; selected
    // text in selectedPen on selectedBackground.
    GlyphPainter(QPainter& painter, const QFontMetricsF& metrics, QColor selectedPen,
                 QColor selectedBackground);

    // Paints line with its layout origin at at, lineHeight tall, the characters
    // [selectedFrom, selectedTo) selected.
    void Paint(const FormattedGlyphs& line, QPointF at, qreal lineHeight, int selectedFrom,
               int selectedTo);

private:
    // Paints the pieces that hold any of the characters [from, to), their glyphs and
    // decorations, in pen where it is valid, else in their own and on their backgrounds.
    void PaintPieces(const FormattedGlyphs& line, QPointF at, qreal lineHeight, QColor pen,
                     int from, int to);

    QPainter& m_painter;
    QColor m_textPen;
    QColor m_selectedPen;
    QColor m_selectedBackground;
    qreal m_strikeOutPos = 0;
    qreal m_lineWidth = 1;
    qreal m_amplitude = 1;
};

}  // namespace sarvik

#include "formatted_glyphs.h"

#include <QGlyphRun>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace sarvik {

namespace {

constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kLastPrintable = 0x7E;

// The look a format gives, or nothing when it sets what only the toolkit's layout can paint.
std::optional<FormattedGlyphs::Look> LookOf(const QTextCharFormat& format, int ownWeight,
                                            int& weight) {
    FormattedGlyphs::Look look;
    int known = 0;
    const auto has = [&](int property) {
        const bool set = format.hasProperty(property);
        known += set;
        return set;
    };
    const auto solid = [](const QBrush& brush) { return brush.style() == Qt::SolidPattern; };
    if (has(QTextFormat::ForegroundBrush)) {
        if (!solid(format.foreground())) return std::nullopt;
        look.pen = format.foreground().color();
    }
    if (has(QTextFormat::BackgroundBrush)) {
        if (!solid(format.background())) return std::nullopt;
        look.background = format.background().color();
    }
    weight = has(QTextFormat::FontWeight) ? format.fontWeight() : ownWeight;
    if (has(QTextFormat::FontStrikeOut)) look.strikeOut = format.fontStrikeOut();
    const bool colour = has(QTextFormat::TextUnderlineColor);
    // The toolkit keeps a flag of the straight underline beside the style.
    if (has(QTextFormat::FontUnderline) && format.fontUnderline()) return std::nullopt;
    if (has(QTextFormat::TextUnderlineStyle)) {
        switch (format.underlineStyle()) {
            case QTextCharFormat::NoUnderline:
                break;
            case QTextCharFormat::WaveUnderline:
                look.wave = colour ? format.underlineColor() : QColor();
                break;
            default:
                return std::nullopt;
        }
    }
    if (known != format.propertyCount()) return std::nullopt;
    return look;
}

// One period of a wavy underline in colour, amplitude pixels up and down, for tiling.
QPixmap WaveTile(QColor colour, qreal amplitude, qreal ratio) {
    const QString key =
        QStringLiteral("sarvik-wave-%1-%2-%3").arg(colour.rgba(), 0, 16).arg(amplitude).arg(ratio);
    QPixmap tile;
    if (QPixmapCache::find(key, &tile)) return tile;
    const qreal period = 4 * amplitude;
    const qreal height = std::ceil(2 * amplitude + 1);
    tile = QPixmap(QSize(int(std::ceil(period * ratio)), int(std::ceil(height * ratio))));
    tile.setDevicePixelRatio(ratio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1));
    // Drawn a period beyond each edge, so that neighbouring tiles meet without a seam.
    const qreal middle = height / 2;
    QPainterPath wave(QPointF(-period, middle));
    for (qreal x = -period; x < 2 * period; x += period / 2) {
        const qreal crest = std::fmod(x + 2 * period, period) < period / 2 ? -amplitude : amplitude;
        wave.quadTo(QPointF(x + period / 4, middle + 2 * crest), QPointF(x + period / 2, middle));
    }
    painter.drawPath(wave);
    painter.end();
    QPixmapCache::insert(key, tile);
    return tile;
}

}  // namespace

std::unique_ptr<QTextLayout> LayOutLine(const QString& text, const QFont& font,
                                        const QList<QTextLayout::FormatRange>& formats,
                                        const QPaintDevice* device) {
    auto layout = std::make_unique<QTextLayout>(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setFormats(formats);
    // A line with formats is shaped format by format; its glyphs are kept while it is near.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // No wider than this, far beyond the longest line the editor takes.
    line.setLineWidth(1 << 24);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

const GlyphFonts::Weighted& GlyphFonts::At(const QFont& font, int weight) {
    const auto known = m_weights.find(weight);
    if (known != m_weights.end()) return known->second;
    Weighted& weighted = m_weights[weight];
    QFont at = font;
    at.setWeight(QFont::Weight(weight));
    weighted.raw = QRawFont::fromFont(at);
    if (weighted.raw.isValid()) {
        QString ascii;
        for (char16_t c = kFirstPrintable; c <= kLastPrintable; ++c) ascii += QChar(c);
        const QList<quint32> glyphs = weighted.raw.glyphIndexesForString(ascii);
        for (qsizetype k = 0; k < glyphs.size() && k < qsizetype(weighted.ascii.size()); ++k)
            weighted.ascii[std::size_t(k)] = glyphs[k];
    }
    return weighted;
}

std::optional<FormattedGlyphs> FormattedGlyphs::Make(const QTextLayout& plain,
                                                     const QList<QTextLayout::FormatRange>& formats,
                                                     GlyphFonts& fonts) {
    const QString text = plain.text();
    const int length = int(text.size());
    for (const QChar c : text)
        if (c.unicode() < kFirstPrintable || c.unicode() > kLastPrintable) return std::nullopt;
    if (plain.lineCount() != 1) return std::nullopt;
    const QTextLine line = plain.lineAt(0);
    FormattedGlyphs g;
    g.m_x.resize(std::size_t(length) + 1);
    g.m_baseline = line.ascent();
    // The glyphs of each font the formats use, one per character.
    std::vector<QRawFont> rawFonts;
    std::vector<QList<quint32>>& glyphsOf = g.m_glyphs;
    QList<QPointF>& positions = g.m_positions;
    if (length > 0) {
        const QList<QGlyphRun> runs = plain.glyphRuns();
        if (runs.size() != 1 || runs.front().isRightToLeft()) return std::nullopt;
        const QGlyphRun& run = runs.front();
        const QList<quint32> glyphs = run.glyphIndexes();
        positions = run.positions();
        // One glyph per character, left to right, each in its own place.
        if (glyphs.size() != length || positions.size() != length) return std::nullopt;
        for (int c = 0; c < length; ++c) {
            g.m_x[std::size_t(c)] = positions[c].x();
            if (c > 0 && !(positions[c].x() > positions[c - 1].x())) return std::nullopt;
        }
        g.m_x[std::size_t(length)] = line.naturalTextWidth();
        if (g.m_x[std::size_t(length)] <= g.m_x[std::size_t(length) - 1]) return std::nullopt;
        g.m_baseline = positions.front().y();
        rawFonts.push_back(run.rawFont());
        glyphsOf.push_back(glyphs);
    } else {
        g.m_x[0] = 0;
        rawFonts.emplace_back();
        glyphsOf.emplace_back();
    }

    const int ownWeight = plain.font().weight();
    std::vector<int> weights{ownWeight};
    const auto fontOf = [&](int weight) -> std::optional<int> {
        const auto known = std::find(weights.begin(), weights.end(), weight);
        if (known != weights.end()) return int(known - weights.begin());
        const GlyphFonts::Weighted& weighted = fonts.At(plain.font(), weight);
        if (!weighted.raw.isValid()) return std::nullopt;
        QList<quint32> glyphs;
        glyphs.reserve(length);
        for (const QChar c : text) {
            const quint32 glyph = weighted.ascii[std::size_t(c.unicode() - kFirstPrintable)];
            if (glyph == 0) return std::nullopt;
            glyphs.push_back(glyph);
        }
        weights.push_back(weight);
        rawFonts.push_back(weighted.raw);
        glyphsOf.push_back(std::move(glyphs));
        return int(weights.size()) - 1;
    };
    const auto add = [&](int begin, int end, const Look& look) {
        if (begin >= end) return;
        if (!g.m_pieces.empty() && g.m_pieces.back().look == look && g.m_pieces.back().end == begin)
            g.m_pieces.back().end = end;
        else
            g.m_pieces.push_back({begin, end, look, QGlyphRun()});
    };
    int done = 0;
    for (const QTextLayout::FormatRange& range : formats) {
        if (range.start < done || range.length < 0 || range.start + range.length > length)
            return std::nullopt;
        int weight = ownWeight;
        std::optional<Look> look = LookOf(range.format, ownWeight, weight);
        if (!look) return std::nullopt;
        const std::optional<int> font = fontOf(weight);
        if (!font) return std::nullopt;
        look->font = *font;
        add(done, range.start, Look());
        add(range.start, range.start + range.length, *look);
        done = range.start + range.length;
    }
    add(done, length, Look());
    for (Piece& piece : g.m_pieces) {
        const std::size_t font = std::size_t(piece.look.font);
        piece.glyphs.setRawFont(rawFonts[font]);
        // The pieces share the line's arrays rather than copying their parts.
        piece.glyphs.setRawData(glyphsOf[font].constData() + piece.begin,
                                positions.constData() + piece.begin, piece.end - piece.begin);
    }
    return g;
}

GlyphPainter::GlyphPainter(QPainter& painter, const QFontMetricsF& metrics, QColor selectedPen,
                           QColor selectedBackground)
    : m_painter(painter),
      m_textPen(painter.pen().color()),
      m_selectedPen(selectedPen),
      m_selectedBackground(selectedBackground),
      m_strikeOutPos(metrics.strikeOutPos()),
      m_lineWidth(std::max<qreal>(1, metrics.lineWidth())),
      m_amplitude(std::clamp(std::floor((metrics.descent() - 1) / 2), 1.0, 3.0)) {}

void GlyphPainter::Paint(const FormattedGlyphs& line, QPointF at, qreal lineHeight,
                         int selectedFrom, int selectedTo) {
    PaintPieces(line, at, lineHeight, QColor(), 0, line.Length());
    selectedFrom = std::clamp(selectedFrom, 0, line.Length());
    selectedTo = std::clamp(selectedTo, selectedFrom, line.Length());
    if (selectedFrom == selectedTo) return;
    // The selection covers every pixel it touches, and the pieces in it are painted again over
    // it in the selection's pen, as the toolkit's layout paints a selection.
    const QRect selected = QRectF(at.x() + line.X(selectedFrom), at.y(),
                                  line.X(selectedTo) - line.X(selectedFrom), lineHeight)
                               .toAlignedRect();
    m_painter.save();
    m_painter.fillRect(selected, m_selectedBackground);
    m_painter.setClipRect(selected, Qt::IntersectClip);
    PaintPieces(line, at, lineHeight, m_selectedPen, selectedFrom, selectedTo);
    m_painter.restore();
}

void GlyphPainter::PaintPieces(const FormattedGlyphs& line, QPointF at, qreal lineHeight,
                               QColor pen, int from, int to) {
    const QPen own = m_painter.pen();
    const qreal baseline = at.y() + line.m_baseline;
    const qreal waveHeight = std::ceil(2 * m_amplitude + 1);
    const qreal waveTop = std::min(baseline + 1, at.y() + lineHeight - waveHeight);
    const qreal ratio = m_painter.device() ? m_painter.device()->devicePixelRatioF() : 1;
    for (const FormattedGlyphs::Piece& piece : line.m_pieces) {
        if (std::max(piece.begin, from) >= std::min(piece.end, to)) continue;
        const qreal left = at.x() + line.X(piece.begin), right = at.x() + line.X(piece.end);
        // A background covers whole pixels, as the toolkit's layout paints it; the selection
        // has its own.
        if (piece.look.background.isValid() && !pen.isValid())
            m_painter.fillRect(QRectF(left, at.y(), right - left, lineHeight).toAlignedRect(),
                               piece.look.background);
        const QColor drawn = pen.isValid()              ? pen
                             : piece.look.pen.isValid() ? piece.look.pen
                                                        : m_textPen;
        m_painter.setPen(drawn);
        m_painter.drawGlyphRun(at, piece.glyphs);
        if (piece.look.strikeOut) {
            // A line from whole pixels, as the toolkit's layout draws its strike-outs.
            const qreal y = baseline - m_strikeOutPos;
            m_painter.setPen(QPen(drawn, m_lineWidth, Qt::SolidLine, Qt::FlatCap));
            m_painter.drawLine(QLineF(std::floor(left), y, std::floor(right), y));
        }
        if (piece.look.wave) {
            const QColor colour = piece.look.wave->isValid() ? *piece.look.wave : drawn;
            QBrush wave(WaveTile(colour, m_amplitude, ratio));
            // Every wave of a line keeps one phase, so neighbouring marks join.
            wave.setTransform(QTransform::fromTranslate(at.x(), waveTop));
            m_painter.fillRect(QRectF(left, waveTop, right - left, waveHeight), wave);
        }
    }
    m_painter.setPen(own);
}

}  // namespace sarvik

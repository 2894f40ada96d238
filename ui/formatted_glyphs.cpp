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
    const QString key = QStringLiteral("sarvik-wave-%1-%2-%3")
                            .arg(colour.rgba(), 0, 16)
                            .arg(amplitude)
                            .arg(ratio);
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

std::optional<FormattedGlyphs> FormattedGlyphs::Make(
    const QTextLayout& plain, const QList<QTextLayout::FormatRange>& formats, GlyphFonts& fonts) {
    const QString text = plain.text();
    const int length = int(text.size());
    for (const QChar c : text)
        if (c.unicode() < kFirstPrintable || c.unicode() > kLastPrintable) return std::nullopt;
    if (plain.lineCount() != 1) return std::nullopt;
    const QTextLine line = plain.lineAt(0);
    FormattedGlyphs g;
    g.m_x.resize(std::size_t(length) + 1);
    g.m_baseline = line.ascent();
    if (length > 0) {
        const QList<QGlyphRun> runs = plain.glyphRuns();
        if (runs.size() != 1 || runs.front().isRightToLeft()) return std::nullopt;
        const QGlyphRun& run = runs.front();
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // One glyph per character, left to right, each in its own place.
        if (glyphs.size() != length || positions.size() != length) return std::nullopt;
        for (int c = 0; c < length; ++c) {
            g.m_x[std::size_t(c)] = positions[c].x();
            if (c > 0 && !(positions[c].x() > positions[c - 1].x())) return std::nullopt;
        }
        g.m_x[std::size_t(length)] = line.naturalTextWidth();
        if (g.m_x[std::size_t(length)] <= g.m_x[std::size_t(length) - 1]) return std::nullopt;
        g.m_baseline = positions.front().y();
        g.m_fonts.push_back(run.rawFont());
        g.m_glyphs.emplace_back(glyphs.begin(), glyphs.end());
    } else {
        g.m_x[0] = 0;
        g.m_fonts.emplace_back();
        g.m_glyphs.emplace_back();
    }

    const int ownWeight = plain.font().weight();
    std::vector<int> weights{ownWeight};
    const auto fontOf = [&](int weight) -> std::optional<int> {
        const auto known = std::find(weights.begin(), weights.end(), weight);
        if (known != weights.end()) return int(known - weights.begin());
        const GlyphFonts::Weighted& weighted = fonts.At(plain.font(), weight);
        if (!weighted.raw.isValid()) return std::nullopt;
        std::vector<quint32> glyphs;
        glyphs.reserve(std::size_t(length));
        for (const QChar c : text) {
            const quint32 glyph = weighted.ascii[std::size_t(c.unicode() - kFirstPrintable)];
            if (glyph == 0) return std::nullopt;
            glyphs.push_back(glyph);
        }
        weights.push_back(weight);
        g.m_fonts.push_back(weighted.raw);
        g.m_glyphs.push_back(std::move(glyphs));
        return int(weights.size()) - 1;
    };
    const auto add = [&](int begin, int end, const Look& look) {
        if (begin >= end) return;
        if (!g.m_pieces.empty() && g.m_pieces.back().look == look && g.m_pieces.back().end == begin)
            g.m_pieces.back().end = end;
        else
            g.m_pieces.push_back({begin, end, look});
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

GlyphPainter::Batch& GlyphPainter::BatchOf(const QRawFont& font, QColor pen) {
    for (Batch& batch : m_batches)
        if (batch.pen == pen && batch.font == font) return batch;
    m_batches.push_back({font, pen, {}, {}});
    return m_batches.back();
}

void GlyphPainter::Add(const FormattedGlyphs& line, QPointF at, qreal lineHeight,
                       int selectedFrom, int selectedTo) {
    selectedFrom = std::clamp(selectedFrom, 0, line.Length());
    selectedTo = std::clamp(selectedTo, selectedFrom, line.Length());
    const auto span = [&](int begin, int end, qreal top, qreal height) {
        return QRectF(at.x() + line.X(begin), top, line.X(end) - line.X(begin), height);
    };
    for (const FormattedGlyphs::Piece& piece : line.m_pieces)
        if (piece.look.background.isValid())
            m_painter.fillRect(span(piece.begin, piece.end, at.y(), lineHeight),
                               piece.look.background);
    if (selectedFrom < selectedTo)
        m_painter.fillRect(span(selectedFrom, selectedTo, at.y(), lineHeight),
                           m_selectedBackground);
    const qreal baseline = at.y() + line.m_baseline;
    const qreal waveHeight = std::ceil(2 * m_amplitude + 1);
    const qreal waveTop = std::min(baseline + 1, at.y() + lineHeight - waveHeight);
    for (const FormattedGlyphs::Piece& piece : line.m_pieces) {
        const QColor pen = piece.look.pen.isValid() ? piece.look.pen : m_textPen;
        const QRawFont& font = line.m_fonts[std::size_t(piece.look.font)];
        const std::vector<quint32>& glyphs = line.m_glyphs[std::size_t(piece.look.font)];
        // The piece in up to three parts: before, inside and after the selection.
        const int cuts[4] = {piece.begin, std::clamp(selectedFrom, piece.begin, piece.end),
                             std::clamp(selectedTo, piece.begin, piece.end), piece.end};
        for (int part = 0; part < 3; ++part) {
            const int begin = cuts[part], end = cuts[part + 1];
            if (begin >= end) continue;
            const QColor drawn = part == 1 ? m_selectedPen : pen;
            Batch& batch = BatchOf(font, drawn);
            for (int c = begin; c < end; ++c) {
                batch.glyphs.push_back(glyphs[std::size_t(c)]);
                batch.positions.push_back(QPointF(at.x() + line.X(c), baseline));
            }
            if (piece.look.strikeOut)
                m_strokes.push_back({span(begin, end, baseline - m_strikeOutPos - m_lineWidth / 2,
                                          m_lineWidth),
                                     drawn, at, false});
            if (piece.look.wave)
                m_strokes.push_back({span(begin, end, waveTop, waveHeight),
                                     piece.look.wave->isValid() ? *piece.look.wave : drawn, at,
                                     true});
        }
    }
}

void GlyphPainter::Finish() {
    const QPen own = m_painter.pen();
    for (const Batch& batch : m_batches) {
        QGlyphRun run;
        run.setRawFont(batch.font);
        run.setGlyphIndexes(QList<quint32>(batch.glyphs.begin(), batch.glyphs.end()));
        run.setPositions(QList<QPointF>(batch.positions.begin(), batch.positions.end()));
        m_painter.setPen(batch.pen);
        m_painter.drawGlyphRun(QPointF(0, 0), run);
    }
    m_painter.setPen(own);
    const qreal ratio = m_painter.device() ? m_painter.device()->devicePixelRatioF() : 1;
    for (const Stroke& stroke : m_strokes) {
        if (!stroke.wave) {
            m_painter.fillRect(stroke.rect, stroke.colour);
            continue;
        }
        QBrush wave(WaveTile(stroke.colour, m_amplitude, ratio));
        // Every wave of a line keeps one phase, so neighbouring marks join.
        wave.setTransform(QTransform::fromTranslate(stroke.origin.x(), stroke.rect.top()));
        m_painter.fillRect(stroke.rect, wave);
    }
    m_batches.clear();
    m_strokes.clear();
}

}  // namespace sarvik

// The editor's own painting of a line's formats over its glyphs, shaped once, against the
// toolkit's layout that lays out each format as an item of its own.

#include "formatted_glyphs.h"

#include <QFontDatabase>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextLine>
#include <QtTest>

using namespace sarvik;

namespace {

using Formats = QList<QTextLayout::FormatRange>;

constexpr QPointF kOrigin(4, 3);
const QColor kSelectedPen(Qt::white);
const QColor kSelectedBackground(0x30, 0x8C, 0xC6);

// The editor's kind of font: fixed pitch, unsmoothed, so that every pixel can be compared.
QFont LineFont() {
    QFont font(QStringLiteral("COURIER"));
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPixelSize(17);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

QImage Canvas(const QTextLayout& layout) {
    const QTextLine line = layout.lineAt(0);
    QImage image(int(line.naturalTextWidth() + 2 * kOrigin.x()) + 8,
                 int(line.height() + 2 * kOrigin.y()), QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// The line as the toolkit paints it: laid out with its formats, the selection over them.
QImage ToolkitPicture(const QString& text, const QFont& font, const Formats& formats, int from,
                      int to) {
    const auto layout = LayOutLine(text, font, formats);
    QImage image = Canvas(*layout);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QTextCharFormat selected;
    selected.setForeground(kSelectedPen);
    selected.setBackground(kSelectedBackground);
    QList<QTextLayout::FormatRange> selections;
    if (from < to) selections.push_back({from, to - from, selected});
    layout->draw(&painter, kOrigin, selections);
    return image;
}

// The line as the editor paints it from its glyphs, or a null picture where it cannot.
QImage OwnPicture(const QString& text, const QFont& font, const Formats& formats, int from, int to,
                  GlyphFonts& fonts) {
    const auto layout = LayOutLine(text, font, {});
    const std::optional<FormattedGlyphs> glyphs = FormattedGlyphs::Make(*layout, formats, fonts);
    if (!glyphs) return QImage();
    QImage image = Canvas(*layout);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    GlyphPainter own(painter, QFontMetricsF(font), kSelectedPen, kSelectedBackground);
    own.Paint(*glyphs, kOrigin, layout->lineAt(0).height(), from, to);
    return image;
}

// Where two pictures differ first, or an empty text where they do not.
QString FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("pixel (%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(a.pixel(x, y)).name(), QColor(b.pixel(x, y)).name());
    return QString();
}

QTextCharFormat Format(std::initializer_list<std::pair<int, QVariant>> properties) {
    QTextCharFormat format;
    for (const auto& [property, value] : properties) format.setProperty(property, value);
    return format;
}

}  // namespace

class FormattedGlyphsTest : public QObject {
    Q_OBJECT

private slots:
    void paintsAsTheToolkitAfterEveryRandomStep_data();
    void paintsAsTheToolkitAfterEveryRandomStep();
    void waveMarksItsCharactersInItsColour_data();
    void waveMarksItsCharactersInItsColour();
    void leavesToTheToolkitWhatItCannotPaint_data();
    void leavesToTheToolkitWhatItCannotPaint();
};

void FormattedGlyphsTest::paintsAsTheToolkitAfterEveryRandomStep_data() {
    QTest::addColumn<bool>("selecting");
    // Unsmoothed, as the window tests read the colours: every pixel as the toolkit's.
    QTest::newRow("without selections") << false;
    QTest::newRow("with selections") << true;
}

void FormattedGlyphsTest::paintsAsTheToolkitAfterEveryRandomStep() {
    // Random lines of record characters in random pens, backgrounds, weights and strike-outs,
    // with a random selection: every pixel as the toolkit's layout paints it.
    QFETCH(bool, selecting);
    const QFont font = LineFont();
    GlyphFonts fonts;
    QRandomGenerator random(28);
    const QString alphabet = QStringLiteral(":0123456789ABCDEFabcxyz G-");
    const QList<QColor> colours{QColor("#7B1FA2"), QColor("#0D47A1"), QColor("#8A4B00"),
                                QColor("#00695C"), QColor("#B00020"), QColor("#FFF3C4")};
    for (int step = 0; step < 600; ++step) {
        QString text;
        for (int k = int(random.bounded(45)); k > 0; --k)
            text += alphabet[int(random.bounded(quint32(alphabet.size())))];
        Formats formats;
        for (int at = 0; at < text.size();) {
            const int gap = int(random.bounded(3));
            const int length = 1 + int(random.bounded(4));
            if (at + gap >= text.size()) break;
            QTextCharFormat format;
            if (random.bounded(4) != 0)
                format.setForeground(colours[int(random.bounded(quint32(colours.size())))]);
            if (random.bounded(4) == 0)
                format.setBackground(colours[int(random.bounded(quint32(colours.size())))]);
            if (random.bounded(4) == 0) format.setFontWeight(QFont::Bold);
            if (random.bounded(6) == 0) format.setFontStrikeOut(true);
            const int start = at + gap;
            const int end = std::min(int(text.size()), start + length);
            formats.push_back({start, end - start, format});
            at = end;
        }
        int from = int(random.bounded(quint32(text.size() + 1)));
        int to = int(random.bounded(quint32(text.size() + 1)));
        if (from > to || random.bounded(2) == 0) std::swap(from, to);
        if (!selecting || random.bounded(2) == 0) to = from;
        const QImage own = OwnPicture(text, font, formats, from, to, fonts);
        const QString where = QStringLiteral("step %1, \"%2\", %3 formats, selected %4-%5: ")
                                  .arg(step)
                                  .arg(text)
                                  .arg(formats.size())
                                  .arg(from)
                                  .arg(to);
        QVERIFY2(!own.isNull(), qPrintable(where + QStringLiteral("not painted")));
        const QImage toolkit = ToolkitPicture(text, font, formats, from, to);
        const QString difference = FirstDifference(own, toolkit);
        QVERIFY2(difference.isEmpty(), qPrintable(where + difference));
    }
}

void FormattedGlyphsTest::waveMarksItsCharactersInItsColour_data() {
    QTest::addColumn<int>("begin");
    QTest::addColumn<int>("end");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QColor>("pen");
    QTest::newRow("one character") << 2 << 3 << QColor("#D50000") << QColor();
    QTest::newRow("a field") << 3 << 7 << QColor("#C77700") << QColor();
    QTest::newRow("the whole line") << 0 << 11 << QColor("#1565C0") << QColor();
    QTest::newRow("no colour: the pen's") << 9 << 11 << QColor() << QColor("#00695C");
}

void FormattedGlyphsTest::waveMarksItsCharactersInItsColour() {
    QFETCH(int, begin);
    QFETCH(int, end);
    QFETCH(QColor, colour);
    QFETCH(QColor, pen);
    const QFont font = LineFont();
    GlyphFonts fonts;
    const QString text = QStringLiteral(":00000001FF");
    QTextCharFormat marked;
    marked.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    if (colour.isValid()) marked.setUnderlineColor(colour);
    QTextCharFormat plain;
    if (pen.isValid()) {
        marked.setForeground(pen);
        plain.setForeground(pen);
    }
    const QImage with = OwnPicture(text, font, {{begin, end - begin, marked}}, 0, 0, fonts);
    const QImage without = OwnPicture(text, font, {{begin, end - begin, plain}}, 0, 0, fonts);
    QVERIFY(!with.isNull() && !without.isNull());
    const auto layout = LayOutLine(text, font, {});
    const QTextLine line = layout->lineAt(0);
    const QColor drawn = colour.isValid() ? colour : pen;
    const qreal baseline = kOrigin.y() + line.ascent();
    // Every pixel the wave adds lies under its characters, below the baseline and inside the
    // line, in its colour over white; every character of it has some.
    std::vector<bool> marks(std::size_t(text.size()), false);
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            if (with.pixel(x, y) == without.pixel(x, y)) continue;
            const qreal left = kOrigin.x() + line.cursorToX(begin);
            const qreal right = kOrigin.x() + line.cursorToX(end);
            const QString where = QStringLiteral("pixel (%1, %2)").arg(x).arg(y);
            QVERIFY2(x >= std::floor(left) && x < std::ceil(right), qPrintable(where));
            QVERIFY2(y > baseline && y < kOrigin.y() + line.height(), qPrintable(where));
            const QColor c(with.pixel(x, y));
            // A blend of the colour over white keeps its channels' order and darkens the least
            // coloured channel least.
            const auto share = [](int channel, int full) {
                return full == 255 ? 1.0 : (255.0 - channel) / (255.0 - full);
            };
            const double r = share(c.red(), drawn.red()), g = share(c.green(), drawn.green()),
                         b = share(c.blue(), drawn.blue());
            QVERIFY2(std::abs(r - g) < 0.25 && std::abs(g - b) < 0.25 && std::abs(r - b) < 0.25,
                     qPrintable(where + QStringLiteral(" is %1").arg(c.name())));
            for (int k = begin; k < end; ++k)
                if (x >= kOrigin.x() + line.cursorToX(k) && x < kOrigin.x() + line.cursorToX(k + 1))
                    marks[std::size_t(k)] = true;
        }
    for (int k = begin; k < end; ++k)
        QVERIFY2(marks[std::size_t(k)], qPrintable(QStringLiteral("character %1").arg(k)));
}

void FormattedGlyphsTest::leavesToTheToolkitWhatItCannotPaint_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<Formats>("formats");
    QTest::addColumn<bool>("painted");
    const QTextCharFormat pen = Format({{QTextFormat::ForegroundBrush, QBrush(Qt::blue)}});
    QTest::newRow("record characters") << ":00000001FF" << Formats{{0, 1, pen}} << true;
    QTest::newRow("an empty line") << "" << Formats{} << true;
    QTest::newRow("a letter beyond ASCII") << ":0000é" << Formats{{0, 1, pen}} << false;
    QTest::newRow("Cyrillic") << "Ошибка" << Formats{} << false;
    QTest::newRow("a tab") << ":00\t01" << Formats{} << false;
    QTest::newRow("overlapping formats")
        << ":00000001FF" << Formats{{0, 3, pen}, {2, 2, pen}} << false;
    QTest::newRow("italic") << ":00000001FF"
                            << Formats{{0, 3, Format({{QTextFormat::FontItalic, true}})}} << false;
    QTest::newRow("a straight underline")
        << ":00000001FF"
        << Formats{{0, 3,
                    Format({{QTextFormat::TextUnderlineStyle,
                             int(QTextCharFormat::SingleUnderline)}})}}
        << false;
    QTest::newRow("a gradient pen")
        << ":00000001FF"
        << Formats{{0, 3,
                    Format({{QTextFormat::ForegroundBrush, QBrush(QLinearGradient(0, 0, 10, 0))}})}}
        << false;
    QTest::newRow("a range past the end") << ":00" << Formats{{1, 5, pen}} << false;
}

void FormattedGlyphsTest::leavesToTheToolkitWhatItCannotPaint() {
    QFETCH(QString, text);
    QFETCH(Formats, formats);
    QFETCH(bool, painted);
    GlyphFonts fonts;
    const auto layout = LayOutLine(text, LineFont(), {});
    QCOMPARE(FormattedGlyphs::Make(*layout, formats, fonts).has_value(), painted);
}

QTEST_MAIN(FormattedGlyphsTest)
#include "formatted_glyphs_test.moc"

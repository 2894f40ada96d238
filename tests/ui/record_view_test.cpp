// What the editor shows of the records beside their text: colours read back from the rendered
// editor, underlines at the core's message places, hovers and the caret's field.

#include "fake_dialogs.h"
#include "message_place.h"
#include "record_formats.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QHelpEvent>
#include <QLabel>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QScreen>
#include <QToolTip>
#include <QtTest>

#include <map>

using namespace sarvik;

namespace {

// Expected looks: a style over the characters [begin, end).
struct Styled {
    int begin;
    int end;
    RecordStyle style;
};

// Only these four styles paint a cell background; every other style is checked against whatever
// background the cell already has.
bool HasBackground(RecordStyle style) {
    return style == RecordStyle::Wrong || style == RecordStyle::Extra ||
           style == RecordStyle::AddressRecord || style == RecordStyle::StartRecord;
}

// Builds the HTML the editor is expected to hand to QToolTip: each line HTML-escaped, lines joined
// by <br>, all in one paragraph. For example, the quoted "x" in the past-the-end row must come out
// as &quot;x&quot; for the comparison to hold.
QString Tip(const QStringList& lines) {
    QStringList escaped;
    for (const QString& line : lines) escaped << line.toHtmlEscaped();
    return QStringLiteral("<p>") + escaped.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

// Per character of line, the underline colour its formats give (invalid where none).
std::vector<QColor> UnderlinesOf(const QList<QTextLayout::FormatRange>& ranges, int length) {
    std::vector<QColor> colours(static_cast<std::size_t>(length));
    // Only wave underlines count, and a range running past length is cut at length. Where ranges
    // overlap, the later range's colour wins for the shared characters.
    for (const QTextLayout::FormatRange& r : ranges)
        if (r.format.underlineStyle() == QTextCharFormat::WaveUnderline)
            for (int c = r.start; c < r.start + r.length && c < length; ++c)
                colours[std::size_t(c)] = r.format.underlineColor();
    return colours;
}

}  // namespace

// QFETCH of the looks column needs QList<Styled> registered as a metatype.
Q_DECLARE_METATYPE(QList<Styled>)

class RecordViewTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() {
        // Each test starts from a fresh form, so the records Load inserts at {0, 0} make up the
        // whole text.
        StartWithNew();
        // Glyphs drawn without smoothing are drawn in their colour itself, so it can be read back.
        QFont font = m_form->Memo1->font();
        font.setStyleStrategy(QFont::NoAntialias);
        // A fixed pixel size keeps cells wide enough that the one-pixel inset in Cell still leaves
        // pixels to sample.
        font.setPixelSize(20);
        m_form->Memo1->setFont(font);
    }
    void cleanup() { Finish(); }

    void coloursOfEachRecordKind_data();
    void coloursOfEachRecordKind();
    void darkPaletteHasItsOwnColours();
    void lightColoursAreReadable();
    void underlinesAreTheMessagePlacesAfterRandomEdits();
    void underlinesAreDrawnInTheirColours();
    void linesInViewHoldTheirFormatsAfterRandomEditsAndScrolls();
    void keysRepaintWhatTheyChange_data();
    void keysRepaintWhatTheyChange();
    void hoverTellsMessagesAndFields_data();
    void hoverTellsMessagesAndFields();
    void caretFieldIsToldFromTheKeyboard();

private:
    void Load(const QString& text) {
        // Inserting at {0, 0} into the fresh, empty text puts the given text in as it stands. The
        // caret then goes back to the start.
        m_form->Memo1->ReplaceRange({0, 0}, {0, 0}, text);
        m_form->Memo1->GoTo({0, 0}, false);
    }
    // Fails the running test unless each line in view holds the formats formats gives it, and
    // every line far from the view holds none.
    void CheckFormatsInView(RecordFormats& formats, int step) {
        TForm1& f = *m_form;
        Memo& memo = *f.Memo1;
        // The expected formats follow the same checking state as the form: current checking only
        // while the checkbox is not ticked.
        formats.SetCheckCurrent(!f.CheckBox1->isChecked());
        const int top = int(memo.FirstLineInView());
        const int bottom = int(memo.LastLineInView());
        for (int line = top; line <= bottom; ++line) {
            const QString text = memo.LineString(std::size_t(line));
            const QString where =
                QStringLiteral("step %1, line %2: %3").arg(step).arg(line + 1).arg(text);
            // A separate RecordFormats computes what each line should get, and this is compared
            // with what the editor actually painted for that line.
            QVERIFY2(
                memo.PaintedFormats(std::size_t(line)) == formats.Formats(std::size_t(line), text),
                qPrintable(where));
        }
        // Lines far from the view keep no formats, so the memory they take stays bounded.
        const int page = bottom - top + 1;
        const int margin = std::max(2 * page, 64) + page;
        for (int line = 0; line < int(memo.Lines().Count()); ++line)
            if (line + margin < top || line > bottom + margin)
                QVERIFY2(memo.PaintedFormats(std::size_t(line)).isEmpty(),
                         qPrintable(QStringLiteral("step %1: line %2 far from lines %3-%4")
                                        .arg(step)
                                        .arg(line + 1)
                                        .arg(top + 1)
                                        .arg(bottom + 1)));
    }
    // The character cell of column on line in the editor's viewport.
    QRect Cell(std::size_t line, std::size_t column) {
        Memo& memo = *m_form->Memo1;
        // The cell lies between the caret's x at column and at column + 1. This moves the caret,
        // so callers grab the image before or after, not between.
        memo.GoTo({line, column}, false);
        const QRect left = memo.CaretRect();
        memo.GoTo({line, column + 1}, false);
        const QRect right = memo.CaretRect();
        // The cell is inset by one pixel on each side, so anti-aliased or overhanging edges of the
        // neighbouring glyphs do not leak into it.
        return QRect(QPoint(left.x() + 1, left.top()), QPoint(right.x() - 1, left.bottom()));
    }
};

void RecordViewTest::coloursOfEachRecordKind_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QList<Styled>>("looks");
    using S = RecordStyle;
    // Field columns of every record: ':' at 0, the count in 1-2, the address in 3-6 and the type
    // in 7-8. Data bytes follow from column 9 in pairs, then the two checksum digits.
    const QList<Styled> frame{
        {0, 1, S::Start}, {1, 3, S::Count}, {3, 7, S::Address}, {7, 9, S::Type}};
    // Count 03 gives data in 9-14 and the checksum in 15-16. 03+00+30+00+02+33+7A = E2, and 100 -
    // E2 = 1E, so the checksum 1E matches and the bytes alternate shades.
    QTest::newRow("good data record") << ":0300300002337A1E"
                                      << frame + QList<Styled>{{9, 11, S::DataFirstShade},
                                                               {11, 13, S::DataSecondShade},
                                                               {13, 15, S::DataFirstShade},
                                                               {15, 17, S::Checksum}};
    // Same record with 1F where 1E is computed, so only the checksum field turns Wrong.
    QTest::newRow("wrong checksum")
        << ":0300300002337A1F"
        << frame + QList<Styled>{{9, 11, S::DataFirstShade}, {15, 17, S::Wrong}};
    // Count 04 needs 1 + 8 + 8 + 2 = 19 characters, but the line has 17, so the count itself is
    // Wrong.
    QTest::newRow("count too big for the line")
        << ":0400300002337A1E"
        << QList<Styled>{{1, 3, S::Wrong}, {3, 7, S::Address}, {9, 11, S::DataFirstShade}};
    // Count 02 ends the data at column 13. The checksum then falls on "7A" in 13-14, and the last
    // two characters are Extra.
    QTest::newRow("count too small, characters after the end")
        << ":0200300002337A1E"
        << QList<Styled>{{1, 3, S::Count},
                         {9, 11, S::DataFirstShade},
                         {11, 13, S::DataSecondShade},
                         {13, 15, S::Checksum},
                         {15, 17, S::Extra}};
    // The end-of-file record is 11 characters long, so "xyz" in 11-13 is Extra.
    QTest::newRow("garbage after the end")
        << ":00000001FFxyz" << frame + QList<Styled>{{9, 11, S::Checksum}, {11, 14, S::Extra}};
    // Address and start address records are styled as a whole line, so a single style covers every
    // character.
    QTest::newRow("extended segment address")
        << ":020000021200EA" << QList<Styled>{{0, 15, S::AddressRecord}};
    QTest::newRow("extended linear address")
        << ":020000040800F2" << QList<Styled>{{0, 15, S::AddressRecord}};
    QTest::newRow("start segment address")
        << ":0400000312345678E5" << QList<Styled>{{0, 19, S::StartRecord}};
    QTest::newRow("start linear address")
        << ":04000005000000CD2A" << QList<Styled>{{0, 19, S::StartRecord}};
    // The ':' is not at column 0, so the line gets no record styling at all.
    QTest::newRow("not a record") << "hello :0300300002337A1E" << QList<Styled>{};
}

void RecordViewTest::coloursOfEachRecordKind() {
    QFETCH(QString, line);
    QFETCH(QList<Styled>, looks);
    TForm1& f = *m_form;
    Load(line + QStringLiteral("\n"));
    std::vector<QRect> cells;
    for (int c = 0; c < line.size(); ++c) cells.push_back(Cell(0, std::size_t(c)));
    f.Memo1->GoTo({1, 0}, false);
    const QImage shown = f.Memo1->viewport()->grab().toImage();
    RecordFormats colours(f.Check());
    colours.SetPalette(f.Memo1->palette());
    const QRgb base = f.Memo1->palette().color(QPalette::Base).rgb();
    // Exact pixel equality works only because init turned off antialiasing, so each glyph pixel
    // carries its format's colour unblended.
    const auto has = [&](const QRect& cell, QRgb colour) {
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (shown.pixel(x, y) == colour) return true;
        return false;
    };
    for (const Styled& look : looks) {
        const QTextCharFormat format = colours.StyleFormat(look.style);
        for (int c = look.begin; c < look.end; ++c) {
            const QRect& cell = cells[std::size_t(c)];
            const QString where =
                QStringLiteral("style %1 at character %2").arg(int(look.style)).arg(c);
            if (HasBackground(look.style))
                QVERIFY2(shown.pixel(cell.topLeft()) == format.background().color().rgb(),
                         qPrintable(where + QStringLiteral(": background")));
            else
                QVERIFY2(
                    shown.pixel(cell.topLeft()) == base ||
                        colours.StyleFormat(RecordStyle::AddressRecord)
                                .background()
                                .color()
                                .rgb() == shown.pixel(cell.topLeft()) ||
                        colours.StyleFormat(RecordStyle::StartRecord).background().color().rgb() ==
                            shown.pixel(cell.topLeft()),
                    qPrintable(where + QStringLiteral(": background")));
            // Styles without their own foreground are only checked for background.
            if (format.hasProperty(QTextFormat::ForegroundBrush))
                QVERIFY2(has(cell, format.foreground().color().rgb()), qPrintable(where));
        }
    }
    if (looks.isEmpty()) {
        // Plain text: every character in the editor's own colour on its own background.
        const QRgb text = f.Memo1->palette().color(QPalette::Text).rgb();
        for (const QRect& cell : cells) QCOMPARE(shown.pixel(cell.topLeft()), base);
        // Cells 0 and 7 hold glyphs of the plain line, so each must show at least one pixel in the
        // palette's text colour.
        QVERIFY(has(cells[0], text));
        QVERIFY(has(cells[7], text));
    }
}

void RecordViewTest::darkPaletteHasItsOwnColours() {
    TForm1& f = *m_form;
    Load(QStringLiteral(":0300300002337A1F\n"));
    QPalette dark = f.Memo1->palette();
    dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::Text, QColor(0xE0, 0xE0, 0xE0));
    f.Memo1->setPalette(dark);
    // Column 4 is inside the address field (3-6), and column 15 is the first checksum digit, which
    // is Wrong because of the 1F.
    const QRect address = Cell(0, 4);
    const QRect checksum = Cell(0, 15);
    f.Memo1->GoTo({1, 0}, false);
    const QImage shown = f.Memo1->viewport()->grab().toImage();
    RecordFormats colours(f.Check());
    colours.SetPalette(dark);
    // Each colour of the dark set stands out from the dark background as far as text must
    // (a contrast of 4.5 at least), and is the one drawn.
    const auto luminance = [](QColor c) {
        // Channel linearisation of sRGB: small values scale linearly, larger ones follow the 2.4
        // power curve.
        const auto channel = [](double v) {
            v /= 255;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        // Relative luminance weights the linear channels 0.2126, 0.7152 and 0.0722. For the base
        // 1E1E1E, each channel 30/255 linearises to about 0.013, so the luminance is about 0.013.
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    for (const RecordStyle style :
         {RecordStyle::Start, RecordStyle::Count, RecordStyle::Address, RecordStyle::Type,
          RecordStyle::DataFirstShade, RecordStyle::DataSecondShade, RecordStyle::Checksum,
          RecordStyle::Wrong, RecordStyle::Extra}) {
        const QTextCharFormat format = colours.StyleFormat(style);
        // A style with its own background is judged against that; otherwise it is judged against
        // the dark base.
        const QColor back = format.hasProperty(QTextFormat::BackgroundBrush)
                                ? format.background().color()
                                : dark.color(QPalette::Base);
        const double l1 = luminance(format.foreground().color()) + 0.05;
        const double l2 = luminance(back) + 0.05;
        // The contrast ratio is (lighter + 0.05) / (darker + 0.05). For example, black on white
        // gives 1.05 / 0.05 = 21, and E0E0E0 on 1E1E1E gives about 0.80 / 0.063 = 12.6.
        QVERIFY2(std::max(l1, l2) / std::min(l1, l2) >= 4.5,
                 qPrintable(QString::number(int(style))));
    }
    bool found = false;
    const QRgb blue = colours.StyleFormat(RecordStyle::Address).foreground().color().rgb();
    for (int y = address.top(); y <= address.bottom() && !found; ++y)
        for (int x = address.left(); x <= address.right(); ++x) found |= shown.pixel(x, y) == blue;
    QVERIFY(found);
    QCOMPARE(shown.pixel(checksum.topLeft()),
             colours.StyleFormat(RecordStyle::Wrong).background().color().rgb());
}

void RecordViewTest::lightColoursAreReadable() {
    // The light set on the editor's white base, and on the backgrounds that set address and start
    // address records apart, keeps a contrast of 4.5 at least, as text must.
    RecordFormats colours(m_form->Check());
    QPalette light = m_form->Memo1->palette();
    light.setColor(QPalette::Base, Qt::white);
    colours.SetPalette(light);
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) {
            v /= 255;
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    // A style without its own background may be drawn on plain white or on either whole-line
    // record background, so it must be readable on all three.
    const QList<QColor> recordBackgrounds{
        Qt::white, colours.StyleFormat(RecordStyle::AddressRecord).background().color(),
        colours.StyleFormat(RecordStyle::StartRecord).background().color()};
    for (const RecordStyle style :
         {RecordStyle::Start, RecordStyle::Count, RecordStyle::Address, RecordStyle::Type,
          RecordStyle::DataFirstShade, RecordStyle::DataSecondShade, RecordStyle::Checksum,
          RecordStyle::Wrong, RecordStyle::Extra}) {
        const QTextCharFormat format = colours.StyleFormat(style);
        const QList<QColor> backs = format.hasProperty(QTextFormat::BackgroundBrush)
                                        ? QList<QColor>{format.background().color()}
                                        : recordBackgrounds;
        for (const QColor& back : backs) {
            const double l1 = luminance(format.foreground().color()) + 0.05;
            const double l2 = luminance(back) + 0.05;
            QVERIFY2(std::max(l1, l2) / std::min(l1, l2) >= 4.5,
                     qPrintable(QStringLiteral("style %1 on %2").arg(int(style)).arg(back.name())));
        }
    }
}

void RecordViewTest::underlinesAreTheMessagePlacesAfterRandomEdits() {
    TForm1& f = *m_form;
    Load(
        QStringLiteral(":020000040800F2\n:0300300002337A1E\n:0300300002337A1F\n:00000001FF\n"
                       ":0G00 0001FF\n\n:04000005000000CD2A\n:00000001FF"));
    // A fixed seed makes the 300 edits the same on every run, so a failing step can be reproduced.
    QRandomGenerator random(28);
    const QString alphabet = QStringLiteral(":0123456789ABCDEFaG x\n");
    RecordFormats formats(f.Check());
    formats.SetPalette(f.Memo1->palette());
    formats.SetCheckCurrent(true);
    for (int step = 0; step < 300; ++step) {
        // A random replacement of a few characters somewhere in the text.
        const LineStore& lines = f.Memo1->Lines();
        const std::size_t line = random.bounded(quint32(lines.Count()));
        const std::size_t size = lines.Line(line).Size();
        // The column can equal size, so edits also land at the end of a line. Removal is capped at
        // size - column, so it never crosses the line's end.
        const std::size_t column = random.bounded(quint32(size + 1));
        const std::size_t removed = std::min<std::size_t>(random.bounded(3), size - column);
        QString inserted;
        // Zero to two characters are inserted; the newline in the alphabet lets an edit split a
        // line.
        for (quint32 k = random.bounded(3); k > 0; --k)
            inserted += alphabet[random.bounded(quint32(alphabet.size()))];
        f.Memo1->ReplaceRange({line, column}, {line, column + removed}, inserted);

        // The messages of a fresh check of the text, by line.
        OccupancyMap map;
        // A checker with its own fresh map re-checks the whole text from scratch. Its messages are
        // the reference for what the underlines of the incrementally kept formats must mark.
        IncrementalChecker fresh(map);
        LineStore::Reader reader(f.Memo1->Lines(), 0);
        fresh.Reset(f.Memo1->LineCount(), reader);
        std::map<std::uint32_t, std::vector<Message>> byLine;
        // Message lines are 1-based, hence the l + 1 lookup below.
        for (const Message& m : fresh.Messages()) byLine[m.line].push_back(m);
        for (std::size_t l = 0; l < f.Memo1->LineCount(); ++l) {
            std::u16string units;
            f.Memo1->Lines().Line(l).AppendTo(units);
            const QString text = QString::fromStdU16String(units);
            std::vector<QColor> expected(std::size_t(text.size()));
            for (const Message& m : byLine[std::uint32_t(l + 1)]) {
                record::Span span = MessagePlace(m, LineText(units));
                // A message place that ends past the line is cut at the line's end.
                span.end = std::min(span.end, units.size());
                if (span.begin >= span.end) {
                    // An empty place is marked on the character before it. For example, a place of
                    // [5, 5) underlines [4, 5), and a place starting past a 10-character line
                    // underlines [9, 10). At column 0, or on an empty line, there is no character
                    // before it, so nothing is marked.
                    if (span.begin == 0 || units.empty()) continue;
                    span.begin = std::min(span.begin, units.size()) - 1;
                    span.end = span.begin + 1;
                }
                for (std::size_t c = span.begin; c < span.end; ++c)
                    expected[c] = formats.UnderlineColour(SeverityOf(m.kind));
            }
            const std::vector<QColor> got =
                UnderlinesOf(formats.Formats(l, text), int(text.size()));
            QVERIFY2(
                got == expected,
                qPrintable(QStringLiteral("step %1, line %2: %3").arg(step).arg(l + 1).arg(text)));
        }
    }
}

void RecordViewTest::underlinesAreDrawnInTheirColours() {
    TForm1& f = *m_form;
    // A bad character (an error) on line 1, a line after the end of file (a warning) on line 3.
    Load(QStringLiteral(":0G\n:00000001FF\nxyz\n"));
    const QRect bad = Cell(0, 2);
    const QRect after = Cell(2, 1);
    // The caret is moved to the last line, away from both measured cells, before the grab.
    f.Memo1->GoTo({3, 0}, false);
    const QImage shown = f.Memo1->viewport()->grab().toImage();
    RecordFormats formats(f.Check());
    formats.SetPalette(f.Memo1->palette());
    // The wave is drawn smoothed: a pixel of it is its colour blended over the background, and
    // is taken for the colour that blend explains best.
    const QColor base = f.Memo1->palette().color(QPalette::Base);
    const QList<QColor> candidates{
        formats.UnderlineColour(Severity::Error), formats.UnderlineColour(Severity::Warning),
        formats.UnderlineColour(Severity::Info), f.Memo1->palette().color(QPalette::Text)};
    // The pixel's offset from the base is projected onto each candidate's offset from the base.
    // Here a is the blend fraction, and the residual is how far the pixel lies off that blend
    // line. For example, a pixel exactly halfway between base and the error colour gives a = 0.5
    // and residual 0 for the error colour.
    const auto nearest = [&](QRgb pixel) {
        const double v[3] = {double(qRed(pixel) - base.red()), double(qGreen(pixel) - base.green()),
                             double(qBlue(pixel) - base.blue())};
        QColor best = base;
        double bestResidual = 1e9;
        for (const QColor& c : candidates) {
            const double d[3] = {double(c.red() - base.red()), double(c.green() - base.green()),
                                 double(c.blue() - base.blue())};
            const double a = (v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) /
                             (d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // Blends weaker than 30% are too faint to tell apart from background noise, so that
            // candidate is not considered.
            if (a < 0.3) continue;
            double residual = 0;
            for (int k = 0; k < 3; ++k) residual += (v[k] - a * d[k]) * (v[k] - a * d[k]);
            if (residual < bestResidual) {
                bestResidual = residual;
                best = c;
            }
        }
        // When no candidate fits, base is returned, which matches none of the underline colours
        // tested.
        return best;
    };
    const auto drawnIn = [&](const QRect& cell, QColor colour) {
        // The wave runs under the glyphs, in the lower part of the cell.
        for (int y = cell.center().y(); y <= cell.bottom() + 2; ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (nearest(shown.pixel(x, y)) == colour) return true;
        return false;
    };
    QVERIFY(drawnIn(bad, formats.UnderlineColour(Severity::Error)));
    QVERIFY(!drawnIn(bad, formats.UnderlineColour(Severity::Warning)));
    QVERIFY(drawnIn(after, formats.UnderlineColour(Severity::Warning)));
    QVERIFY(!drawnIn(after, formats.UnderlineColour(Severity::Error)));
    // Ticking "Не проверять" leaves the marks of the last check off the text that changes.
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    f.Memo1->ReplaceRange({0, 0}, {0, 0}, QStringLiteral("\n"));
    f.Memo1->GoTo({4, 0}, false);
    const QImage unchecked = f.Memo1->viewport()->grab().toImage();
    const QRect moved = Cell(1, 2);
    f.Memo1->GoTo({4, 0}, false);
    for (int y = moved.center().y(); y <= moved.bottom() + 2; ++y)
        for (int x = moved.left(); x <= moved.right(); ++x)
            QVERIFY(nearest(unchecked.pixel(x, y)) != formats.UnderlineColour(Severity::Error));
}

void RecordViewTest::linesInViewHoldTheirFormatsAfterRandomEditsAndScrolls() {
    TForm1& f = *m_form;
    Memo& memo = *f.Memo1;
    const QStringList kinds{":0300300002337A1E",   ":0300300002337A1F", ":020000040800F2",
                            ":0400000312345678E5", ":0G00 0001FF",      "",
                            "not a record",        ":00000001FFxyz"};
    QString text;
    // 400 lines cycle through the eight kinds, enough to span several pages and to have lines far
    // outside the view.
    for (int k = 0; k < 400; ++k) text += kinds[k % kinds.size()] + QStringLiteral("\n");
    Load(text);
    QRandomGenerator random(30);
    const QString alphabet = QStringLiteral(":0123456789ABCDEFG x\n\n");
    RecordFormats formats(f.Check());
    formats.SetPalette(memo.palette());
    for (int step = 0; step < 150; ++step) {
        // Now and then checking is turned off or on; the fields follow the text either way.
        if (step % 25 == 24) QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
        const std::size_t line = random.bounded(quint32(memo.Lines().Count()));
        const std::size_t size = memo.Lines().Line(line).Size();
        const std::size_t column = random.bounded(quint32(size + 1));
        // Sometimes whole lines go, so that blocks join and split in view and out of it.
        const bool lines = random.bounded(5) == 0 && line + 3 < memo.Lines().Count();
        const TextPlace to =
            lines
                ? TextPlace{line + 1 + random.bounded(2u), 0}
                : TextPlace{line, column + std::min<std::size_t>(random.bounded(3), size - column)};
        QString inserted;
        for (quint32 k = random.bounded(4); k > 0; --k)
            inserted += alphabet[random.bounded(quint32(alphabet.size()))];
        memo.ReplaceRange({line, column}, to, inserted);
        // Checked with the edited line in view, then on another page.
        memo.viewport()->repaint();
        CheckFormatsInView(formats, step);
        // A jump to a random line scrolls the view, so lines leave and enter it; the second
        // argument is picked at random too.
        memo.GoTo({random.bounded(quint32(memo.Lines().Count())), 0}, random.bounded(2) == 0);
        memo.viewport()->repaint();
        CheckFormatsInView(formats, step);
        // Stops at the first failing step rather than repeating the same failure through the
        // remaining steps.
        if (QTest::currentTestFailed()) return;
    }
}

void RecordViewTest::keysRepaintWhatTheyChange_data() {
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QList<int>>("keys");
    using K = QList<int>;
    // Each key on the lines of a record file changes its fields' colours or its underlines.
    QTest::newRow("character typed") << 3 << 0 << K{Qt::Key_0, Qt::Key_A};
    QTest::newRow("checksum broken and mended") << 2 << 17 << K{Qt::Key_Backspace, Qt::Key_F};
    QTest::newRow("Backspace joins lines") << 4 << 0 << K{Qt::Key_Backspace, Qt::Key_Backspace};
    QTest::newRow("Delete joins lines") << 0 << 15 << K{Qt::Key_Delete};
    QTest::newRow("Return splits a line") << 2 << 9 << K{Qt::Key_Return, Qt::Key_Return};
    QTest::newRow("undo and redo of a join")
        << 5 << 0
        << K{Qt::Key_Backspace, int(Qt::ControlModifier) | Qt::Key_Z,
             int(Qt::ControlModifier | Qt::ShiftModifier) | Qt::Key_Z};
    QTest::newRow("undo of a split")
        << 1 << 3 << K{Qt::Key_Return, int(Qt::ControlModifier) | Qt::Key_Z};
}

void RecordViewTest::keysRepaintWhatTheyChange() {
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QList<int>, keys);
    TForm1& f = *m_form;
    Memo& memo = *f.Memo1;
    // A caret that does not blink is drawn alike in every picture.
    const auto blinking = qScopeGuard(
        [flash = QApplication::cursorFlashTime()] { QApplication::setCursorFlashTime(flash); });
    // A flash time of 0 stops the caret from blinking; the scope guard restores the earlier value
    // when the test ends.
    QApplication::setCursorFlashTime(0);
    const QStringList kinds{
        ":020000040800F2", ":0300300002337A1E", ":0300300002337A1F", ":00000001FF", "xyz", ":0G00"};
    QString text;
    for (int k = 0; k < 12; ++k) text += kinds[k % kinds.size()] + QStringLiteral("\n");
    Load(text);
    memo.setFocus();
    memo.GoTo({std::size_t(line), std::size_t(column)}, false);
    QApplication::processEvents();
    QWidget* window = memo.window();
    // The viewport's rectangle in window coordinates is the area taken from the screen grab.
    const QRect area(memo.viewport()->mapTo(window, QPoint(0, 0)), memo.viewport()->size());
    for (int k = 0; k < keys.size(); ++k) {
        QTest::keyClick(&memo, Qt::Key(keys[k] & ~Qt::KeyboardModifierMask),
                        Qt::KeyboardModifiers(keys[k] & Qt::KeyboardModifierMask));
        // The wait and the event processing let the key's own partial repaints reach the screen
        // before the grab.
        QTest::qWait(0);
        QApplication::processEvents();
        // What the window shows after the key's own repaints, against the view painted whole.
        const QImage shown =
            window->screen()
                ->grabWindow(window->winId(), area.x(), area.y(), area.width(), area.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        const QImage whole =
            memo.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QVERIFY2(shown == whole, qPrintable(QStringLiteral("after key %1").arg(k + 1)));
    }
}

void RecordViewTest::hoverTellsMessagesAndFields_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("tip");
    // A 16-byte record at 0800 0D6A: its third byte is at 0800 0D6C.
    const QString linear =
        QStringLiteral(":020000040800F2\n:100D6A00000102030405060708090A0B0C0D0E0F01\n:00000001FF");
    QTest::newRow("data byte, linear")
        << linear << 1 << 14
        << QStringList{"Данные, байт 3 из 16: адрес 0800 0D6C (слово 0400 06B6)"};
    QTest::newRow("address, linear")
        << linear << 1 << 4 << QStringList{"Адрес загрузки: 0D6A (линейный 0800 0D6A)"};
    QTest::newRow("type notice") << linear << 0 << 8
                                 << QStringList{"Информация. Строка 1 задает смещение адреса 0800.",
                                                "Тип записи 04: старшая часть линейного адреса"};
    QTest::newRow("count") << linear << 1 << 1 << QStringList{"Счётчик байтов: 10 (16)"};
    QTest::newRow("start") << linear << 1 << 0 << QStringList{"Начало записи"};
    const QString plain = QStringLiteral(":0300300002337A1F\n:0300300002337A\n:0300300002337A1E");
    QTest::newRow("checksum right")
        << plain << 2 << 16 << QStringList{"Контрольная сумма: 1E, верна"};
    // Column 11 is byte 2 of the record at 0030, so its address is 0031 and its word is 0018.
    QTest::newRow("data byte, 16-bit")
        << plain << 0 << 11 << QStringList{"Данные, байт 2 из 3: адрес 0031 (слово 0018)"};
    QTest::newRow("checksum wrong")
        << plain << 0 << 16
        << QStringList{"ОШИБКА! Cтрока 1: не совпадает контрольная сумма (1E).",
                       "Контрольная сумма: найдено 1F, ожидается 1E"};
    // Count 03 needs 1 + 8 + 6 + 2 = 17 characters, but the line has 15.
    QTest::newRow("short record") << plain << 1 << 1
                                  << QStringList{
                                         "Счётчик байтов: 03 (3), а в строке 15 симв. вместо 17"};
    // The end-of-file record is 11 characters long, so the x sits at column 11, which the message
    // counts from 1 as character 12.
    QTest::newRow("past the end")
        << QStringLiteral(":00000001FFx") << 0 << 11
        << QStringList{"ОШИБКА! Строка 1, символ 12: \"x\" - не шестнадцатиричная цифра.",
                       "Лишний символ после конца записи (её длина по счётчику байтов — 11 симв.)"};
}

void RecordViewTest::hoverTellsMessagesAndFields() {
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QStringList, tip);
    TForm1& f = *m_form;
    Load(text);
    const QRect cell = Cell(std::size_t(line), std::size_t(column));
    QWidget* viewport = f.Memo1->viewport();
    // The help event carries both the cell centre in viewport coordinates and the same point on
    // screen.
    QHelpEvent help(QEvent::ToolTip, cell.center(), viewport->mapToGlobal(cell.center()));
    QApplication::sendEvent(viewport, &help);
    // QTRY_COMPARE retries while events are processed, since the tooltip may not have its text yet
    // when sendEvent returns.
    QTRY_COMPARE(QToolTip::text(), Tip(tip));
    QToolTip::hideText();
}

void RecordViewTest::caretFieldIsToldFromTheKeyboard() {
    TForm1& f = *m_form;
    Load(QStringLiteral(":020000040800F2\n:100D6A00000102030405060708090A0B0C0D0E0F01"));
    const QString byte3 = QStringLiteral("Данные, байт 3 из 16: адрес 0800 0D6C (слово 0400 06B6)");
    f.Memo1->setFocus();
    QTest::keyClick(f.Memo1, Qt::Key_Down);
    for (int k = 0; k < 13; ++k) QTest::keyClick(f.Memo1, Qt::Key_Right);
    // The caret before column 13 stands on the third data byte; a screen reader hears it as the
    // editor's description, and the caret readout keeps its own form.
    QCOMPARE(f.Memo1->CaretPlace(), (TextPlace{1, 13}));
    QCOMPARE(f.Memo1->accessibleDescription(), byte3);
    QCOMPARE(f.Label1->text(), QStringLiteral("Строка 2, символ 13"));
    // At the end of the line it tells of the checksum.
    QTest::keyClick(f.Memo1, Qt::Key_End);
    // The End key puts the caret after the last character, and the field reported there is the
    // checksum, 01.
    QCOMPARE(f.Memo1->accessibleDescription(), QStringLiteral("Контрольная сумма: 01, верна"));
    // Shift+F1 shows the caret's field in a tooltip at the caret.
    QTest::keyClick(f.Memo1, Qt::Key_Home);
    // The caret returns to the same third data byte before Shift+F1, so the tooltip must match the
    // byte3 text.
    for (int k = 0; k < 13; ++k) QTest::keyClick(f.Memo1, Qt::Key_Right);
    QTest::keyClick(f.Memo1, Qt::Key_F1, Qt::ShiftModifier);
    QTRY_COMPARE(QToolTip::text(), Tip({byte3}));
    QToolTip::hideText();
    // The form must still have the size given by TForm1::ClientSizeWithList after the tooltip and
    // key presses.
    QCOMPARE(f.size(), TForm1::ClientSizeWithList);
}

QTEST_MAIN(RecordViewTest)
#include "record_view_test.moc"

// The editor's interface to what paints over its lines and to what moves its caret: formats are
// asked for the lines in view only and drawn over the text; places go to, select and point at
// the characters the user sees there.

#include "memo.h"
#include "line_formats.h"
#include "text_place_printer.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QImage>
#include <QtTest>

#include <set>

using namespace sarvik;

namespace {

// Paints one stretch of one line in one format, and notes every line it was asked for.
class StretchFormats : public LineFormats {
public:
    // Records the asked line and its text, then gives the single stretch only for the chosen line;
    // every other line gets no formats. The records are mutable because Formats is const.
    QList<QTextLayout::FormatRange> Formats(std::size_t line, QStringView text) const override {
        asked.insert(line);
        texts[line] = text.toString();
        if (line != this->line) return {};
        return {QTextLayout::FormatRange{start, length, format}};
    }
    // Folds in the line, its text and every setting Formats reads, so a change to the stretch, its
    // line, the colour or the underline gives a different value for the same line.
    std::size_t Fingerprint(std::size_t line, QStringView text) const override {
        return qHashMulti(0, line, text, this->line, start, length,
                          format.foreground().color().rgba(), format.underlineColor().rgba(),
                          int(format.underlineStyle()));
    }

    // By default the stretch is characters 0 to 3 of the second line, the line these tests measure
    // as lineOne.
    std::size_t line = 1;
    int start = 0;
    int length = 4;
    QTextCharFormat format;
    // A sorted set, so begin and rbegin give the lowest and the highest line asked for.
    mutable std::set<std::size_t> asked;
    mutable std::map<std::size_t, QString> texts;
};

// Joins count lines with '\n' and no final break. Each line carries its index padded to at least
// four digits, so i = 7 fills the slot with 0007 and i = 12345 with 12345, which makes every
// line's text distinct.
QString Lines(int count) {
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral(":1000%1000102030405").arg(i, 4, 10, QLatin1Char('0'));
    return lines.join(QLatin1Char('\n'));
}

// How many pixels of image within rows [top, bottom) and from column left on are near colour.
int PixelsNear(const QImage& image, QColor colour, int top, int bottom, int left = 0) {
    int count = 0;
    // Rows are clamped to [0, image height) and columns start at max(left, 0), so a band that runs
    // off the image is cut rather than read out of range.
    for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
        for (int x = std::max(left, 0); x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel must lie within 39 of the colour. The bools add as 0 or 1, so a pixel
            // counts once.
            count += std::abs(c.red() - colour.red()) < 40 &&
                     std::abs(c.green() - colour.green()) < 40 &&
                     std::abs(c.blue() - colour.blue()) < 40;
        }
    return count;
}

}  // namespace

class MemoTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { StartWithNew(); }
    void cleanup() {
        // The memo was given a pointer to m_formats, and it is cleared while the form still exists
        // so that nothing painted during Finish reaches the formats.
        if (m_form) m_form->Memo1->SetLineFormats(nullptr);
        Finish();
    }

    void formatsAreAskedForTheLinesInViewOnly();
    void formatsPaintOverTheText_data();
    void formatsPaintOverTheText();
    void refreshAsksAgain();

    void goToMovesAndCentres();
    void goToClampsToTheText();
    void selectRangeSelectsBetweenPlaces_data();
    void selectRangeSelectsBetweenPlaces();
    void placeAtNamesTheCharacterUnderThePoint();

private:
    Memo* memo() const { return m_form->Memo1; }
    // The viewport as it paints now.
    QImage Painted() const { return memo()->viewport()->grab().toImage(); }
    // The lines the viewport shows, whole or in part.
    std::pair<std::size_t, std::size_t> LinesInView() const;

    // One object serves every test function and data row, so asked, texts and format keep what
    // earlier tests left unless a test clears them.
    StretchFormats m_formats;
};

// Probes PlaceAt at x = 1 on every pixel row. The top row must hit a line, and the last row that
// hits one gives last, so rows below the end of the text leave last unchanged and partly shown
// lines count.
std::pair<std::size_t, std::size_t> MemoTest::LinesInView() const {
    const int height = memo()->viewport()->height();
    const std::size_t first = memo()->PlaceAt(QPoint(1, 0))->line;
    std::size_t last = first;
    for (int y = 0; y < height; ++y)
        if (const auto place = memo()->PlaceAt(QPoint(1, y))) last = place->line;
    return {first, last};
}

// Loads 20000 lines, then for a place at the start, the middle and the end checks that one paint
// asks only from the first line in view up to one past the last.
void MemoTest::formatsAreAskedForTheLinesInViewOnly() {
    memo()->SetLineFormats(&m_formats);
    memo()->LoadText(Lines(20000));
    QVERIFY2(m_formats.asked.empty(), "loading asked for formats before anything was painted");
    for (const std::size_t target : {std::size_t(0), std::size_t(12345), std::size_t(19999)}) {
        memo()->GoTo({target, 0});
        // Cleared after GoTo so that only the asks of the grab below are counted.
        m_formats.asked.clear();
        Painted();
        const auto [first, last] = LinesInView();
        QVERIFY(first <= target && target <= last);
        QVERIFY2(!m_formats.asked.empty(), "painting asked for no formats");
        QCOMPARE(*m_formats.asked.begin(), first);
        // One line past the last found by LinesInView is allowed, since the paint may reach a row
        // below the last row where PlaceAt found a line.
        QVERIFY2(*m_formats.asked.rbegin() <= last + 1,
                 qPrintable(QStringLiteral("asked up to line %1, %2 the last in view")
                                .arg(*m_formats.asked.rbegin())
                                .arg(last)));
        // The text handed to Formats must be the loaded line itself, here the line whose index
        // slot holds target.
        QCOMPARE(m_formats.texts[target], Lines(20000).split(QLatin1Char('\n'))[int(target)]);
    }
}

void MemoTest::formatsPaintOverTheText_data() {
    QTest::addColumn<bool>("underline");
    QTest::newRow("colour") << false;
    QTest::newRow("wave underline") << true;
}

void MemoTest::formatsPaintOverTheText() {
    QFETCH(bool, underline);
    const QColor red(255, 0, 0);
    if (underline) {
        m_formats.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
        m_formats.format.setUnderlineColor(red);
    } else {
        m_formats.format.setForeground(red);
    }
    memo()->LoadText(Lines(5));
    memo()->GoTo({0, 0});
    const int height = memo()->fontMetrics().height();
    memo()->GoTo({1, 0}, false);
    const QRect lineOne = memo()->CaretRect();
    memo()->GoTo({1, 4}, false);
    const int stretchEnd = memo()->CaretRect().left();
    // With no formats there must be no red at all, so any red found later comes from the stretch.
    QCOMPARE(PixelsNear(Painted(), red, 0, memo()->viewport()->height()), 0);

    memo()->SetLineFormats(&m_formats);
    const QImage painted = Painted();
    QVERIFY2(PixelsNear(painted, red, lineOne.top(), lineOne.top() + height + 2) > 5,
             "the formatted stretch is not painted in its colour");
    QCOMPARE(PixelsNear(painted, red, 0, lineOne.top() - 1), 0);
    // Nothing in the band may be red from two pixels right of where the stretch ends.
    QCOMPARE(PixelsNear(painted, red, lineOne.top(), lineOne.top() + height + 2, stretchEnd + 2),
             0);
    // Nothing may be red from three pixels below the band downwards.
    QCOMPARE(PixelsNear(painted, red, lineOne.top() + height + 3, painted.height()), 0);

    // Detaching the formats must take the red away on the next paint.
    memo()->SetLineFormats(nullptr);
    QCOMPARE(PixelsNear(Painted(), red, 0, memo()->viewport()->height()), 0);
}

void MemoTest::refreshAsksAgain() {
    memo()->LoadText(Lines(5));
    memo()->SetLineFormats(&m_formats);
    // Attaching formats paints later through the event loop, so the test waits for the first ask.
    QVERIFY(QTest::qWaitFor([&] { return !m_formats.asked.empty(); }));
    // Nothing changed in the editor, its caret still: once it has painted what showing it
    // needs, it paints nothing again by itself.
    QApplication::setCursorFlashTime(0);
    // A flash time of 0 and no focus stop the caret from blinking, which would otherwise repaint
    // and ask again.
    memo()->clearFocus();
    // Clears the record and waits 100 ms, and is true only if nothing was asked in that time.
    // qWaitFor retries it for up to three seconds.
    const auto quiet = [&] {
        m_formats.asked.clear();
        QTest::qWait(100);
        return m_formats.asked.empty();
    };
    QVERIFY(QTest::qWaitFor(quiet, 3000));
    const QColor blue(0, 0, 255);
    m_formats.format.setForeground(blue);
    // With the view quiet, only RefreshFormats can cause the new ask, and the blue pixels show
    // that the new colour was taken.
    memo()->RefreshFormats();
    QVERIFY(QTest::qWaitFor([&] { return !m_formats.asked.empty(); }));
    QVERIFY(PixelsNear(Painted(), blue, 0, memo()->viewport()->height()) > 5);
}

void MemoTest::goToMovesAndCentres() {
    memo()->LoadText(Lines(2000));
    // GoTo centres by default. The caret's middle must be within one line height of the viewport's
    // middle: with a 200-pixel view and 16-pixel lines, that is between y 84 and 116.
    memo()->GoTo({1000, 3});
    QCOMPARE(memo()->CaretPlace(), (TextPlace{1000, 3}));
    QVERIFY(!memo()->HasSelection());
    const int middle = memo()->viewport()->height() / 2;
    const int height = memo()->fontMetrics().height();
    QVERIFY2(std::abs(memo()->CaretRect().center().y() - middle) <= height,
             qPrintable(QStringLiteral("caret at y %1, the view's middle %2")
                            .arg(memo()->CaretRect().center().y())
                            .arg(middle)));

    // Not centred: the view moves only as far as the line needs.
    memo()->GoTo({1001, 0}, false);
    QVERIFY(std::abs(memo()->CaretRect().center().y() - middle) <= 2 * height);
    memo()->GoTo({0, 0});
    memo()->GoTo({100, 2}, false);
    const QRect caret = memo()->CaretRect();
    QVERIFY(memo()->viewport()->rect().contains(caret.center()));
    QVERIFY2(caret.bottom() >= memo()->viewport()->height() - 2 * height,
             "the view scrolled further than the line needed");
    QCOMPARE(memo()->CaretPlace(), (TextPlace{100, 2}));
}

void MemoTest::goToClampsToTheText() {
    memo()->LoadText(QStringLiteral("ABC\nDEFGH"));
    // A column past a line's end becomes that line's length, and a line past the last becomes the
    // last line.
    memo()->GoTo({0, 99});
    QCOMPARE(memo()->CaretPlace(), (TextPlace{0, 3}));
    memo()->GoTo({7, 99});
    QCOMPARE(memo()->CaretPlace(), (TextPlace{1, 5}));
    // The label names line index 1 as 2, so it counts lines from 1.
    QCOMPARE(m_form->Label1->text(), QStringLiteral("Строка 2, символ 5"));
}

void MemoTest::selectRangeSelectsBetweenPlaces_data() {
    QTest::addColumn<TextPlace>("from");
    QTest::addColumn<TextPlace>("to");
    QTest::addColumn<QString>("selected");
    // The selected text is the same whichever way round the two places are given.
    QTest::newRow("forward") << TextPlace{0, 1} << TextPlace{1, 2} << QStringLiteral("BC\nDE");
    QTest::newRow("backward") << TextPlace{1, 2} << TextPlace{0, 1} << QStringLiteral("BC\nDE");
    QTest::newRow("one line") << TextPlace{1, 1} << TextPlace{1, 4} << QStringLiteral("EFG");
    QTest::newRow("clamped") << TextPlace{0, 2} << TextPlace{9, 9} << QStringLiteral("C\nDEFGH");
}

void MemoTest::selectRangeSelectsBetweenPlaces() {
    QFETCH(TextPlace, from);
    QFETCH(TextPlace, to);
    QFETCH(QString, selected);
    memo()->LoadText(QStringLiteral("ABC\nDEFGH"));
    memo()->SelectRange(from, to);
    QCOMPARE(memo()->SelectedText(), selected);
    // The caret ends at to, clamped as GoTo clamps. The "clamped" row's {9, 9} becomes {1, 5}, and
    // the backward row leaves the caret at {0, 1}, before the anchor.
    const TextPlace caret{std::min<std::size_t>(to.line, 1),
                          std::min<std::size_t>(to.column, to.line == 0 ? 3 : 5)};
    QCOMPARE(memo()->CaretPlace(), caret);
}

// Every character is taken as wide as 'X', so a point one pixel in from the cell's left or two
// from its right must name that character. {3, 1} is the Y of the last line, which follows an
// empty line.
void MemoTest::placeAtNamesTheCharacterUnderThePoint() {
    memo()->LoadText(QStringLiteral("ABC\nDEFGH\n\nXY"));
    const int width = memo()->fontMetrics().horizontalAdvance(QLatin1Char('X'));
    for (const TextPlace place :
         {TextPlace{0, 0}, TextPlace{0, 2}, TextPlace{1, 4}, TextPlace{3, 1}}) {
        memo()->GoTo(place);
        const QRect caret = memo()->CaretRect();
        // The left and the right part of the character's cell.
        for (const int dx : {1, width - 2}) {
            const QPoint point(caret.left() + dx, caret.center().y());
            QCOMPARE(memo()->PlaceAt(point), std::optional<TextPlace>(place));
        }
    }
    memo()->GoTo({1, 0});
    const QRect line = memo()->CaretRect();
    // Twenty widths along "DEFGH" lies past its end, and that point names the end column 5.
    QCOMPARE(memo()->PlaceAt(QPoint(line.left() + 20 * width, line.center().y())),
             std::optional<TextPlace>(TextPlace{1, 5}));
    memo()->GoTo({3, 0});
    const QRect last = memo()->CaretRect();
    // The bottom pixel row of the last line still names that line. One row lower, past the text,
    // and at x = -1, left of the view, nothing is named.
    QCOMPARE(memo()->PlaceAt(QPoint(last.left() + 1, last.bottom())),
             std::optional<TextPlace>(TextPlace{3, 0}));
    QCOMPARE(memo()->PlaceAt(QPoint(last.left() + 1, last.bottom() + 1)),
             std::optional<TextPlace>());
    QCOMPARE(memo()->PlaceAt(QPoint(-1, last.center().y())), std::optional<TextPlace>());
}

QTEST_MAIN(MemoTest)
#include "memo_test.moc"

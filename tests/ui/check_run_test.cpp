// The window's check run under random editing through the real editor: after every edit the
// lines the editor keeps are its document's blocks, and the list, the map, the list's visibility
// and the window's height are those a fresh CheckRecords over the whole text gives.

#include "fake_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include "hex_text.h"
#include "line_store.h"
#include "occupancy_map.h"
#include "record_checker.h"

#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QtTest>

#include <array>
#include <cstring>
#include <optional>
#include <string>

using namespace sarvik;

// Each test opens the window through WindowFixture's Start and closes it with Finish.
// m_pixelsWhenOff is shared: RandomStep and clearingTheBoxChecksTheEditsMadeWhileOff fill it just
// around the click that ticks CheckBox1, and DifferenceFromFreshRun compares the map with it for
// as long as the box stays ticked, which its messages call checking switched off.
class CheckRunTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() {
        Start();
        // If Start already failed, m_form may not be usable, so the editor is left alone and
        // cleanup still runs.
        if (QTest::currentTestFailed()) return;
        // The editor is shown and focused so that key clicks and TypeText in every test reach it.
        m_form->Memo1->show();
        m_form->Memo1->setFocus();
    }
    void cleanup() { Finish(); }

    void randomEditsGiveAFreshRunsResult_data();
    void randomEditsGiveAFreshRunsResult();
    void listShowsItsFirstItemsAfterARun();
    void clearingTheBoxChecksTheEditsMadeWhileOff();
    void listRowsLookAsTheStyleDrawsThem();
    void listIsAColumnOfFixedRows();
    void listLooksAsAOneColumnTable();
    void selectionStaysOnItsMessage_data();
    void selectionStaysOnItsMessage();

private:
    // The first difference between what the window shows and a fresh run over its text, or an
    // empty text.
    QString DifferenceFromFreshRun() const;
    void RandomStep(QRandomGenerator& random);

    // The map as it was when checking was switched off.
    std::vector<std::uint32_t> m_pixelsWhenOff;
};

namespace {

// The map's pixel count; the comparisons below use kPixels * 4 bytes, four bytes for each
// std::uint32_t pixel.
constexpr std::size_t kPixels = std::size_t(OccupancyMap::Width) * OccupancyMap::Height;

// Builds a record of type 04 with two zero data bytes, then `records` records of 16 bytes at
// addresses 0, 16, 32, …, then the end-of-file record, each on its own line. Record 2, for
// example, lies at address 32 with data 10, 13, 16, … (i * 5 + k * 3, cut to a byte). With 2100
// records the last address is 33584, still within 16 bits.
QString Image(int records) {
    std::string text = fixtures::HexRecord(0x04, 0, std::array<std::uint8_t, 2>{0, 0}) + "\n";
    for (int i = 0; i < records; ++i) {
        std::array<std::uint8_t, 16> data;
        for (int k = 0; k < 16; ++k) data[k] = std::uint8_t(i * 5 + k * 3);
        text += fixtures::HexRecord(0x00, std::uint16_t(i * 16), data) + "\n";
    }
    return QString::fromStdString(text + ":00000001FF\n");
}

// Pieces typed and pasted: records that overlap others, end-of-file records, faults, breaks.
const QStringList kPieces = {":020100000000FD",
                             ":020101000000FC",
                             ":00000001FF",
                             ":10010000214601360121470136007EFE09D2190140",
                             "\n",
                             "\n:00000001FF\n",
                             "x",
                             " ",
                             QString(QChar(0x00A0)),
                             "Ж",
                             "😀",
                             "0",
                             "\n\n"};

}  // namespace

// Checks in a fixed order and returns the first failure. The editor's own audit comes first, then
// the window size for the list's visibility. While the box is ticked, the map must be the
// snapshot; otherwise list, visibility and map must equal a run over the editor's lines. An empty
// QString means no difference, which callers compare against QString().
QString CheckRunTest::DifferenceFromFreshRun() const {
    const TForm1& f = *m_form;
    if (const std::string lines = f.Memo1->Audit(); !lines.empty())
        return QString::fromStdString("kept lines: " + lines);
    // The window must have exactly one of the two fixed client sizes, chosen by whether the list
    // shows.
    const QSize height =
        f.ListBox1->isVisible() ? TForm1::ClientSizeWithList : TForm1::ClientSizeWithoutList;
    if (f.size() != height) return QStringLiteral("the window does not fit the list");
    if (f.CheckBox1->isChecked()) {
        if (f.ListBox1->isVisible()) return QStringLiteral("the list shows while checking is off");
        // While the box is ticked, the map must not change at all: it is compared byte for byte
        // with the snapshot taken when it was ticked.
        if (std::memcmp(f.Map().Data(), m_pixelsWhenOff.data(), kPixels * 4) != 0)
            return QStringLiteral("the map changed while checking is off");
        return {};
    }
    // The fresh run writes into its own list and map, so the window's state is only read here.
    MessageList fresh;
    OccupancyMap freshMap;
    CheckRecords(f.Memo1->LineList(), fresh, freshMap);
    QStringList want;
    for (const Message& m : fresh) {
        const std::u16string text = MessageText(m);
        want << QString::fromUtf16(text.data(), qsizetype(text.size()));
    }
    const QStringList shown = ListTexts(f.ListBox1);
    // The failure text gives both counts and at most the first five shown rows, joined by '|'.
    if (shown != want)
        return QStringLiteral("list of %1 rows, not %2: %3")
            .arg(shown.size())
            .arg(want.size())
            .arg(shown.mid(0, 5).join(QLatin1Char('|')));
    // The list must show exactly when the fresh run found messages: shown with none, or hidden
    // with some, is a failure.
    if (f.ListBox1->isVisible() == fresh.empty()) return QStringLiteral("list visibility");
    if (!f.Image2->isVisible()) return QStringLiteral("the map is hidden");
    if (std::memcmp(f.Map().Data(), freshMap.Data(), kPixels * 4) != 0)
        return QStringLiteral("map pixels differ");
    return {};
}

// One random edit. The piece is drawn on every step; then one of ten outcomes is chosen. Outcomes
// 0–1 type at a random caret, 2 deletes a character, 3 pastes over a selection, 4 cuts and pastes,
// 5 edits at the end-of-file record, 6 undoes, 7 redoes, 8 clicks the check box, and 9 types at
// the current caret.
void CheckRunTest::RandomStep(QRandomGenerator& random) {
    TForm1& f = *m_form;
    Memo* memo = f.Memo1;
    // Taken before the edit; the lambdas below capture it, so their offsets are valid only until
    // the text changes.
    const int length = int(memo->TextLength());
    // From 0 to length inclusive, so the caret may land after the last character.
    const auto somewhere = [&] { return int(random.bounded(length + 1)); };
    const auto near = [&](int at) {
        // From 40 before to 79 after `at`, clamped to the text. With at = 10, a draw of 0 gives
        // −30, clamped to 0; a draw of 119 gives 89, or the length if the text is shorter.
        return std::clamp(at + int(random.bounded(120)) - 40, 0, length);
    };
    const auto caretAt = [&](int offset) { memo->GoTo(memo->PlaceOf(std::size_t(offset)), false); };
    const auto select = [&](int from, int to) {
        memo->SelectRange(memo->PlaceOf(std::size_t(from)), memo->PlaceOf(std::size_t(to)));
    };
    const QString piece = kPieces[int(random.bounded(qsizetype(kPieces.size())))];
    switch (random.bounded(10)) {
        case 0:
        case 1:
            caretAt(somewhere());
            TypeText(memo, piece);
            break;
        case 2:
            caretAt(somewhere());
            QTest::keyClick(memo, random.bounded(2) ? Qt::Key_Backspace : Qt::Key_Delete);
            break;
        case 3: {
            // Paste over a selection that may span line breaks.
            const int at = somewhere();
            select(at, near(at));
            // The clipboard text adds a CR LF break and an incomplete record, so a paste also
            // brings Windows line breaks into the editor.
            QGuiApplication::clipboard()->setText(piece + QStringLiteral("\r\n:0100"));
            QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            break;
        }
        case 4: {
            // Cut across line breaks, then paste it somewhere else.
            const int at = somewhere();
            select(at, near(at));
            QTest::keyClick(memo, Qt::Key_X, Qt::ControlModifier);
            // The cut shortened the text, so the paste offset is drawn from the current length,
            // not the captured one.
            caretAt(int(random.bounded(qsizetype(memo->TextLength()) + 1)));
            QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
            break;
        }
        case 5: {
            // At the first end-of-file record, or on the line above it.
            const qsizetype end = memo->Text().indexOf(QStringLiteral(":00000001FF"));
            std::optional<std::size_t> line;
            if (end >= 0) line = memo->PlaceOf(std::size_t(end)).line;
            if (line && random.bounded(2))
                line = *line > 0 ? std::optional(*line - 1) : std::nullopt;
            caretAt(line ? int(memo->OffsetOf({*line, 0})) + int(random.bounded(4)) : somewhere());
            if (random.bounded(2))
                QTest::keyClick(memo, Qt::Key_Delete);
            else
                TypeText(memo, piece);
            break;
        }
        case 6:
            memo->undo();
            break;
        case 7:
            memo->redo();
            break;
        case 8:
            // The snapshot is taken only when the click is about to tick the box; a click that
            // clears it needs no snapshot.
            if (!f.CheckBox1->isChecked())
                m_pixelsWhenOff.assign(f.Map().Data(), f.Map().Data() + kPixels);
            QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
            break;
        default:
            TypeText(memo, piece);
            break;
    }
}

void CheckRunTest::randomEditsGiveAFreshRunsResult_data() {
    QTest::addColumn<int>("records");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("steps");
    // Each row has its own seed, so a failing row replays the same edits.
    QTest::newRow("from an empty editor") << -1 << 1u << 250;
    QTest::newRow("a short image") << 40 << 2u << 250;
    // More lines than two blocks of the kept check hold, so the first edit splits them.
    QTest::newRow("a long image") << 2100 << 3u << 80;
}

void CheckRunTest::randomEditsGiveAFreshRunsResult() {
    QFETCH(int, records);
    QFETCH(quint32, seed);
    QFETCH(int, steps);
    TForm1& f = *m_form;
    // The map shows from the first run on.
    if (records >= 0)
        f.Memo1->LoadText(Image(records));
    else
        TypeText(f.Memo1, QStringLiteral(":"));
    // The state before any random edit must already match.
    QCOMPARE(DifferenceFromFreshRun(), QString());
    QRandomGenerator random(seed);
    for (int step = 0; step < steps; ++step) {
        RandomStep(random);
        const QString difference = DifferenceFromFreshRun();
        if (!difference.isEmpty())
            QFAIL(qPrintable(QStringLiteral("step %1: ").arg(step) + difference));
    }
}

void CheckRunTest::listShowsItsFirstItemsAfterARun() {
    TForm1& f = *m_form;
    // Forty lines without a colon give forty messages, more than the list shows, so it can scroll.
    f.Memo1->LoadText(QStringLiteral("x\n").repeated(40));
    QScrollBar* bar = f.ListBox1->verticalScrollBar();
    f.ListBox1->scrollToBottom();
    QVERIFY(bar->value() > 0);
    // An edit below the rows in view, one above them, and a line break that renumbers them.
    for (const int line : {39, 0, 20}) {
        f.ListBox1->scrollToBottom();
        f.Memo1->GoTo({std::size_t(line), 0}, false);
        TypeText(f.Memo1, line == 20 ? QStringLiteral("\n") : QStringLiteral("y"));
        // After every run the list is back at its first row, whether the edit was below, above or
        // renumbering the rows in view.
        QCOMPARE(bar->value(), bar->minimum());
        QCOMPARE(f.ListBox1->indexAt(QPoint(2, 2)).row(), 0);
    }
}

void CheckRunTest::clearingTheBoxChecksTheEditsMadeWhileOff() {
    TForm1& f = *m_form;
    f.Memo1->LoadText(Image(30));
    // This click ticks the box; the snapshot is taken after it, as in RandomStep.
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    m_pixelsWhenOff.assign(f.Map().Data(), f.Map().Data() + kPixels);
    // Edits while off: a record moved above the end, another overlapping, a line deleted.
    f.Memo1->ReplaceRange({4, f.Memo1->Lines().Line(4).Size()},
                          {5, f.Memo1->Lines().Line(5).Size()}, QString());
    f.Memo1->GoTo({0, 0}, false);
    TypeText(f.Memo1, QStringLiteral(":00000001FF\n:020100000000FD\n"));
    QCOMPARE(DifferenceFromFreshRun(), QString());
    // Clearing the box must bring the list and map to a fresh run's result over the edits made
    // while it was ticked.
    QTest::mouseClick(f.CheckBox1, Qt::LeftButton);
    QCOMPARE(DifferenceFromFreshRun(), QString());
    QVERIFY(f.ListBox1->isVisible());
}

namespace {

// The list's rows drawn directly by the style on every paint, at the list's row height.
class PlainRows : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the style's width but fixes the height at 13, the row height listIsAColumnOfFixedRows
    // expects.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 13);
    }
};

}  // namespace

void CheckRunTest::listRowsLookAsTheStyleDrawsThem() {
    // The window keeps each row's picture; what it shows must be what the style draws, also
    // after the rows' texts, the selection and the focus changed.
    TForm1& f = *m_form;
    f.Memo1->LoadText(QStringLiteral("x\n:0100\n\n:00000001FF\n:0G\n:0400000312345678E5\nЖ\n"));
    QAbstractItemDelegate* kept = f.ListBox1->itemDelegate();
    PlainRows plain;
    const auto compare = [&](const char* when) {
        // The first grab after putting the window's delegate back is discarded; only the second is
        // compared.
        f.ListBox1->setItemDelegate(kept);
        f.ListBox1->viewport()->grab();
        const QImage shown = f.ListBox1->viewport()->grab().toImage();
        f.ListBox1->setItemDelegate(&plain);
        const QImage drawn = f.ListBox1->viewport()->grab().toImage();
        // The view does not own its delegate, and `plain` is destroyed when the test returns, so
        // the window's delegate is put back after every comparison.
        f.ListBox1->setItemDelegate(kept);
        QVERIFY2(shown == drawn, when);
    };
    compare("after opening");
    f.ListBox1->setCurrentIndex(f.Messages().index(2));
    compare("with a row selected");
    f.ListBox1->setFocus();
    compare("with the focus on the list");
    f.Memo1->setFocus();
    f.Memo1->GoTo({0, 0}, false);
    TypeText(f.Memo1, QStringLiteral("\n"));
    compare("after the rows were renumbered");
}

void CheckRunTest::listIsAColumnOfFixedRows() {
    // Rows 13 pixels high, one under the other, reaching the right edge, also after a line break
    // inserted a row above them; one row selected at a time; and Tab leaves the list.
    TForm1& f = *m_form;
    f.Memo1->LoadText(QStringLiteral("x\n").repeated(40));
    f.Memo1->GoTo({0, 0}, false);
    TypeText(f.Memo1, QStringLiteral("\n"));
    QAbstractItemView* list = f.ListBox1;
    QVERIFY(!list->horizontalScrollBar()->isVisible());
    const int right = list->viewport()->rect().right();
    for (int row = 0; row < 8; ++row) {
        const QRect rect = list->visualRect(f.Messages().index(row));
        // Row r starts at y = r * 13: row 7 at y 91.
        QCOMPARE(rect.topLeft(), QPoint(0, row * 13));
        QCOMPARE(rect.height(), 13);
        QVERIFY(rect.right() >= right);
        // A point on the viewport's right edge still hits the row, so rows span the full width.
        QCOMPARE(list->indexAt(QPoint(right, rect.center().y())).row(), row);
    }

    // Click row 1, Shift-click row 4, Ctrl-click row 6: single selection leaves row 6 alone
    // selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(f.Messages().index(1)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      list->visualRect(f.Messages().index(4)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list->visualRect(f.Messages().index(6)).center());
    const QModelIndexList selected = list->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.front().row(), 6);

    list->setFocus();
    QTest::keyClick(list, Qt::Key_Tab);
    QVERIFY(!list->hasFocus());
    // Tab leaves the current row where it was.
    QCOMPARE(list->currentIndex().row(), 6);
}

void CheckRunTest::listLooksAsAOneColumnTable() {
    // The list is drawn as the toolkit's table of one column with hidden headers draws it, in
    // the same frame, with the same rows, selection, focus mark and scroll bar.
    TForm1& f = *m_form;
    f.Memo1->LoadText(
        QStringLiteral("x\n:0100\n\n:00000001FF\n:0G\n:0400000312345678E5\nЖ\n").repeated(4));
    // A child of the form laid over the list's place, sharing its model and delegate; each setting
    // below is what the list is expected to match.
    QTableView table(&f);
    table.setGeometry(f.ListBox1->geometry());
    table.setModel(f.ListBox1->model());
    table.setItemDelegate(f.ListBox1->itemDelegate());
    table.horizontalHeader()->hide();
    table.horizontalHeader()->setStretchLastSection(true);
    table.verticalHeader()->hide();
    table.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table.verticalHeader()->setMinimumSectionSize(13);
    table.verticalHeader()->setDefaultSectionSize(13);
    table.setShowGrid(false);
    table.setWordWrap(false);
    table.setSelectionMode(QAbstractItemView::SingleSelection);
    table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.setTextElideMode(Qt::ElideNone);
    table.show();
    QVERIFY(QTest::qWaitForWindowExposed(&table));
    const auto same = [&] { return f.ListBox1->grab().toImage() == table.grab().toImage(); };
    QVERIFY2(same(), "after opening");
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(f.ListBox1), static_cast<QAbstractItemView*>(&table)})
        view->setCurrentIndex(view->model()->index(2, 0));
    QVERIFY2(same(), "with a row selected");
    table.setFocus();
    // The table is grabbed while focused first, since only one widget holds the focus at a time.
    const QImage focusedTable = table.grab().toImage();
    f.ListBox1->setFocus();
    QVERIFY2(f.ListBox1->grab().toImage() == focusedTable, "with the focus on the list");
    f.Memo1->setFocus();
    table.scrollToBottom();
    f.ListBox1->scrollToBottom();
    // The scroll bars are compared by value, range and page step before the pictures.
    QCOMPARE(f.ListBox1->verticalScrollBar()->value(), table.verticalScrollBar()->value());
    QCOMPARE(f.ListBox1->verticalScrollBar()->maximum(), table.verticalScrollBar()->maximum());
    QCOMPARE(f.ListBox1->verticalScrollBar()->pageStep(), table.verticalScrollBar()->pageStep());
    QVERIFY2(same(), "scrolled to the end");
}

void CheckRunTest::selectionStaysOnItsMessage_data() {
    QTest::addColumn<int>("line");  // where the edit goes, 0-based
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("typed");  // '\b' a Backspace
    QTest::addColumn<int>("selected");   // the selected message's line afterwards; 0 none
    // Line 4 (1-based) is selected: "x", a line without a colon.
    QTest::newRow("typed on a line above") << 1 << 1 << "y" << 4;
    QTest::newRow("typed on its own line, same message") << 3 << 1 << "y" << 4;
    QTest::newRow("typed on a line below") << 6 << 0 << "y" << 4;
    QTest::newRow("a line break above moves it down") << 1 << 0 << "\n" << 5;
    QTest::newRow("a line joined above moves it up") << 2 << 0 << "\b" << 3;
    // An edit that changes the selected line's own message clears both the selection and the
    // current index.
    QTest::newRow("its line split") << 3 << 0 << "\n" << 0;
    QTest::newRow("its line made a record") << 3 << 0 << ":" << 0;
    QTest::newRow("its line joined to the one above") << 3 << 0 << "\b" << 0;
}

void CheckRunTest::selectionStaysOnItsMessage() {
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(QString, typed);
    QFETCH(int, selected);
    TForm1& f = *m_form;
    f.Memo1->LoadText(QStringLiteral("x\nx\nx\nx\nx\nx\nx\nx"));
    QAbstractItemView* list = f.ListBox1;
    list->setCurrentIndex(f.Messages().index(3));
    QCOMPARE(f.Messages().At(3).line, 4u);
    f.Memo1->GoTo({std::size_t(line), std::size_t(column)}, false);
    if (typed == QLatin1String("\b"))
        QTest::keyClick(f.Memo1, Qt::Key_Backspace);
    else
        TypeText(f.Memo1, typed);
    const QModelIndexList rows = list->selectionModel()->selectedIndexes();
    if (selected == 0) {
        QCOMPARE(rows.size(), 0);
        QVERIFY(!list->currentIndex().isValid());
        return;
    }
    QCOMPARE(rows.size(), 1);
    // The current index must be the selected row, not merely some valid index.
    QCOMPARE(list->currentIndex(), rows.front());
    const Message m = f.Messages().At(rows.front().row());
    // The selection must now sit on the message of the expected line, still of kind NoColon.
    QCOMPARE(m.line, std::uint32_t(selected));
    QCOMPARE(m.kind, MessageKind::NoColon);
}

QTEST_MAIN(CheckRunTest)
#include "check_run_test.moc"

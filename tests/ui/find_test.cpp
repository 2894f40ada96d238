// Find, go to line and go to address: their keys, their questions and where the caret lands.

#include "fake_dialogs.h"
#include "hex_text.h"
#include "text_search.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

#include <optional>

using namespace sarvik;

namespace {

QString Record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    return QString::fromStdString(fixtures::HexRecord(type, address, data));
}

LineStore StoreOf(const QString& text) {
    LineStore store;
    const QStringList lines = text.split(QLatin1Char('\n'));
    struct Source : LineSource {
        const QStringList& lines;
        qsizetype next = 0;
        explicit Source(const QStringList& l) : lines(l) {}
        LineText Next() override { return Utf16View(lines[next++]); }
    } source(lines);
    store.Reset(std::size_t(lines.size()), source);
    return store;
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<TextMatch>)

class FindTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { StartWithNew(); }
    void cleanup() { Finish(); }

    void findTextInLines_data();
    void findTextInLines();
    void findThroughItsKeys();
    void findsNothingSaysSo();
    void goToLine_data();
    void goToLine();
    void goToAddress_data();
    void goToAddress();
    void goToAddressGoesOnAsMapClicksDo();
    void editorMenuOffersFindAndGoTo();

private:
    void Load(const QString& text) {
        m_form->Memo1->ReplaceRange({0, 0}, {0, 0}, text);
        m_form->Memo1->GoTo({0, 0}, false);
    }
    TextPlace Caret() const { return m_form->Memo1->CaretPlace(); }
    // Whether the caret's line stands in the middle third of the editor.
    bool CaretCentred() const {
        const int middle = m_form->Memo1->CaretRect().center().y();
        const int height = m_form->Memo1->viewport()->height();
        return middle > height / 3 && middle < 2 * height / 3;
    }
};

void FindTest::findTextInLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<std::optional<TextMatch>>("found");
    const QString text = QStringLiteral(":10ABCD\n:abcd\nxyz\n:0ab");
    QTest::newRow("forward, same line")
        << text << "ab" << 0 << 0 << true << std::optional<TextMatch>(TextMatch{0, 3, 5});
    QTest::newRow("forward from the match's start")
        << text << "AB" << 0 << 3 << true << std::optional<TextMatch>(TextMatch{0, 3, 5});
    QTest::newRow("forward past it, either case")
        << text << "AB" << 0 << 4 << true << std::optional<TextMatch>(TextMatch{1, 1, 3});
    QTest::newRow("forward wraps round")
        << text << "10" << 2 << 0 << true << std::optional<TextMatch>(TextMatch{0, 1, 3});
    QTest::newRow("forward wraps to the start line's head")
        << text << "xy" << 2 << 1 << true << std::optional<TextMatch>(TextMatch{2, 0, 2});
    QTest::newRow("backward, ending at the column")
        << text << "ab" << 1 << 3 << false << std::optional<TextMatch>(TextMatch{1, 1, 3});
    QTest::newRow("backward, before the column")
        << text << "ab" << 1 << 2 << false << std::optional<TextMatch>(TextMatch{0, 3, 5});
    QTest::newRow("backward wraps to the end")
        << text << "ab" << 0 << 2 << false << std::optional<TextMatch>(TextMatch{3, 2, 4});
    QTest::newRow("backward wraps to the start line's tail")
        << QStringLiteral("ab ab") << "ab" << 0 << 1 << false
        << std::optional<TextMatch>(TextMatch{0, 3, 5});
    QTest::newRow("the last of several in a line")
        << QStringLiteral("aaa") << "a" << 0 << 3 << false
        << std::optional<TextMatch>(TextMatch{0, 2, 3});
    QTest::newRow("Cyrillic, either case") << QStringLiteral("Строка") << "СТРОКА" << 0 << 0 << true
                                           << std::optional<TextMatch>(TextMatch{0, 0, 6});
    QTest::newRow("nowhere") << text << "qq" << 0 << 0 << true << std::optional<TextMatch>();
    QTest::newRow("empty pattern") << text << "" << 0 << 0 << true << std::optional<TextMatch>();
    QTest::newRow("across a line break")
        << text << "D\n:" << 0 << 0 << true << std::optional<TextMatch>();
}

void FindTest::findTextInLines() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(bool, forward);
    QFETCH(std::optional<TextMatch>, found);
    const LineStore store = StoreOf(text);
    const std::optional<TextMatch> match =
        FindText(store, Utf16View(pattern), std::size_t(line), std::size_t(column), forward);
    QCOMPARE(match.has_value(), found.has_value());
    if (found) {
        QCOMPARE(match->line, found->line);
        QCOMPARE(match->begin, found->begin);
        QCOMPARE(match->end, found->end);
    }
}

void FindTest::findThroughItsKeys() {
    TForm1& f = *m_form;
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("line %1").arg(i, 4, 10, QLatin1Char('0'));
    // Three matches of the second text, so that going on and going back reach different ones.
    lines << QStringLiteral("end: 0150") << QStringLiteral("last 0150");
    Load(lines.join(QLatin1Char('\n')));
    m_dialogs->textReplies.push_back(QStringLiteral("LINE 0150"));
    QTest::keyClick(f.Memo1, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(m_dialogs->textLabels, QStringList{QStringLiteral("Найти текст:")});
    QCOMPARE(Caret(), (TextPlace{150, 9}));
    QVERIFY(f.Memo1->hasFocus());
    QVERIFY(f.Memo1->CaretRect().intersects(f.Memo1->viewport()->rect()));
    // The question starts from the text asked last; F3 goes on, Shift+F3 back, round the ends.
    m_dialogs->textReplies.push_back(QStringLiteral("0150"));
    QTest::keyClick(f.Memo1, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(m_dialogs->textStarts.last(), QStringLiteral("LINE 0150"));
    QCOMPARE(Caret(), (TextPlace{300, 9}));
    QTest::keyClick(f.Memo1, Qt::Key_F3);
    QCOMPARE(Caret(), (TextPlace{301, 9}));
    QTest::keyClick(f.Memo1, Qt::Key_F3);
    QCOMPARE(Caret(), (TextPlace{150, 9}));
    QTest::keyClick(f.Memo1, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(Caret(), (TextPlace{301, 9}));
    QTest::keyClick(f.Memo1, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(Caret(), (TextPlace{300, 9}));
    // The keys work wherever the focus is, and bring it back to the text.
    f.Image2->setFocus();
    QTest::keyClick(f.Image2, Qt::Key_F3);
    QCOMPARE(Caret(), (TextPlace{301, 9}));
    QVERIFY(f.Memo1->hasFocus());
    QCOMPARE(m_dialogs->informations, QStringList{});
    QCOMPARE(f.Memo1->LineCount(), 302u);
}

void FindTest::findsNothingSaysSo() {
    TForm1& f = *m_form;
    Load(QStringLiteral(":00000001FF"));
    m_dialogs->textReplies.push_back(QStringLiteral("zz"));
    QTest::keyClick(f.Memo1, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(m_dialogs->informations, QStringList{QStringLiteral("Текст «zz» не найден.")});
    QCOMPARE(Caret(), (TextPlace{0, 0}));
    // Cancelling the question does nothing at all.
    m_dialogs->textReplies.push_back(std::nullopt);
    QTest::keyClick(f.Memo1, Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(m_dialogs->informations.size(), 1);
}

void FindTest::goToLine_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("line");  // 0-based line the caret lands on; -1 for a refusal
    QTest::newRow("middle") << "500" << 499;
    QTest::newRow("blanks around") << " 7 " << 6;
    QTest::newRow("first") << "1" << 0;
    QTest::newRow("last") << "1000" << 999;
    QTest::newRow("past the last") << "1001" << -1;
    QTest::newRow("zero") << "0" << -1;
    QTest::newRow("not a number") << "x5" << -1;
}

void FindTest::goToLine() {
    QFETCH(QString, answer);
    QFETCH(int, line);
    TForm1& f = *m_form;
    QStringList lines;
    for (int i = 0; i < 1000; ++i) lines << Record(0, std::uint16_t(i), {1});
    Load(lines.join(QLatin1Char('\n')));
    f.Memo1->GoTo({3, 2}, false);
    m_dialogs->textReplies.push_back(answer);
    QTest::keyClick(f.Memo1, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(m_dialogs->textLabels, QStringList{QStringLiteral("Номер строки (1–1000):")});
    QCOMPARE(m_dialogs->textStarts, QStringList{QStringLiteral("4")});
    if (line < 0) {
        QCOMPARE(m_dialogs->informations.size(), 1);
        QVERIFY(m_dialogs->informations[0].startsWith(QStringLiteral("Нет строки")));
        QCOMPARE(Caret(), (TextPlace{3, 2}));
        return;
    }
    QCOMPARE(m_dialogs->informations, QStringList{});
    QCOMPARE(Caret(), (TextPlace{std::size_t(line), 0}));
    QVERIFY(f.Memo1->hasFocus());
    // A line away from both ends stands in the middle of the editor.
    if (line > 20 && line < 980) QVERIFY(CaretCentred());
}

// Lines: 1 writes 0100-0101 at 16 bits; 2 sets the upper address 0800; 3 writes 0800 0100 and
// 4 writes 0800 0101, both 16-bit 0100-0101 again; 5 the end.
const char* const kLinearText =
    ":020100000102FA\n:020000040800F2\n:020100000304F6\n:01010100AA53\n:00000001FF";

void FindTest::goToAddress_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("line");  // 0-based line the caret lands on; -1 when none
    QTest::addColumn<QString>("information");
    QTest::newRow("16-bit") << "0101" << 0 << "";
    QTest::newRow("16-bit, short") << "100" << 0 << "";
    QTest::newRow("linear") << "0800 0101" << 2 << "";
    QTest::newRow("linear, 0x") << "0x08000101" << 2 << "";
    QTest::newRow("linear at base 0") << "0000 0100" << 0 << "";
    QTest::newRow("16-bit, nothing there") << "0102" << -1 << "Адрес 0102 не пишет ни одна запись.";
    QTest::newRow("linear, nothing there")
        << "0800 0102" << -1 << "Адрес 0800 0102 не пишет ни одна запись.";
    QTest::newRow("not an address") << "08G0" << -1
                                    << "«08G0» — не адрес: нужны шестнадцатеричные цифры, до 4 "
                                       "для адреса записи или до 8 для линейного.";
    QTest::newRow("too long") << "123456789" << -1
                              << "«123456789» — не адрес: нужны шестнадцатеричные цифры, до 4 "
                                 "для адреса записи или до 8 для линейного.";
}

void FindTest::goToAddress() {
    QFETCH(QString, answer);
    QFETCH(int, line);
    QFETCH(QString, information);
    TForm1& f = *m_form;
    Load(QString::fromLatin1(kLinearText));
    f.Memo1->GoTo({4, 3}, false);
    m_dialogs->textReplies.push_back(answer);
    QTest::keyClick(f.Memo1, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(m_dialogs->textLabels.size(), 1);
    if (line < 0) {
        QCOMPARE(m_dialogs->informations, QStringList{information});
        QCOMPARE(Caret(), (TextPlace{4, 3}));
        return;
    }
    QCOMPARE(m_dialogs->informations, QStringList{});
    QCOMPARE(Caret(), (TextPlace{std::size_t(line), 0}));
    QVERIFY(f.Memo1->hasFocus());
}

void FindTest::goToAddressGoesOnAsMapClicksDo() {
    TForm1& f = *m_form;
    Load(QString::fromLatin1(kLinearText));
    // 16-bit 0101: lines 1, 3 and 4 write it, then round again; the question keeps the address.
    for (const std::size_t line : {0u, 2u, 3u, 0u}) {
        m_dialogs->textReplies.push_back(QStringLiteral("0101"));
        f.GoToAddress();
        QCOMPARE(Caret().line, line);
    }
    QCOMPARE(m_dialogs->textStarts.last(), QStringLiteral("0101"));
    // A map click on the same address goes on from there.
    QTest::mouseClick(f.Image2, Qt::LeftButton, {}, QPoint(1, 5));
    QCOMPARE(Caret().line, 2u);
    // The linear address is another address: it starts at its own first writer, then the next.
    for (const std::size_t line : {2u, 3u, 2u}) {
        m_dialogs->textReplies.push_back(QStringLiteral("08000101"));
        f.GoToAddress();
        QCOMPARE(Caret().line, line);
    }
}

void FindTest::editorMenuOffersFindAndGoTo() {
    TForm1& f = *m_form;
    Load(QStringLiteral(":00000001FF"));
    QMenu* menu = f.EditorMenu();
    QStringList texts;
    for (const QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    const QStringList ours{QStringLiteral("Найти…"), QStringLiteral("Найти далее"),
                           QStringLiteral("Найти ранее"), QStringLiteral("Перейти к строке…"),
                           QStringLiteral("Перейти к адресу…")};
    QCOMPARE(texts.mid(texts.size() - ours.size()), ours);
    // The editor's own entries stay before them.
    QVERIFY(texts.size() > ours.size());
    // Each of ours shows its key, and choosing it asks its question.
    const QList<QAction*> actions = menu->actions().mid(menu->actions().size() - 5);
    QCOMPARE(actions[0]->shortcut(), QKeySequence(QKeySequence::Find));
    QCOMPARE(actions[1]->shortcut(), QKeySequence(Qt::Key_F3));
    QCOMPARE(actions[2]->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F3));
    QCOMPARE(actions[3]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
    m_dialogs->textReplies.push_back(QStringLiteral("1"));
    actions[3]->trigger();
    QCOMPARE(m_dialogs->textLabels, QStringList{QStringLiteral("Номер строки (1–1):")});
    delete menu;
}

QTEST_MAIN(FindTest)
#include "find_test.moc"

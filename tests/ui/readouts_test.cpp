/*
 * Checks the main window's two readouts and its font command. Label1 shows the caret's line and
 * column after keys, clicks and typing in the editor. Label2, together with StaticText2, shows the
 * address under the mouse over the memory map, and it hides or stays depending on what the mouse
 * moves onto. The font tests run the font command against replies queued in m_dialogs, and two
 * tests use Qt's real font dialog through QtUserDialogs and ApplyingFontDialog. Mouse moves go to
 * the window's platform handle at points worked out by OnWindow.
 */
#include "fake_dialogs.h"
#include "font_dialog.h"
#include "qt_user_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace sarvik;

namespace {

// Three lines of two characters each; in the readout's column sums each line break counts as two,
// as the CR LF it is saved as.
const QString EditorText = QStringLiteral("AB\nCD\nEF");

// Turns (key, modifiers) pairs into key clicks, in order, for a data row to replay on the editor.
QTestEventList Keys(std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys) {
    QTestEventList events;
    for (const auto& [key, modifiers] : keys) events.addKeyClick(key, modifiers);
    return events;
}

// The "typing a line break" row expects the "\r" in the typed text to break the line.
QTestEventList Typed(const QString& text) {
    QTestEventList events;
    events.addKeyClicks(text);
    return events;
}

// Short names that keep the key tables readable.
constexpr Qt::KeyboardModifiers None = Qt::NoModifier;
constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;

}  // namespace

class ReadoutsTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }

    void caretReadout_data();
    void caretReadout();
    void mapReadout_data();
    void mapReadout();
    void dragOffTheMapKeepsReadout_data();
    void dragOffTheMapKeepsReadout();
    void hidingRule_data();
    void hidingRule();

    void fontOkCopiesToEditor();
    void fontApplyActsAtOnceAndSurvivesCancel();
    void fontDialogStartsFromItsOwnFont();
    void fontChangeRunsNoCheck_data();
    void fontChangeRunsNoCheck();
    void realFontDialogApplies();
    void realFontDialogShowsItsSample_data();
    void realFontDialogShowsItsSample();

private:
    // Moves the mouse to map pixel (x, y) through the window, as the platform would deliver it.
    void MoveOverMap(int x, int y);
    // mapTo goes through every parent, so the scroll position of ScrollBox1 is taken into account.
    QPoint OnWindow(QPoint mapPixel) const;
    void RunFontCommand();
};

QPoint ReadoutsTest::OnWindow(QPoint mapPixel) const {
    return m_form->Image2->mapTo(m_form.get(), mapPixel);
}

void ReadoutsTest::MoveOverMap(int x, int y) {
    QTest::mouseMove(m_form->windowHandle(), OnWindow(QPoint(x, y)));
}

void ReadoutsTest::RunFontCommand() {
    // QTest's click on a disabled button does nothing, so the button is enabled before it is
    // clicked.
    m_form->FontButton->setEnabled(true);
    QTest::mouseClick(m_form->FontButton, Qt::LeftButton);
}

void ReadoutsTest::caretReadout_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<int>("clickAt");  // a character position to click on, or -1
    QTest::addColumn<QString>("expected");

    const QTestEventList nothing;
    QTest::newRow("start of text") << EditorText << nothing << -1 << "Строка 1, символ 0";
    QTest::newRow("arrows") << EditorText << Keys({{Qt::Key_Down, None}, {Qt::Key_Right, None}})
                            << -1 << "Строка 2, символ 1";
    QTest::newRow("End") << EditorText
                         << Keys({{Qt::Key_Down, None}, {Qt::Key_Down, None}, {Qt::Key_End, None}})
                         << -1 << "Строка 3, символ 2";
    QTest::newRow("Home after End")
        << EditorText << Keys({{Qt::Key_End, None}, {Qt::Key_Home, None}}) << -1
        << "Строка 1, символ 0";
    QTest::newRow("typing") << EditorText << Typed(QStringLiteral("xyz")) << -1
                            << "Строка 1, символ 3";
    QTest::newRow("typing a line break")
        << EditorText << Typed(QStringLiteral("x\ry")) << -1 << "Строка 2, символ 1";
    QTest::newRow("click") << EditorText << nothing << 7 << "Строка 3, символ 1";
    QTest::newRow("selection forwards")
        << EditorText
        << Keys({{Qt::Key_Right, None}, {Qt::Key_Right, Shift}, {Qt::Key_Down, Shift}}) << -1
        << "Строка 2, символ 2";
    // Going backwards, the readout stays on the selection's end: End sets column 2, the two
    // Shift+Left moves take the caret to 0, and the readout still gives 2.
    QTest::newRow("selection backwards on one line")
        << EditorText << Keys({{Qt::Key_End, None}, {Qt::Key_Left, Shift}, {Qt::Key_Left, Shift}})
        << -1 << "Строка 1, символ 2";
    // Backwards over a line: the line of the selection's end, the column counted from the start
    // of the caret's line, each line break in between counting two, as the CR LF it is saved as.
    QTest::newRow("selection backwards over a line") << EditorText
                                                     << Keys({{Qt::Key_Down, None},
                                                              {Qt::Key_End, None},
                                                              {Qt::Key_Left, Shift},
                                                              {Qt::Key_Up, Shift}})
                                                     << -1 << "Строка 2, символ 6";
    QTest::newRow("selection backwards over two lines") << EditorText
                                                        << Keys({{Qt::Key_End, Qt::ControlModifier},
                                                                 {Qt::Key_Left, Shift},
                                                                 {Qt::Key_Up, Shift},
                                                                 {Qt::Key_Up, Shift},
                                                                 {Qt::Key_Home, Shift}})
                                                        << -1 << "Строка 3, символ 10";
    QTest::newRow("selection backwards from a line's start")
        << EditorText << Keys({{Qt::Key_Down, None}, {Qt::Key_Down, None}, {Qt::Key_Up, Shift}})
        << -1 << "Строка 3, символ 4";
    // A character outside the Basic Multilingual Plane is one character, as in the messages.
    QTest::newRow("after an emoji")
        << QStringLiteral(":😀G") << Keys({{Qt::Key_End, None}}) << -1 << "Строка 1, символ 3";
    QTest::newRow("after a final line break")
        << QStringLiteral("AB\n") << Keys({{Qt::Key_End, Qt::ControlModifier}}) << -1
        << "Строка 2, символ 0";
}

void ReadoutsTest::caretReadout() {
    QFETCH(QString, text);
    QFETCH(QTestEventList, events);
    QFETCH(int, clickAt);
    QFETCH(QString, expected);
    TForm1& f = *m_form;
    f.Memo1->show();
    f.Memo1->setFocus();
    // Start from a stale readout, left by a programmatic move in another text.
    f.Memo1->LoadText(QStringLiteral("old\nlines\nhere"));
    f.Memo1->GoTo(f.Memo1->EndPlace(), false);
    QCOMPARE(f.Label1->text(), QStringLiteral("Строка 3, символ 4"));

    f.Memo1->LoadText(text);
    events.simulate(f.Memo1);
    if (clickAt >= 0) {
        const QPoint point = f.Memo1->PlaceRect(f.Memo1->PlaceOf(std::size_t(clickAt))).center();
        QTest::mouseClick(f.Memo1->viewport(), Qt::LeftButton, Qt::NoModifier, point);
    }
    QCOMPARE(f.Label1->text(), expected);
    // After every update Label1 must be at its size hint, fitting the text it now shows.
    QCOMPARE(f.Label1->size(), f.Label1->sizeHint());
}

void ReadoutsTest::mapReadout_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("scroll");  // the frame's scroll position; -1 for the bottom
    QTest::addColumn<QString>("expected");

    // The address is page y / 4 times 256 plus x, in hex, with half of it in brackets. So (16, 9)
    // is page 2: 0x200 + 0x10 = 0210, and 0x210 / 2 = 0108.
    QTest::newRow("first byte") << 0 << 0 << 0 << "0000 (0000)";
    QTest::newRow("odd byte on page 2") << 16 << 9 << 0 << "0210 (0108)";
    QTest::newRow("first row of page 1") << 0 << 4 << 0 << "0100 (0080)";
    // For the readout, row 7, the separating row, belongs to page 1 and gives 0100 like row 4.
    QTest::newRow("separating row") << 0 << 7 << 0 << "0100 (0080)";
    QTest::newRow("last byte of page 0") << 255 << 2 << 0 << "00FF (007F)";
    // Row 409 is page 102, 0x66, which gives 6610 and half of it 3308; at scroll 300 this pixel
    // lies in the viewport.
    QTest::newRow("scrolled frame") << 16 << 409 << 300 << "6610 (3308)";
    // Row 1023 is page 255 and x 255 is the last byte, giving FFFF and 7FFF.
    QTest::newRow("last row, scrolled to the bottom") << 255 << 1023 << -1 << "FFFF (7FFF)";
}

void ReadoutsTest::mapReadout() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, scroll);
    QFETCH(QString, expected);
    TForm1& f = *m_form;
    f.Image2->show();
    QScrollBar* bar = f.ScrollBox1->verticalScrollBar();
    bar->setValue(scroll < 0 ? bar->maximum() : scroll);
    // The value is read back because the bar keeps to its range; a row asking for a scroll the bar
    // refuses would otherwise aim at another pixel.
    QCOMPARE(bar->value(), scroll < 0 ? bar->maximum() : scroll);
    const QPoint onViewport = f.Image2->mapTo(f.ScrollBox1->viewport(), QPoint(x, y));
    // The pixel must be in the visible part of the frame, or the mouse could not reach it.
    QVERIFY(f.ScrollBox1->viewport()->rect().contains(onViewport));

    MoveOverMap(x, y);
    QCOMPARE(f.Label2->text(), expected);
    // Label2 fits its text, and it shows together with StaticText2 once the mouse is over the map.
    QCOMPARE(f.Label2->size(), f.Label2->sizeHint());
    QVERIFY(f.Label2->isVisible());
    QVERIFY(f.StaticText2->isVisible());
}

void ReadoutsTest::dragOffTheMapKeepsReadout_data() {
    QTest::addColumn<QPoint>("to");  // in map pixels
    QTest::newRow("left of the map, over bare background") << QPoint(-4, 100);
    QTest::newRow("above the map") << QPoint(100, -6);
    QTest::newRow("right of the map") << QPoint(262, 100);
    QTest::newRow("far left, over the hidden editor") << QPoint(-300, 300);
}

void ReadoutsTest::dragOffTheMapKeepsReadout() {
    QFETCH(QPoint, to);
    TForm1& f = *m_form;
    f.Image2->show();
    QWindow* window = f.windowHandle();
    MoveOverMap(16, 9);
    // The press at (16, 9) sets the readout; the move and release with the button held off the map
    // must neither change it nor hide it.
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, OnWindow(QPoint(16, 9)));
    QTest::mouseMove(window, OnWindow(to));
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, OnWindow(to));
    QCOMPARE(f.Label2->text(), QStringLiteral("0210 (0108)"));
    QVERIFY(f.Label2->isVisible());
    QVERIFY(f.StaticText2->isVisible());
}

void ReadoutsTest::hidingRule_data() {
    QTest::addColumn<QPoint>("at");  // in window coordinates
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("fontButtonEnabled");
    QTest::addColumn<bool>("readoutStays");

    // Moving onto bare background or a disabled button hides the readout; moving onto an enabled
    // button, a visible label or the check box leaves it shown.
    QTest::newRow("bare background") << QPoint(200, 10) << "" << false << false;
    QTest::newRow("disabled FontButton") << QPoint(120, 11) << "FontButton" << false << false;
    QTest::newRow("disabled SaveButton") << QPoint(59, 11) << "SaveButton" << false << false;
    QTest::newRow("enabled FontButton") << QPoint(120, 11) << "FontButton" << true << true;
    QTest::newRow("visible label") << QPoint(556, 30) << "Label2" << false << true;
    QTest::newRow("check box") << QPoint(300, 32) << "CheckBox1" << false << true;
}

void ReadoutsTest::hidingRule() {
    QFETCH(QPoint, at);
    QFETCH(QString, control);
    QFETCH(bool, fontButtonEnabled);
    QFETCH(bool, readoutStays);
    TForm1& f = *m_form;
    // The empty name stands for no control, so childAt must return nullptr on bare background.
    const QHash<QString, QWidget*> controls{{QString(), nullptr},
                                            {QStringLiteral("FontButton"), f.FontButton},
                                            {QStringLiteral("SaveButton"), f.SaveButton},
                                            {QStringLiteral("Label2"), f.Label2},
                                            {QStringLiteral("CheckBox1"), f.CheckBox1}};
    f.FontButton->setEnabled(fontButtonEnabled);
    f.Image2->show();
    MoveOverMap(16, 9);
    QVERIFY(f.StaticText2->isVisible());
    // childAt pins the layout: each point must fall on the named control before the move there is
    // judged.
    QCOMPARE(f.childAt(at), controls.value(control));

    QTest::mouseMove(f.windowHandle(), at);
    QCOMPARE(f.Label2->isVisible(), readoutStays);
    QCOMPARE(f.StaticText2->isVisible(), readoutStays);
    // Shown or hidden, Label2 keeps the text of the last address.
    QCOMPARE(f.Label2->text(), QStringLiteral("0210 (0108)"));
}

void ReadoutsTest::fontOkCopiesToEditor() {
    const QFont chosen(QStringLiteral("DejaVu Serif"), 14, QFont::Bold, true);
    // Each queued reply is a list of fonts applied while the dialog is open plus an optional final
    // font; here nothing is applied and chosen is the final font.
    m_dialogs->fontReplies.push_back({{}, chosen});
    RunFontCommand();
    // The fake dialog records the font each run started with, so one run leaves one entry.
    QCOMPARE(m_dialogs->fontDialogStartFonts.size(), 1);
    QCOMPARE(m_form->Memo1->font(), chosen);
    QCOMPARE(m_form->FontDialog1.Font, chosen);
}

void ReadoutsTest::fontApplyActsAtOnceAndSurvivesCancel() {
    const QFont first(QStringLiteral("DejaVu Serif"), 11);
    const QFont second(QStringLiteral("DejaVu Sans Mono"), 17);
    QList<QFont> editorFontsWhileOpen;
    // The hook collects the editor's font after each apply, so the list shows that each applied
    // font reached the editor in turn.
    m_dialogs->afterFontApplied = [&] { editorFontsWhileOpen << m_form->Memo1->font(); };
    m_dialogs->fontReplies.push_back({{first, second}, std::nullopt});
    RunFontCommand();
    QCOMPARE(editorFontsWhileOpen, (QList<QFont>{first, second}));
    // With no final font, the last applied font stays on the editor and in FontDialog1.
    QCOMPARE(m_form->Memo1->font(), second);
    QCOMPARE(m_form->FontDialog1.Font, second);
}

void ReadoutsTest::fontDialogStartsFromItsOwnFont() {
    const QFont confirmed(QStringLiteral("DejaVu Serif"), 12);
    const QFont applied(QStringLiteral("DejaVu Sans"), 15);
    // There are three runs: the first gives a final font, the second only applies one, and the
    // third does neither.
    m_dialogs->fontReplies.push_back({{}, confirmed});
    m_dialogs->fontReplies.push_back({{applied}, std::nullopt});
    m_dialogs->fontReplies.push_back({{}, std::nullopt});
    RunFontCommand();
    // The editor's own font must not leak into the dialog's start.
    m_form->Memo1->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 30));
    RunFontCommand();
    RunFontCommand();
    const QFont atStart(QStringLiteral("MS Sans Serif"), 8);
    // Each run starts from FontDialog1's own font: its first value, then the confirmed font, then
    // the applied one, never the 30-point font set on the editor directly.
    QCOMPARE(m_dialogs->fontDialogStartFonts, (QList<QFont>{atStart, confirmed, applied}));
    // The third run changes nothing, so the editor keeps the font applied in the second run.
    QCOMPARE(m_form->Memo1->font(), applied);
}

void ReadoutsTest::fontChangeRunsNoCheck_data() {
    QTest::addColumn<bool>("modified");
    QTest::newRow("unmodified text") << false;
    QTest::newRow("modified text") << true;
}

void ReadoutsTest::fontChangeRunsNoCheck() {
    QFETCH(bool, modified);
    TForm1& f = *m_form;
    f.Memo1->show();
    {
        // A text that a check would find fault with, put in without a check.
        const QSignalBlocker quiet(f.Memo1);
        f.Memo1->LoadText(QStringLiteral("no record here"));
    }
    // The flag is set by hand so that both states can be checked for being left alone.
    f.Memo1->SetModified(modified);
    m_dialogs->fontReplies.push_back(
        {{QFont(QStringLiteral("DejaVu Serif"), 11)}, QFont(QStringLiteral("DejaVu Sans"), 13)});
    RunFontCommand();
    QCOMPARE(f.Memo1->font().family(), QStringLiteral("DejaVu Sans"));
    // The font change keeps the modified flag, leaves Save disabled, adds no messages and leaves
    // Image2 not visible.
    QCOMPARE(f.Memo1->IsModified(), modified);
    QVERIFY(!f.SaveButton->isEnabled());
    QCOMPARE(f.Messages().rowCount(), 0);
    QVERIFY(!f.Image2->isVisibleTo(&f));
}

void ReadoutsTest::realFontDialogApplies() {
    QtUserDialogs realDialogs;
    TForm1 form(realDialogs);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.Memo1->show();
    form.FontButton->setEnabled(true);

    const QFont chosen(QStringLiteral("DejaVu Serif"), 20);
    bool found = false;
    bool effectsShown = true;
    QFont editorFontAfterApply;
    // FontButtonClick blocks while the modal dialog runs, so the handling is queued on a zero
    // timer, which fires inside the dialog's own event loop.
    QTimer::singleShot(0, this, [&] {
        auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
        auto* buttons = dialog ? dialog->findChild<QDialogButtonBox*>() : nullptr;
        QPushButton* apply = buttons ? buttons->button(QDialogButtonBox::Apply) : nullptr;
        found = apply != nullptr;
        if (found) {
            // effectsShown starts true so that a missing dialog fails below; once the dialog is
            // found, it turns true only if some check box in it is visible.
            effectsShown = false;
            for (const QCheckBox* box : dialog->findChildren<QCheckBox*>())
                effectsShown = effectsShown || box->isVisible();
            // Setting the font and then clicking Apply puts it on the editor while the dialog is
            // still open; the editor's font is read at once to show this.
            dialog->setCurrentFont(chosen);
            QTest::mouseClick(apply, Qt::LeftButton);
            editorFontAfterApply = form.Memo1->font();
        }
        // Whatever was found, the modal dialog must close for the test to go on.
        if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            modal->reject();
    });
    form.FontButtonClick();

    QVERIFY(found);
    QVERIFY(!effectsShown);
    QCOMPARE(editorFontAfterApply.family(), chosen.family());
    QCOMPARE(editorFontAfterApply.pointSize(), chosen.pointSize());
    // Cancel after Apply keeps the applied font, on the editor and in the dialog's memory.
    QCOMPARE(form.Memo1->font().family(), chosen.family());
    QCOMPARE(form.FontDialog1.Font.pointSize(), chosen.pointSize());
}

void ReadoutsTest::realFontDialogShowsItsSample_data() {
    QTest::addColumn<QFont>("font");
    QTest::newRow("the dialog's first font") << QFont(QStringLiteral("MS Sans Serif"), 8);
    QTest::newRow("a large font") << QFont(QStringLiteral("DejaVu Serif"), 28);
}

void ReadoutsTest::realFontDialogShowsItsSample() {
    QFETCH(QFont, font);
    // The dialog is built directly, with the start font and the form as parent, without going
    // through the font command.
    ApplyingFontDialog dialog(font, m_form.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The sample field is found by the object name Qt's font dialog gives it.
    auto* sample = dialog.findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));
    QVERIFY(sample);
    QVERIFY(sample->isVisible());
    // Tall enough to show a line of the chosen font, and at least as tall as a line edit of the
    // dialog's own font.
    QLineEdit ordinary;
    ordinary.setFont(dialog.font());
    QVERIFY2(sample->height() >= ordinary.sizeHint().height(),
             qPrintable(QString::number(sample->height())));
    QVERIFY2(sample->height() >= QFontMetrics(font).height(),
             qPrintable(QString::number(sample->height())));
    // The sample must also be at least 100 pixels wide.
    QVERIFY(sample->width() >= 100);
}

QTEST_MAIN(ReadoutsTest)
#include "readouts_test.moc"

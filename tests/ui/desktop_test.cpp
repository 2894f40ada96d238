// What a desktop user expects of the window besides its own controls: files dropped from a file
// manager and the standard keys of the file buttons.

#include "fake_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QDropEvent>
#include <QMimeData>
#include <QScrollArea>
#include <QToolButton>
#include <QUrl>
#include <QtTest>

using namespace sarvik;

namespace {

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QString Text(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

// Drags data onto the window at point (window coordinates) and drops it there, delivering each
// event as the platform does: to the widget under the point or its nearest ancestor that accepts
// drops. Returns whether the widget accepted the drag.
bool DragAndDrop(QWidget* window, QPoint point, const QMimeData& data) {
    QWidget* target = window->childAt(point);
    if (!target) target = window;
    while (target != window && !target->acceptDrops()) target = target->parentWidget();
    const QPoint at = target->mapFrom(window, point);
    const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDragMoveEvent move(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    QDropEvent drop(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

}  // namespace

class DesktopTest : public QObject, protected WindowFixture {
    Q_OBJECT

private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }

    void droppedFileOpens_data();
    void droppedFileOpens();
    void droppedFileIsRefusedAsOpenRefuses();
    void droppedTextStaysText();
    void severalDroppedFilesAreRefused();
    void standardKeys_data();
    void standardKeys();

private:
    QString EditorText() const { return Text(m_form->Memo1->LineList()); }
    QPoint EditorPoint() const { return m_form->Memo1->geometry().center(); }
};

void DesktopTest::droppedFileOpens_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("edited");  // unsaved text in the editor first: the save prompt
    QTest::newRow("on the editor") << "editor" << false;
    QTest::newRow("on the editor over unsaved text") << "editor" << true;
    QTest::newRow("on the message list") << "list" << true;
    QTest::newRow("on the map") << "map" << false;
    QTest::newRow("on bare background right after start-up") << "background" << false;
}

void DesktopTest::droppedFileOpens() {
    QFETCH(QString, where);
    QFETCH(bool, edited);
    TForm1& f = *m_form;
    if (where != "background") {
        f.NewButtonClick();
        TypeText(f.Memo1, "x\n");  // a faulty line: the list and the map show
    }
    if (!edited) f.Memo1->ClearModified();
    const QHash<QString, QPoint> points = {{"editor", EditorPoint()},
                                           {"list", f.ListBox1->geometry().center()},
                                           {"map", f.ScrollBox1->geometry().center()},
                                           {"background", QPoint(200, 10)}};
    WriteBytes(Path("a.hex"), ":0100\r\n:00000001FF\r\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path("a.hex"))});
    if (edited) m_dialogs->confirmReplies.push_back(false);

    QVERIFY(DragAndDrop(&f, points.value(where), data));
    QCOMPARE(m_dialogs->confirmTexts, edited ? QStringList{"Сохранить файл"} : QStringList());
    QCOMPARE(EditorText(), QStringLiteral(":0100\n:00000001FF\n"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik {%1}").arg(Path("a.hex")));
    QCOMPARE(f.OpenDialog1.FileName, Path("a.hex"));
    QVERIFY(f.Memo1->isVisible());
    QVERIFY(!f.Memo1->document()->isModified());
    QVERIFY(!f.SaveButton->isEnabled());
    QVERIFY(f.FontButton->isEnabled());
    QVERIFY(f.Image2->isVisible());
    QCOMPARE(ListTexts(f.ListBox1), QStringList({"ОШИБКА! В строке 1: не хватает 8 симв.",
                                                 "Информация. Строка 2 - признак конца файла."}));
    QCOMPARE(m_dialogs->openDialogCount, 0);
    QCOMPARE(m_dialogs->Errors(), QStringList());
}

void DesktopTest::droppedFileIsRefusedAsOpenRefuses() {
    TForm1& f = *m_form;
    f.NewButtonClick();
    TypeText(f.Memo1, "keep");
    WriteBytes(Path("nul.hex"), QByteArray("B\r\n\0C", 5));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path("nul.hex"))});
    m_dialogs->confirmReplies.push_back(false);
    QVERIFY(DragAndDrop(&f, EditorPoint(), data));
    const QStringList errors = m_dialogs->Errors();
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains(Path("nul.hex")), qPrintable(errors[0]));
    QCOMPARE(EditorText(), QStringLiteral("keep"));
    QVERIFY(f.Memo1->document()->isModified());
    // As after a failed Open, the caption already names the file and the map is hidden.
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik {%1}").arg(Path("nul.hex")));
    QVERIFY(!f.Image2->isVisible());
}

void DesktopTest::droppedTextStaysText() {
    TForm1& f = *m_form;
    f.NewButtonClick();
    QMimeData data;
    data.setText(QStringLiteral(":00000001FF"));
    QVERIFY(DragAndDrop(&f, EditorPoint(), data));
    QCOMPARE(EditorText(), QStringLiteral(":00000001FF"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik v.1.1"));
    QCOMPARE(ListTexts(f.ListBox1), QStringList{"Информация. Строка 1 - признак конца файла."});
}

void DesktopTest::severalDroppedFilesAreRefused() {
    TForm1& f = *m_form;
    f.NewButtonClick();
    TypeText(f.Memo1, "keep");
    WriteBytes(Path("a.hex"), "A\r\n");
    WriteBytes(Path("b.hex"), "B\r\n");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(Path("a.hex")), QUrl::fromLocalFile(Path("b.hex"))});
    // File managers send the names as text too; they must not be pasted either.
    data.setText(Path("a.hex") + QLatin1Char('\n') + Path("b.hex"));
    QVERIFY(!DragAndDrop(&f, EditorPoint(), data));
    QVERIFY(!DragAndDrop(&f, QPoint(200, 10), data));
    QCOMPARE(EditorText(), QStringLiteral("keep"));
    QCOMPARE(f.windowTitle(), QStringLiteral("Sarvik v.1.1"));
}

void DesktopTest::standardKeys_data() {
    QTest::addColumn<QKeySequence::StandardKey>("key");
    QTest::addColumn<bool>("edited");  // text typed after New: Save enabled, the prompt asked
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<int>("openDialogs");
    const QStringList prompt{"Сохранить файл"};
    QTest::newRow("New") << QKeySequence::New << true << prompt << 0;
    QTest::newRow("Open") << QKeySequence::Open << true << prompt << 1;
    QTest::newRow("Save") << QKeySequence::Save << true << prompt << 0;
    QTest::newRow("Save while disabled does nothing")
        << QKeySequence::Save << false << QStringList() << 0;
}

void DesktopTest::standardKeys() {
    QFETCH(QKeySequence::StandardKey, key);
    QFETCH(bool, edited);
    QFETCH(QStringList, asked);
    QFETCH(int, openDialogs);
    TForm1& f = *m_form;
    f.NewButtonClick();
    if (edited) TypeText(f.Memo1, "x");
    QCOMPARE(f.SaveButton->isEnabled(), edited);
    for (int i = 0; i < asked.size(); ++i) m_dialogs->confirmReplies.push_back(false);
    if (openDialogs) m_dialogs->openReplies.push_back(std::nullopt);

    const QKeyCombination combination = QKeySequence(key)[0];
    QTest::keyClick(f.Memo1, combination.key(), combination.keyboardModifiers());
    QCOMPARE(m_dialogs->confirmTexts, asked);
    QCOMPARE(m_dialogs->openDialogCount, openDialogs);
    // New empties the editor; the others leave the text as it was, and no key is typed into it.
    QCOMPARE(EditorText(), key == QKeySequence::New || !edited ? QString() : QStringLiteral("x"));
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"

// What a desktop user expects of the window besides its own controls: files dropped from a file
// manager, the standard keys of the file buttons, a window that fits a small screen, and icons
// drawn for each size.

#include "fake_dialogs.h"
#include "tform1.h"
#include "window_test_support.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QScrollArea>
#include <QSvgRenderer>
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
    void formFitsTheRoom_data();
    void formFitsTheRoom();
    void largeIconsAreTheDrawing_data();
    void largeIconsAreTheDrawing();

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
    QVERIFY(!f.Memo1->IsModified());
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
    QVERIFY(f.Memo1->IsModified());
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

Q_DECLARE_METATYPE(sarvik::FormLayout)

void DesktopTest::formFitsTheRoom_data() {
    QTest::addColumn<QSize>("room");
    // The editor, the list and the map frame with the list hidden and shown; an empty layout for
    // the form's own places.
    QTest::addColumn<FormLayout>("hidden");
    QTest::addColumn<FormLayout>("shown");
    const FormLayout form{};
    QTest::newRow("the form's size") << QSize(705, 593) << form << form;
    QTest::newRow("a large screen") << QSize(3840, 2100) << form << form;
    // 1280 x 1024 at scale factor 2, with no panel.
    QTest::newRow("640 x 512") << QSize(640, 512)
                               << FormLayout{QSize(640, 512),         QRect(0, 48, 360, 344),
                                             QRect(0, 399, 360, 113), QRect(367, 48, 273, 464),
                                             QRect(223, 24, 137, 17), QRect(367, 24, 109, 17),
                                             QPoint(487, 24)}
                               << FormLayout{QSize(640, 512),         QRect(0, 48, 360, 344),
                                             QRect(0, 399, 360, 113), QRect(367, 48, 273, 464),
                                             QRect(223, 24, 137, 17), QRect(367, 24, 109, 17),
                                             QPoint(487, 24)};
    // Room for the form without the list only: the window keeps the form's size while the list
    // is hidden, the editor the height it has with the list shown.
    QTest::newRow("705 x 585") << QSize(705, 585)
                               << FormLayout{QSize(705, 577),         QRect(0, 48, 425, 417),
                                             QRect(0, 472, 425, 113), QRect(432, 48, 273, 529),
                                             QRect(288, 24, 137, 17), QRect(432, 24, 109, 17),
                                             QPoint(552, 24)}
                               << FormLayout{QSize(705, 585),         QRect(0, 48, 425, 417),
                                             QRect(0, 472, 425, 113), QRect(432, 48, 273, 529),
                                             QRect(288, 24, 137, 17), QRect(432, 24, 109, 17),
                                             QPoint(552, 24)};
    // Past the editor's least width the map frame narrows; past its least height the list
    // shortens; past the list's least height the client is larger than the room.
    const QRect least(0, 48, 300, 104);
    QTest::newRow("520 x 250") << QSize(520, 250)
                               << FormLayout{QSize(520, 250),         least,
                                             QRect(0, 159, 300, 91),  QRect(307, 48, 213, 202),
                                             QRect(163, 24, 137, 17), QRect(307, 24, 109, 17),
                                             QPoint(427, 24)}
                               << FormLayout{QSize(520, 250),         least,
                                             QRect(0, 159, 300, 91),  QRect(307, 48, 213, 202),
                                             QRect(163, 24, 137, 17), QRect(307, 24, 109, 17),
                                             QPoint(427, 24)};
    QTest::newRow("400 x 150") << QSize(400, 150)
                               << FormLayout{QSize(400, 152),         least,
                                             QRect(0, 159, 300, 39),  QRect(307, 48, 93, 104),
                                             QRect(163, 24, 137, 17), QRect(307, 24, 109, 17),
                                             QPoint(427, 24)}
                               << FormLayout{QSize(400, 198),         least,
                                             QRect(0, 159, 300, 39),  QRect(307, 48, 93, 150),
                                             QRect(163, 24, 137, 17), QRect(307, 24, 109, 17),
                                             QPoint(427, 24)};
}

void DesktopTest::formFitsTheRoom() {
    QFETCH(QSize, room);
    QFETCH(FormLayout, hidden);
    QFETCH(FormLayout, shown);
    for (const bool list : {false, true}) {
        const FormLayout fitted = FitForm(room, list);
        FormLayout expected = list ? shown : hidden;
        if (expected.client.isEmpty()) {
            // The form's own places, as the controls' geometry test has them.
            expected = {list ? TForm1::ClientSizeWithList : TForm1::ClientSizeWithoutList,
                        QRect(0, 48, 425, 425),
                        QRect(0, 480, 425, 113),
                        QRect(432, 48, 273, 529),
                        QRect(288, 24, 137, 17),
                        QRect(432, 24, 109, 17),
                        QPoint(552, 24)};
        }
        QCOMPARE(fitted.client, expected.client);
        QCOMPARE(fitted.memo, expected.memo);
        QCOMPARE(fitted.list, expected.list);
        QCOMPARE(fitted.scrollBox, expected.scrollBox);
        QCOMPARE(fitted.checkBox, expected.checkBox);
        QCOMPARE(fitted.staticText, expected.staticText);
        QCOMPARE(fitted.addressLabel, expected.addressLabel);
    }
}

void DesktopTest::largeIconsAreTheDrawing_data() {
    QTest::addColumn<int>("size");
    // The smaller ones are rendered from it too, but there the two renderers' smoothing differs
    // by more than this test could tell from an enlarged picture.
    for (const int size : {128, 256}) QTest::addRow("%d px", size) << size;
}

void DesktopTest::largeIconsAreTheDrawing() {
    // Each larger icon is the drawing rendered at its size, not a picture enlarged.
    QFETCH(int, size);
    const QDir icons(QFileInfo(QStringLiteral(__FILE__)).dir().filePath("../../ui/icons"));
    QSvgRenderer drawing(icons.filePath("sarvik.svg"));
    QVERIFY(drawing.isValid());
    QImage rendered(size, size, QImage::Format_ARGB32);
    rendered.fill(Qt::transparent);
    {
        QPainter painter(&rendered);
        drawing.render(&painter, QRectF(0, 0, size, size));
    }
    const QImage committed = QImage(icons.filePath(QStringLiteral("sarvik-%1.png").arg(size)))
                                 .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(committed.size(), QSize(size, size));
    // Two renderers smooth the edges a little apart; a picture enlarged or left from an older
    // drawing differs in whole areas.
    qint64 total = 0;
    int apart = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const QRgb a = rendered.pixel(x, y);
            const QRgb b = committed.pixel(x, y);
            const int difference =
                std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                          std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            total += difference;
            if (difference > 64) ++apart;
        }
    const double mean = double(total) / (size * size);
    QVERIFY2(mean < 2.0, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
    QVERIFY2(apart <= size * size / 200, qPrintable(QStringLiteral("%1 pixels apart").arg(apart)));
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"

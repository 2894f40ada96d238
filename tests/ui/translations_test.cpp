// Qt's own dialogs in the user's language, run with LANG=ru_RU.UTF-8: the file and font dialogs
// are translated, the window's fixed texts are not.

#include "qt_translations.h"
#include "qt_user_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace sarvik;

namespace {

// The window title and the texts of every label and button of a dialog.
QStringList DialogTexts(const QWidget* dialog) {
    QStringList texts{dialog->windowTitle()};
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        if (!label->text().isEmpty()) texts << label->text();
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (!button->text().isEmpty()) texts << button->text();
    return texts;
}

// Runs a dialog through QtUserDialogs and returns the texts it showed, closing it unanswered.
QStringList TextsOf(const std::function<void(QtUserDialogs&)>& run) {
    QStringList texts;
    QTimer::singleShot(0, [&texts] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        texts = DialogTexts(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal))
            box->escapeButton()->click();
        else if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    });
    QtUserDialogs dialogs;
    run(dialogs);
    return texts;
}

}  // namespace

class TranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void qtDialogsAreTranslated_data();
    void qtDialogsAreTranslated();
    void confirmBoxKeepsItsTexts();
};

void TranslationsTest::initTestCase() {
    // The test is only meaningful in a Russian session; the test runner sets LANG for it.
    QCOMPARE(QLocale::system().language(), QLocale::Russian);
    QVERIFY(InstallQtTranslations(*qApp));
}

void TranslationsTest::qtDialogsAreTranslated_data() {
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QStringList>("texts");  // texts the dialog must show, among others
    QTest::newRow("open dialog") << "open" << QStringList{"&Имя файла:", "Отмена"};
    QTest::newRow("save dialog") << "save"
                                 << QStringList{"Сохранить как", "&Имя файла:", "&Сохранить",
                                                "Отмена"};
    QTest::newRow("font dialog") << "font"
                                 << QStringList{"Выбор шрифта", "&Шрифт", "&Размер", "Отмена"};
}

void TranslationsTest::qtDialogsAreTranslated() {
    QFETCH(QString, dialog);
    QFETCH(QStringList, texts);
    const QStringList shown = TextsOf([&dialog](QtUserDialogs& dialogs) {
        FileDialog file{QStringLiteral("HEX-файлы (*.hex)|*.hex"), QStringLiteral("hex"), {}};
        FontDialog font{QFont(QStringLiteral("MS Sans Serif"), 8)};
        if (dialog == "open") dialogs.RunOpenDialog(nullptr, file);
        if (dialog == "save") dialogs.RunSaveDialog(nullptr, file);
        if (dialog == "font") dialogs.RunFontDialog(nullptr, font, [](const QFont&) {});
    });
    for (const QString& text : texts)
        QVERIFY2(shown.contains(text), qPrintable(text + QStringLiteral(" not in: ") +
                                                  shown.join(QStringLiteral(" | "))));
}

void TranslationsTest::confirmBoxKeepsItsTexts() {
    const QStringList shown = TextsOf(
        [](QtUserDialogs& dialogs) { dialogs.Confirm(nullptr, QStringLiteral("Сохранить файл")); });
    QCOMPARE(shown, (QStringList{"Confirm", "Сохранить файл", "&Yes", "&No"}));
}

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"

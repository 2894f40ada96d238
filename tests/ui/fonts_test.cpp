// The faces the window's fonts resolve to, in child processes that each see another set of
// installed fonts through their own fontconfig configuration.

#include "fake_dialogs.h"
#include "tform1.h"

#include <QApplication>
#include <QFontInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <string_view>

using namespace sarvik;

namespace {

constexpr std::string_view kPrintFonts = "--print-fonts";

// In the child: the resolved families of the editor's font and the window's own.
int PrintFonts(int argc, char** argv) {
    QApplication app(argc, argv);
    FakeDialogs dialogs;
    TForm1 form(dialogs);
    std::printf("%s|%s\n", qPrintable(QFontInfo(form.Memo1->font()).family()),
                qPrintable(QFontInfo(form.font()).family()));
    return 0;
}

// A fontconfig configuration: the system's, then extra rules.
QByteArray FontConfig(const QByteArray& rules) {
    return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n"
           "<include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include>\n" +
           rules + "</fontconfig>\n";
}

// Puts face first for family, as an installed font's own alias rules may do.
QByteArray PreferFor(const QByteArray& family, const QByteArray& face) {
    return "<match target=\"pattern\"><test name=\"family\" compare=\"eq\"><string>" + family +
           "</string></test><edit name=\"family\" mode=\"prepend\" binding=\"strong\"><string>" +
           face + "</string></edit></match>\n";
}

}  // namespace

class FontsTest : public QObject {
    Q_OBJECT

private slots:
    void resolvedFamilies_data();
    void resolvedFamilies();
};

void FontsTest::resolvedFamilies_data() {
    QTest::addColumn<QByteArray>("rules");  // extra fontconfig rules; empty: the system's as is
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("window");
    QTest::newRow("the installed fonts") << QByteArray() << "Liberation Mono"
                                         << "Liberation Sans";
    QTest::newRow("other faces aliased to the Windows names")
        << PreferFor("Courier", "DejaVu Serif") + PreferFor("COURIER", "DejaVu Serif") +
               PreferFor("MS Sans Serif", "DejaVu Serif")
        << "Liberation Mono"
        << "Liberation Sans";
    QTest::newRow("without the Liberation fonts")
        << QByteArray(
               "<selectfont><rejectfont><glob>*Liberation*</glob></rejectfont>"
               "</selectfont>\n")
        << "DejaVu Sans Mono"
        << "DejaVu Sans";
}

void FontsTest::resolvedFamilies() {
    QFETCH(QByteArray, rules);
    QFETCH(QString, editor);
    QFETCH(QString, window);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!rules.isEmpty()) {
        QFile config(dir.filePath(QStringLiteral("fonts.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(FontConfig(rules));
        config.close();
        environment.insert(QStringLiteral("FONTCONFIG_FILE"), config.fileName());
    }
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(),
                {QString::fromLatin1(kPrintFonts.data(), qsizetype(kPrintFonts.size()))});
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), editor + '|' + window);
}

int main(int argc, char** argv) {
    if (argc == 2 && argv[1] == kPrintFonts) return PrintFonts(argc, argv);
    QApplication app(argc, argv);
    FontsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "fonts_test.moc"

#include "allocator.h"
#include "qt_translations.h"
#include "qt_user_dialogs.h"
#include "tform1.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    // Without a display Qt would abort with a plugin error; say what is wrong instead.
    const bool hasDisplay =
        std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
    if (!hasDisplay) {
        std::fputs(
            "sarvik: нет дисплея (DISPLAY не задан). Запустите программу в графическом "
            "сеансе или так: xvfb-run -a sarvik\n",
            stderr);
        return 1;
    }
    sarvik::KeepLargeBlocksInHeap();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarvik"));
    sarvik::InstallQtTranslations(app);
    sarvik::QtUserDialogs dialogs;
    sarvik::TForm1 Form1(dialogs);
    Form1.show();
    return app.exec();
}

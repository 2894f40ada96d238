#include "allocator.h"
#include "qt_translations.h"
#include "qt_user_dialogs.h"
#include "start_options.h"
#include "tform1.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

void Print(const QString& text, std::FILE* stream) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

// Help and version are answered before the toolkit starts, so they work without a display.
// Only they are looked for here: the toolkit's own options are taken out of argv by it.
std::optional<sarvik::StartOptions::Action> EarlyAction(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return sarvik::StartOptions::Action::Help;
    }
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--version") == 0) return sarvik::StartOptions::Action::Version;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using Action = sarvik::StartOptions::Action;
    if (const std::optional<Action> early = EarlyAction(argc, argv)) {
        Print(*early == Action::Help ? sarvik::StartHelpText() : sarvik::StartVersionText(),
              stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 2;
    }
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
    sarvik::KeepThreadsSmall();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sarvik"));
    const sarvik::StartOptions options = sarvik::ParseStartOptions(app.arguments().mid(1));
    if (options.action == Action::UsageError) {
        Print(QStringLiteral("sarvik: %1\nПодробнее: sarvik --help\n").arg(options.error), stderr);
        return 2;
    }
    sarvik::InstallQtTranslations(app);
    sarvik::QtUserDialogs dialogs;
    sarvik::TForm1 Form1(dialogs);
    Form1.show();
    // The file named on the command line is opened as Open opens the file chosen in its dialog,
    // with the same caption, check and error box.
    if (!options.file.isEmpty()) Form1.FormDragDrop(QFileInfo(options.file).absoluteFilePath());
    return app.exec();
}

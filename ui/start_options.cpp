#include "start_options.h"

#ifndef SARVIK_VERSION
#error "SARVIK_VERSION must name the program's version"
#endif

namespace sarvik {

StartOptions ParseStartOptions(const QStringList& arguments) {
    StartOptions options;
    bool optionsEnd = false;
    for (const QString& argument : arguments) {
        const bool option =
            !optionsEnd && argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-");
        if (option && argument == QLatin1String("--")) {
            optionsEnd = true;
        } else if (option &&
                   (argument == QLatin1String("--help") || argument == QLatin1String("-h"))) {
            // Help wins over everything else on the line, as it does for sarvik-check.
            return {StartOptions::Action::Help, {}, {}};
        } else if (option && argument == QLatin1String("--version")) {
            options.action = StartOptions::Action::Version;
        } else if (option) {
            return {StartOptions::Action::UsageError,
                    {},
                    QStringLiteral("неизвестный параметр «%1»").arg(argument)};
        } else if (!options.file.isEmpty()) {
            return {StartOptions::Action::UsageError,
                    {},
                    QStringLiteral("можно открыть только один файл")};
        } else {
            options.file = argument;
        }
    }
    if (options.action == StartOptions::Action::Version) options.file.clear();
    return options;
}

QString StartHelpText() {
    return QStringLiteral(
        "Использование: sarvik [ФАЙЛ]\n"
        "Редактор и проверка файлов Intel HEX в окне. С ФАЙЛОМ окно сразу открывает его,\n"
        "как открывает кнопка «Открыть HEX-файл».\n"
        "\n"
        "  -h, --help     показать эту справку и выйти\n"
        "      --version  показать версию и выйти\n"
        "\n"
        "Проверка в командной строке: sarvik-check --help.\n");
}

QString StartVersionText() { return QStringLiteral("sarvik " SARVIK_VERSION "\n"); }

}  // namespace sarvik

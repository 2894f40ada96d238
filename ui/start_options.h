#pragma once

#include <QString>
#include <QStringList>

namespace sarvik {

// What the window's command line asks for.
struct StartOptions {
    enum class Action { Window, Help, Version, UsageError };
    Action action = Action::Window;
    // The file to open at once (Window), or empty for an empty window.
    QString file;
    // Why the command line was refused (UsageError).
    QString error;
};

// Reads the arguments after the program name: "--help" or "-h", "--version", at most one file
// ("--" ends the options, so a file may start with '-'). Anything else is a usage error.
StartOptions ParseStartOptions(const QStringList& arguments);

// The text "sarvik --help" prints, ending with a line break.
QString StartHelpText();

// The text "sarvik --version" prints, ending with a line break.
QString StartVersionText();

}  // namespace sarvik

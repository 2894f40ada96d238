#pragma once

class QCoreApplication;

namespace sarvik {

// Installs Qt's own translations for the system's language on app, so the file and font dialogs
// speak it; the window's own texts are fixed and stay as they are. Returns whether a translation
// was found and installed.
bool InstallQtTranslations(QCoreApplication& app);

}  // namespace sarvik

#pragma once

#include "no_dialogs.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <fstream>
#include <string>

// What the window benchmarks set up besides their timing: the image file their Open opens, and
// the memory figures a benchmark's process reads of itself.
namespace sarvik::bench {

// Writes image to image.hex in dir and has Open in dialogs open it; false when the file could not
// be written whole.
inline bool WriteImage(const QTemporaryDir& dir, const std::string& image, NoDialogs& dialogs) {
    dialogs.openPath = dir.filePath(QStringLiteral("image.hex"));
    QFile file(dialogs.openPath);
    return file.open(QIODevice::WriteOnly) &&
           file.write(image.data(), qint64(image.size())) == qint64(image.size());
}

// The process's figure named key in /proc/self/status ("VmRSS:", "VmHWM:"), in KiB; 0 when the
// status does not hold it.
inline std::size_t StatusKiB(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    std::size_t value = 0;
    while (status >> word)
        if (word == key) {
            status >> value;
            break;
        }
    return value;
}

}  // namespace sarvik::bench

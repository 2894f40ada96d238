#include "file_checks.h"

#include "report.h"

namespace sarvik {

std::string_view FileCheckCode(FileCheck check) {
    switch (check) {
        case FileCheck::MissingEndRecord:
            return "missing-end-record";
        case FileCheck::Overlap:
            return "overlap";
    }
    return "unknown";
}

std::vector<FileFinding> CheckWholeFile(bool endOfFileSeen, bool strict,
                                        const WrittenRanges32& ranges, bool wide) {
    std::vector<FileFinding> findings;
    if (!endOfFileSeen) {
        const char* text = "В файле нет признака конца файла: файл, возможно, обрезан.";
        findings.push_back(strict ? FileFinding{FileCheck::MissingEndRecord, Severity::Error,
                                                std::string("ОШИБКА! ") + text}
                                  : FileFinding{FileCheck::MissingEndRecord, Severity::Warning,
                                                std::string("Внимание! ") + text});
    }
    if (!strict) return findings;
    for (std::size_t i = 0; i < ranges.overwritten.size(); ++i)
        findings.push_back({FileCheck::Overlap, Severity::Error,
                            "ОШИБКА! Адреса " + RangeText(ranges.overwritten[i], wide) +
                                " записаны повторно: строки " + LineRunsText(ranges.lines[i]) +
                                "."});
    return findings;
}

}  // namespace sarvik

#include "file_checks.h"

#include "linear_address.h"

namespace sarvik {

std::string_view FileCheckCode(FileCheck check) {
    switch (check) {
        case FileCheck::MissingEndRecord:
            return "missing-end-record";
        case FileCheck::AddressRecordBytes:
            return "address-record-length";
        case FileCheck::StartRecordBytes:
            return "start-record-length";
        case FileCheck::OverlapOtherBytes:
            return "overlap-contradictory";
        case FileCheck::OverlapSameBytes:
            return "overlap-redundant";
    }
    return "unknown";
}

void FileFacts::Take(const Message& message) {
    endOfFileSeen = endOfFileSeen || message.kind == MessageKind::EndOfFile;
    if (HasWrongByteCount(message))
        AppendLine(*AddressRecordBytes(message) == 2 ? wrongAddressRecords : wrongStartRecords,
                   message.line);
}

std::vector<FileFinding> CheckWholeFile(const FileFacts& facts, bool strict,
                                        const WrittenRanges32& ranges, bool wide) {
    std::vector<FileFinding> findings;
    const auto add = [&findings](FileCheck check, bool error, const std::string& text) {
        findings.push_back(error ? FileFinding{check, Severity::Error, "ОШИБКА! " + text}
                                 : FileFinding{check, Severity::Warning, "Внимание! " + text});
    };
    if (!facts.endOfFileSeen)
        add(FileCheck::MissingEndRecord, strict,
            "В файле нет признака конца файла: файл, возможно, обрезан.");
    if (!facts.wrongAddressRecords.empty())
        add(FileCheck::AddressRecordBytes, strict,
            "Записи адреса сегмента или смещения не из 2 байтов, адрес не применен: строки " +
                LineRunsText(facts.wrongAddressRecords) + ".");
    if (!facts.wrongStartRecords.empty())
        add(FileCheck::StartRecordBytes, strict,
            "Записи адреса старта не из 4 байтов: строки " + LineRunsText(facts.wrongStartRecords) +
                ".");
    const bool eight = wide || (!ranges.written.empty() && ranges.written.back().last > 0xFFFF);
    for (std::size_t i = 0; i < ranges.overwritten.size(); ++i) {
        const bool same = ranges.sameBytes[i];
        if (same && !strict) continue;
        // Bytes written again as they were are harmless, as toolchains do emit them: a warning
        // that leaves the strict run's status alone.
        add(same ? FileCheck::OverlapSameBytes : FileCheck::OverlapOtherBytes, strict && !same,
            "Адреса " + RangeText(ranges.overwritten[i], eight) + " записаны повторно " +
                (same ? "теми же байтами" : "другими байтами") + ": строки " +
                LineRunsText(ranges.lines[i]) + ".");
    }
    return findings;
}

}  // namespace sarvik

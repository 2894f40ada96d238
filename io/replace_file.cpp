#include "replace_file.h"

#include "file_writer.h"

#include <cstring>

namespace sarvik {

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error,
                 bool* locked) {
    FileWriter file;
    if (file.Open(path) && file.Write(bytes) && file.Commit()) return true;
    if (locked) *locked = file.FailureKind() == FileWriter::Failure::Locked;
    if (!error) return false;
    *error = std::strerror(file.ErrorNumber());
    // Each folder that could not take the copy of the old bytes, with its reason.
    if (file.FailureKind() == FileWriter::Failure::OldCopy) {
        for (const FileWriter::CopyFailure& failure : file.CopyFailures())
            *error += "; " + failure.folder + ": " + std::strerror(failure.errorNumber);
        error->erase(0, error->find("; ") + 2);
    }
    return false;
}

}  // namespace sarvik

#include "replace_file.h"

#include "file_writer.h"

#include <cstring>

namespace sarvik {

bool ReplaceFile(const std::string& path, std::string_view bytes, std::string* error) {
    FileWriter file;
    if (file.Open(path) && file.Write(bytes) && file.Commit()) return true;
    if (error) *error = std::strerror(file.ErrorNumber());
    return false;
}

}  // namespace sarvik

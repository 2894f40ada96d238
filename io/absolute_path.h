#pragma once

#include <string>
#include <string_view>

namespace sarvik {

// The absolute form of path (UTF-8), with "." and ".." steps and doubled slashes removed.
std::string AbsolutePath(std::string_view path);

}  // namespace sarvik

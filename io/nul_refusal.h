#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sarvik {

// The refusal of a text holding a NUL byte, without its full stop: subject names the file
// ("Файл /full/path"), offset is that of the first NUL byte, counted from 0.
std::string NulRefusal(std::string_view subject, std::size_t offset);

}  // namespace sarvik

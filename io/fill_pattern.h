#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

namespace sarvik {

// Converts a program's own text for output (to the output's character set, say).
using OwnTextConverter = std::function<std::string(std::string_view)>;

// The pattern with each "%s" replaced by the next argument in turn. The pattern's own text passes
// through own when it is given; the arguments (names, numbers, the system's reasons) never do, as
// they are already in the user's bytes.
std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> arguments,
                        const OwnTextConverter& own = nullptr);

}  // namespace sarvik

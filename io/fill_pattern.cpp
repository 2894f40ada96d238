#include "fill_pattern.h"

namespace sarvik {

std::string FillPattern(std::string_view pattern, std::initializer_list<std::string_view> arguments,
                        const OwnTextConverter& own) {
    std::string out;
    const auto literal = [&out, &own](std::string_view text) {
        if (text.empty()) return;
        out += own ? own(text) : std::string(text);
    };
    auto next = arguments.begin();
    for (;;) {
        const std::size_t at = pattern.find("%s");
        if (at == std::string_view::npos || next == arguments.end()) {
            literal(pattern);
            return out;
        }
        literal(pattern.substr(0, at));
        out += *next++;
        pattern.remove_prefix(at + 2);
    }
}

}  // namespace sarvik

#include "user_locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace sarvik {

void UseUserLocale() {
    static const bool done = [] {
        // Only the categories the program reads: the character set and the language.
        std::setlocale(LC_CTYPE, "");
        std::setlocale(LC_MESSAGES, "");
        return true;
    }();
    (void)done;
}

const char* SystemReason(int errorNumber) {
    UseUserLocale();
    return std::strerror(errorNumber);
}

std::string_view CharsetLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) return value;
    }
    return {};
}

}  // namespace sarvik

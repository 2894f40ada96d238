#include "translation.h"

#include "user_locale.h"

#include <climits>
#include <string>

#include <libintl.h>
#include <unistd.h>

namespace sarvik {

namespace {

constexpr const char* kDomain = "sarvik-check";

// Loads the user's locale and finds the catalog beside the program, at the first own text rather
// than at start-up: a clean run prints none.
bool BindCatalog() {
    UseUserLocale();
    char program[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", program, sizeof program - 1);
    if (size <= 0) return false;
    std::string folder(program, std::size_t(size));
    folder.erase(folder.rfind('/') + 1);
    // The build tree keeps the catalog where the installed program finds it: bin/../share/locale.
    bindtextdomain(kDomain, (folder + "../share/locale").c_str());
    // The texts are converted to the output's character set by the program itself.
    bind_textdomain_codeset(kDomain, "UTF-8");
    return true;
}

}  // namespace

const char* Tr(const char* msgid) {
    static const bool bound = BindCatalog();
    (void)bound;
    return dgettext(kDomain, msgid);
}

}  // namespace sarvik

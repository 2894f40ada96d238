#pragma once

namespace sarvik {

// The checker's own text (the help, usage errors and reasons) in the user's language, in UTF-8:
// the translation from the catalog beside the program (../share/locale, as after installing), or
// msgid itself (English) where there is none. The locale must already be set.
const char* Tr(const char* msgid);

}  // namespace sarvik

#pragma once

namespace sarvik {

// Finds the catalog of sarvik-check's own texts (the help, usage errors and reasons) beside the
// program, in ../share/locale, so they follow the user's language; the locale must already be set.
void SetUpTranslations();

// The checker's own text in the user's language, in UTF-8: the catalog's translation, or msgid
// itself (English) where there is none.
const char* Tr(const char* msgid);

}  // namespace sarvik

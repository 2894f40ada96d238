#pragma once

#include <string_view>

namespace sarvik {

// The user's locale is loaded only once a text needs it: loading it cost a small file's check
// more than the check itself, and a clean run in a UTF-8 or the C locale needs none of it.

// Sets the character set and the language of messages from the environment, once.
void UseUserLocale();

// The system's reason for errorNumber in the user's language.
const char* SystemReason(int errorNumber);

// The name of the locale the character set comes from, as setlocale(LC_CTYPE, "") reads it from
// the environment (LC_ALL, LC_CTYPE, LANG); empty when none is set.
std::string_view CharsetLocaleName();

}  // namespace sarvik

#pragma once

namespace sarvik {

// Has assistive tools read every editor (Memo) through an interface that places each character
// where the editor draws it, on whatever line, and every message view as a list; call before
// either is first read.
void InstallMemoAccessible();

}  // namespace sarvik

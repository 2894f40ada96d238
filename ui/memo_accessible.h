#pragma once

namespace sarvik {

// Has assistive tools read every editor (Memo) through an interface that places each character
// where the editor draws it, on whatever line; call before an editor is first read.
void InstallMemoAccessible();

}  // namespace sarvik

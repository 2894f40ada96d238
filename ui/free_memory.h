#pragma once

namespace sarvik {

// Hands the free memory the heap keeps back to the system, as after a text was closed, so that
// the resident size follows what is held rather than the most that ever was.
void ReturnFreeMemory();

}  // namespace sarvik

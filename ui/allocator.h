#pragma once

namespace sarvik {

// Keeps the memory of a closed large text in the process instead of handing it back to the
// system and faulting it in again page by page on the next open; call once before the window.
void KeepLargeBlocksInHeap();

// Hands the free memory the heap keeps back to the system, as after a text was closed, so that
// the resident size follows what is held rather than the most that ever was.
void ReturnFreeMemory();

}  // namespace sarvik

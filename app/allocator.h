#pragma once

namespace sarvik {

// Keeps the memory of a closed large text in the process instead of handing it back to the
// system and faulting it in again page by page on the next open; call once before the window.
void KeepLargeBlocksInHeap();

}  // namespace sarvik

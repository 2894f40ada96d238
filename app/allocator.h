#pragma once

namespace sarvik {

// Keeps the memory of a closed large text in the process instead of handing it back to the
// system and faulting it in again page by page on the next open; call once before the window.
void KeepLargeBlocksInHeap();

// Has every thread allocate from the one heap and start on a stack of 1 MiB at most, so that the
// toolkit's helper threads still start under an address-space limit; call once before any thread
// starts.
void KeepThreadsSmall();

}  // namespace sarvik

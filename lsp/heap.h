#pragma once

#include <cstddef>

namespace sarvik::lsp {

// Grows the process's heap by bytes at once and advises huge pages under that stretch, so that
// the many small blocks a big document's lines and their check take are served from it; returns
// whether the heap grew so. Call once, early, before the heap holds much: without a heap of the
// C library's own kind (a sanitizer's, say) or where the system refuses, it changes nothing.
bool ReserveHeapOnHugePages(std::size_t bytes);

}  // namespace sarvik::lsp

#pragma once

// The one switch of the vector paths: SARVIK_SSE2 is defined where SSE2 is there and the build is
// not the portable one (SARVIK_PORTABLE), which takes the scalar loops only. Every kernel tests
// SARVIK_SSE2, never __SSE2__ itself.
#if defined(__SSE2__) && !defined(SARVIK_PORTABLE)
#define SARVIK_SSE2 1
#include <emmintrin.h>
#endif

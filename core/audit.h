#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// The kept structures' invariants checked as they change: in a build with SARVIK_AUDIT (Debug
// builds and the sanitizer stage) every change of a kept structure ends with its Audit(), and a
// broken invariant stops the program naming it, where it was broken rather than where it shows.
namespace sarvik {

#if defined(SARVIK_AUDIT)
inline constexpr bool kAuditEveryChange = true;
#else
inline constexpr bool kAuditEveryChange = false;
#endif

// In an audited build, stops the program with what's Audit() when it names a broken invariant.
template <typename Kept>
void AuditChange(const Kept& kept, const char* what) {
    if constexpr (kAuditEveryChange) {
        const std::string broken = kept.Audit();
        if (broken.empty()) return;
        std::fprintf(stderr, "%s: %s\n", what, broken.c_str());
        std::abort();
    }
}

}  // namespace sarvik

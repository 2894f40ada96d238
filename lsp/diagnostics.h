#pragma once

#include "document.h"
#include "json.h"
#include "text_units.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace sarvik::lsp {

// What the client set: the whole-file checks' strictness and how many diagnostics one publish
// carries at most.
struct Settings {
    // Bytes written more than once at one linear address are errors, and so is a missing
    // end-of-file record, as under sarvik-check --strict.
    bool strict = false;
    // Clients slow down badly on hundreds of thousands of diagnostics; past this many one more
    // says how many were left out.
    std::size_t maxDiagnostics = 1000;
};

// The most related places one overlap diagnostic lists.
inline constexpr std::size_t kMaxRelated = 100;

// Writes a range of line from units first to last (both in UTF-16 units of the line).
void PutRange(JsonWriter& w, std::size_t line, LineText text, std::size_t first,
              std::size_t last, Encoding encoding);

// The publishDiagnostics notification of document at uri: every message the window lists for its
// text, in order, then the checks of the whole file, at most settings.maxDiagnostics of them and,
// past that, one that says how many more there are.
std::string PublishBody(std::string_view uri, const Document& document, const Settings& settings,
                        Encoding encoding);

// The publishDiagnostics notification that clears uri's diagnostics.
std::string ClearBody(std::string_view uri);

}  // namespace sarvik::lsp

#pragma once

#include "document.h"
#include "json.h"
#include "text_units.h"

#include <cstddef>
#include <string_view>

namespace sarvik::lsp {

// A full request for semantic tokens covers at most this many lines from the first: a client
// holding a million-line image would otherwise take hundreds of megabytes of tokens; the range
// request covers any lines.
inline constexpr std::size_t kMaxTokenLines = 50'000;

// Writes the semantic token legend: the types of the record's fields and the modifier of a wrong
// one.
void PutTokenLegend(JsonWriter& w);

// Writes the semantic tokens of lines [first, last) of document.
void PutSemanticTokens(JsonWriter& w, const Document& document, std::size_t first,
                       std::size_t last, Encoding encoding);

// Writes the hover of the record field at position, decoded, or null off any field.
void PutHover(JsonWriter& w, const Document& document, Position position, Encoding encoding);

// Writes the quick fixes for lines [first, last] of document at uri: each wrong checksum's fix,
// the fix of every checksum in one edit, and the missing end-of-file record.
void PutCodeActions(JsonWriter& w, std::string_view uri, const Document& document,
                    std::size_t first, std::size_t last, Encoding encoding);

// Writes the document symbols: each extended address record with the records it governs, the
// start address records and the end-of-file records.
void PutDocumentSymbols(JsonWriter& w, const Document& document, Encoding encoding);

}  // namespace sarvik::lsp

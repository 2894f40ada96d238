#pragma once

#include "incremental_checker.h"
#include "line_edit_tracker.h"
#include "line_store.h"
#include "occupancy_map.h"
#include "text_units.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sarvik::lsp {

// A place in a document as the protocol gives it: a 0-based line and a column in the negotiated
// encoding.
struct Position {
    std::size_t line = 0;
    std::size_t character = 0;
};

// One open document: its lines as the protocol counts them (split at LF, CR LF and a lone CR),
// each kept with the break it ends with, in a line store, and the kept check over them, which
// re-checks only the lines a change replaced. The check's line list is the store's lines less an
// empty last one (the text ends with a break), as the window's is.
class Document {
public:
    // Holds text (UTF-8) at version. When text lies in kept, its ASCII lines are viewed there
    // rather than copied, and kept is held while they are.
    Document(std::string_view text, std::int64_t version,
             std::shared_ptr<const std::string> kept = nullptr);

    // Replaces the whole text, viewed in kept as above.
    void Reset(std::string_view text, std::shared_ptr<const std::string> kept = nullptr);

    // Replaces the characters from start to end by text (UTF-8); a position past a line's end
    // stands at its end, one past the last line at the document's end, and start after end is
    // read as the range between them. Returns false when a position lay past the last line (other
    // than at the start of the line after it).
    bool Replace(Position start, Position end, std::string_view text, Encoding encoding);

    // How many lines the protocol counts: one more than the text has breaks.
    std::size_t LineCount() const { return m_store.Count(); }

    // The 0-based line with its break; valid until the next change.
    LineText Line(std::size_t line) const { return m_store.Line(line); }

    // The text, UTF-8, as the client holds it.
    std::string Text() const;

    const IncrementalChecker& Check() const { return m_check; }

    // Whether the store, the check and the line counts between them keep their invariants: empty
    // when so, else the first one broken; takes time in the text.
    std::string Audit() const;

    std::int64_t version = 0;
    // Changed since its diagnostics were last published.
    bool dirty = true;

private:
    // Replaces lines [first, first + removed) by the lines of text, whose last piece is a line of
    // its own only when last (the replaced lines reached the document's end).
    void ReplaceLines(std::size_t first, std::size_t removed, std::u16string_view text, bool last);
    // Brings the check up to the store after the lines tracked as changed.
    void Recheck();
    bool LastEmpty() const { return m_store.Line(m_store.Count() - 1).Size() == 0; }

    OccupancyMap m_map;
    IncrementalChecker m_check;
    LineStore m_store;
    LineEditTracker m_tracker;
};

}  // namespace sarvik::lsp

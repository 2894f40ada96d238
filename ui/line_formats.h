#pragma once

#include <QList>
#include <QStringView>
#include <QTextLayout>

#include <cstddef>

namespace sarvik {

// What paints a line beyond the editor's own text: field colours, fault underlines. The editor
// asks only for the lines it paints, each time it paints them.
class LineFormats {
public:
    virtual ~LineFormats() = default;
    // The formats of line (0-based) whose text is text, applied over the editor's own.
    virtual QList<QTextLayout::FormatRange> Formats(std::size_t line, QStringView text) const = 0;
    // A hash of all that Formats reads for line: while it stays the same, so do the formats
    // (but for a hash collision), and the editor keeps those it has.
    virtual std::size_t Fingerprint(std::size_t line, QStringView text) const = 0;
};

}  // namespace sarvik

#pragma once

#include "input_copy.h"
#include "linear_address.h"
#include "message.h"
#include "record_checker.h"
#include "windows1251.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sarvik::fixtures {

// text cut into pieces of whole lines of about pieceBytes each, after a line break and never
// inside a CR LF, the last perhaps without a break; with dropBreaks each piece without its last
// line break, as the copy keeps a long line's record.
inline std::vector<std::string_view> WholeLinePieces(std::string_view text, std::size_t pieceBytes,
                                                     bool dropBreaks) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + std::max<std::size_t>(pieceBytes, 1));
        while (end < text.size() && text[end - 1] != '\n' &&
               !(text[end - 1] == '\r' && text[end] != '\n'))
            ++end;
        std::string_view piece = text.substr(at, end - at);
        at = end;
        if (dropBreaks) {
            if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
            if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        }
        pieces.push_back(piece);
    }
    return pieces;
}

// Checks pieces as the next lines of one check whose checker keeps the data bytes itself, keeps
// each piece that shapes the image in an InputCopy, and compares what the copy gives back, piece
// by piece, with what the checker gave: the messages that set a base, the data runs and their
// bytes. Returns what differs first, or empty when everything agrees.
inline std::string CompareCopyWithChecker(const std::vector<std::string_view>& pieces) {
    struct Kept {
        MessageList bases;
        DataRunList runs;
        std::vector<std::uint8_t> bytes;
    };
    MessageList messages;
    DataRunList runs;
    std::vector<std::uint8_t> bytes;
    RecordChecker checker(messages, runs);
    checker.KeepBytes(&bytes);
    InputCopy copy;
    std::vector<Kept> kept;
    std::string error;
    for (const std::string_view piece : pieces) {
        const std::uint64_t firstLine = std::uint64_t(checker.LineCount()) + 1;
        checker.CheckLines(piece, Windows1251Table());
        if (ShapesImage(messages, runs)) {
            if (!copy.Keep(piece, firstLine, messages, runs, &error)) return "keeping: " + error;
            Kept k{{}, runs, bytes};
            std::copy_if(messages.begin(), messages.end(), std::back_inserter(k.bases),
                         [](const Message& m) { return BaseSetBy(m).has_value(); });
            kept.push_back(std::move(k));
        }
        messages.clear();
        runs.clear();
        bytes.clear();
    }
    std::size_t next = 0;
    std::string differs;
    const bool replayed = copy.Replay(
        [&](const MessageList& m, const DataRunList& r, const std::vector<std::uint8_t>& b) {
            if (!differs.empty()) return;
            const std::string which = "kept piece " + std::to_string(next);
            if (next >= kept.size())
                differs = "more pieces than were kept";
            else if (!(m == kept[next].bases))
                differs = which + ": other base messages";
            else if (!(r == kept[next].runs))
                differs = which + ": other data runs";
            else if (b != kept[next].bytes)
                differs = which + ": other bytes";
            ++next;
        },
        &error);
    if (!replayed) return "replaying: " + error;
    if (differs.empty() && next != kept.size()) differs = "fewer pieces than were kept";
    return differs;
}

}  // namespace sarvik::fixtures

#include "compare.h"

#include "linear_address.h"
#include "report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sarvik {

namespace {

using Page = ImageBytes::Page;

// Adds address to ranges, joining it to the last range when it follows it.
void AddAddress(std::vector<WideRange>& ranges, std::uint32_t address) {
    if (!ranges.empty() && ranges.back().last + 1 == address && ranges.back().last != 0xFFFFFFFFu)
        ranges.back().last = address;
    else
        ranges.push_back({address, address});
}

// Compares one page of addresses, either of them possibly not written at all.
void ComparePage(std::uint32_t index, const Page* a, const Page* b, Comparison& out) {
    static const Page kEmpty{};
    if (!a) a = &kEmpty;
    if (!b) b = &kEmpty;
    const std::uint32_t origin = index << ImageBytes::kPageBits;
    for (std::uint32_t w = 0; w < ImageBytes::kPageSize / 64; ++w) {
        const std::uint64_t wa = a->written[w];
        const std::uint64_t wb = b->written[w];
        // Most words are written alike in both, with the same bytes.
        if (wa == wb && (wa == 0 || (wa == ~std::uint64_t(0) &&
                                     std::memcmp(a->bytes + w * 64, b->bytes + w * 64, 64) == 0)))
            continue;
        for (std::uint32_t k = 0; k < 64; ++k) {
            const bool inA = (wa >> k) & 1;
            const bool inB = (wb >> k) & 1;
            const std::uint32_t offset = w * 64 + k;
            const std::uint32_t address = origin + offset;
            if (inA && !inB)
                AddAddress(out.onlyFirst, address);
            else if (inB && !inA)
                AddAddress(out.onlySecond, address);
            else if (inA && a->bytes[offset] != b->bytes[offset])
                AddAddress(out.differing, address);
        }
    }
}

std::string Hex(std::uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", width, unsigned(value));
    return text;
}

// The start address as the notices write it: HHHH:HHHH for type 03, HHHHHHHH for type 05.
std::string StartText(const Message& start) {
    if (start.kind == MessageKind::StartSegmentAddress)
        return Hex(std::uint32_t(start.value), 4) + ":" + Hex(start.value2, 4);
    return Hex(std::uint32_t(start.value), 8);
}

bool SameStart(const std::optional<Message>& a, const std::optional<Message>& b) {
    if (!a || !b) return !a && !b;
    return a->kind == b->kind && a->value == b->value && a->value2 == b->value2;
}

}  // namespace

void CompareSide::Take(const Message& message) {
    const bool startRecord = message.kind == MessageKind::StartSegmentAddress ||
                             message.kind == MessageKind::StartLinearAddress;
    if (startRecord && !HasWrongByteCount(message)) start = message;
}

Comparison CompareImages(CompareSide& first, CompareSide& second) {
    Comparison out;
    const std::vector<std::uint32_t> a = first.image.Bytes().Pages();
    const std::vector<std::uint32_t> b = second.image.Bytes().Pages();
    std::vector<std::uint32_t> pages;
    pages.reserve(a.size() + b.size());
    std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(pages));
    for (const std::uint32_t index : pages)
        ComparePage(index, first.image.Bytes().Find(index), second.image.Bytes().Find(index), out);
    out.onlyFirstLines = first.image.LinesIn(out.onlyFirst);
    out.onlySecondLines = second.image.LinesIn(out.onlySecond);
    out.differingFirstLines = first.image.LinesIn(out.differing);
    out.differingSecondLines = second.image.LinesIn(out.differing);
    out.startsDiffer = !SameStart(first.start, second.start);
    return out;
}

void AppendComparison(const Comparison& c, const CompareSide& first, const CompareSide& second,
                      std::string_view firstName, std::string_view secondName,
                      const OutputCharset& charset, std::string& out) {
    // The names are the user's bytes, written as they are; only the texts are converted.
    const auto text = [&](std::string_view utf8) { charset.Append(utf8, out); };
    const auto name = [&](std::string_view bytes) { out.append(bytes); };
    const auto list = [&](std::string_view heading, std::string_view who,
                          const std::vector<WideRange>& ranges,
                          const std::vector<LineRuns>& lines) {
        text(heading);
        name(who);
        text(ranges.empty() ? ": нет\n" : ":\n");
        for (std::size_t i = 0; i < ranges.size(); ++i)
            text("  " + RangeText(ranges[i], true) + ": строки " + LineRunsText(lines[i]) + "\n");
    };
    list("Только в ", firstName, c.onlyFirst, c.onlyFirstLines);
    list("Только в ", secondName, c.onlySecond, c.onlySecondLines);
    text(c.differing.empty() ? "Различаются: нет\n" : "Различаются:\n");
    for (std::size_t i = 0; i < c.differing.size(); ++i) {
        text("  " + RangeText(c.differing[i], true) + ": ");
        name(firstName);
        text(" строки " + LineRunsText(c.differingFirstLines[i]) + "; ");
        name(secondName);
        text(" строки " + LineRunsText(c.differingSecondLines[i]) + "\n");
    }
    const auto start = [&](std::string_view who, const std::optional<Message>& s) {
        name(who);
        text(s ? " " + StartText(*s) + " (строка " + std::to_string(s->line) + ")" : " нет");
    };
    text(c.startsDiffer ? "Адрес старта различается: " : "Адрес старта совпадает: ");
    start(firstName, first.start);
    text(", ");
    start(secondName, second.start);
    text("\n");
    text(c.Same() ? "Образы совпадают.\n" : "Образы различаются.\n");
}

}  // namespace sarvik

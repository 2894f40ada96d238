// The line store viewing its lines in a kept text: under every edit it holds the lines a store
// that copied them holds, keeps its invariants, and lets the text go once no block views it.

#include "line_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace sarvik {
namespace {

// How a source hands its lines on: one at a time, or as spans of the narrow lines that lie one
// after another, as many as most and the source's own bound allow, each span viewed either in
// the whole text from its first line's offset or in a text that starts with that line.
enum class Handing { OneAtATime, InSpans };

void PrintTo(Handing h, std::ostream* os) {
    *os << (h == Handing::OneAtATime ? "OneAtATime" : "InSpans");
}

// Lines given as handing says: narrow views into a text cut at its LFs (each line with its LF),
// or wide copies of the given lines.
class Lines : public LineSource {
public:
    explicit Lines(std::vector<LineText> lines, Handing handing = Handing::OneAtATime,
                   std::string_view whole = {}, std::uint32_t seed = 0)
        : m_lines(std::move(lines)), m_handing(handing), m_whole(whole), m_random(seed) {}
    LineText Next() override { return m_at < m_lines.size() ? m_lines[m_at++] : LineText(); }

    LineSpan NextSpan(std::size_t most) override {
        if (m_handing == Handing::OneAtATime || m_at >= m_lines.size() || !m_lines[m_at].IsNarrow())
            return LineSource::NextSpan(most);
        const char* const first = m_lines[m_at].Bytes().data();
        const std::size_t bound = std::min<std::size_t>(most, 1 + m_random() % 9);
        // Viewed from up to five bytes before its first line, where they are of the same text, or
        // from that line.
        const bool inWhole = !std::less<>()(first, m_whole.data()) &&
                             std::less<>()(first, m_whole.data() + m_whole.size());
        const std::size_t start =
            inWhole && m_random() % 2 ? std::min<std::size_t>(5, first - m_whole.data()) : 0;
        std::size_t end = start;
        m_ends.clear();
        while (m_ends.size() < bound && m_at < m_lines.size() && m_lines[m_at].IsNarrow() &&
               m_lines[m_at].Bytes().data() == first + (end - start)) {
            end += m_lines[m_at++].Size();
            m_ends.push_back(end);
        }
        return LineSpan{LineText::Narrow(std::string_view(first - start, end)), m_ends.data(),
                        start, m_ends.size()};
    }

private:
    std::vector<LineText> m_lines;
    Handing m_handing;
    std::string_view m_whole;
    std::mt19937 m_random;
    std::size_t m_at = 0;
    std::vector<std::size_t> m_ends;
};

std::vector<LineText> Cut(const std::string& text, std::size_t from) {
    std::vector<LineText> lines;
    for (std::size_t at = from; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        const std::size_t next = lf == std::string::npos ? text.size() : lf + 1;
        lines.push_back(LineText::Narrow(std::string_view(text).substr(at, next - at)));
        at = next;
    }
    return lines;
}

std::u16string Wide(LineText line) {
    std::u16string out;
    line.AppendTo(out);
    return out;
}

// Whether both stores hold the same lines, character for character.
::testing::AssertionResult SameLines(const LineStore& a, const LineStore& b) {
    if (a.Count() != b.Count() || a.Units() != b.Units())
        return ::testing::AssertionFailure() << a.Count() << " lines against " << b.Count();
    for (std::size_t i = 0; i < a.Count(); ++i)
        if (Wide(a.Line(i)) != Wide(b.Line(i)))
            return ::testing::AssertionFailure() << "line " << i;
    return ::testing::AssertionSuccess();
}

class LineStoreViewed : public ::testing::TestWithParam<Handing> {};

TEST_P(LineStoreViewed, HoldsWhatACopyHoldsUnderEdits) {
    // Lines below U+0100 of every length, one longer than a block's units.
    const std::string_view pieces[] = {":00000001FF\n",
                                       ":020000040800F2\n",
                                       "\n",
                                       "x\n",
                                       "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n",
                                       "\xE9\xFF\n"};
    const std::size_t kinds = std::size(pieces);
    const std::u16string wideLine = u"Ж😀\n";
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        // Five bytes before the lines, so that a span may be viewed from before its first line.
        std::string text = "#####";
        for (int i = 0; i < 40; ++i) text += pieces[random() % kinds];
        const auto kept = std::make_shared<const std::string>(text);
        std::vector<LineText> lines = Cut(*kept, 5);
        // Among the viewed lines a wide one, a narrow one from elsewhere and two out of their
        // order, each of which is copied, as is what follows them in their blocks.
        lines.insert(lines.begin() + std::ptrdiff_t(random() % lines.size()), LineText(wideLine));
        lines.insert(lines.begin() + std::ptrdiff_t(random() % lines.size()),
                     LineText::Narrow(pieces[random() % kinds]));
        std::swap(lines[random() % lines.size()], lines[random() % lines.size()]);
        LineStore viewed(3, 40), copied(3, 40);
        Lines forViewed(lines, GetParam(), *kept, seed), forCopied(lines);
        viewed.Reset(lines.size(), forViewed, kept);
        copied.Reset(lines.size(), forCopied);
        ASSERT_EQ(viewed.Audit(), "");
        ASSERT_TRUE(SameLines(viewed, copied));
        ASSERT_EQ(kept.use_count(), 2) << "the store views the text, so it holds it";
        for (int step = 0; step < 60; ++step) {
            const std::size_t first = random() % (viewed.Count() + 1);
            const std::size_t removed = random() % (viewed.Count() - first + 1) % 4;
            std::vector<LineText> added;
            for (std::size_t k = random() % 3; k > 0; --k)
                added.push_back(LineText::Narrow(pieces[random() % kinds]));
            Lines a(added), b(added);
            viewed.Replace(first, removed, added.size(), a);
            copied.Replace(first, removed, added.size(), b);
            ASSERT_EQ(viewed.Audit(), "") << "step " << step;
            ASSERT_TRUE(SameLines(viewed, copied)) << "step " << step;
        }
        // Once every line is replaced no block views the text any more.
        Lines none({});
        viewed.Replace(0, viewed.Count(), 0, none);
        ASSERT_EQ(viewed.Audit(), "");
        EXPECT_EQ(kept.use_count(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LineStoreViewed,
                         ::testing::Values(Handing::OneAtATime, Handing::InSpans),
                         [](const auto& info) {
                             return info.param == Handing::OneAtATime ? "OneAtATime" : "InSpans";
                         });

}  // namespace
}  // namespace sarvik

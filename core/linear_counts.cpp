#include "linear_counts.h"

namespace sarvik {

void LinearCounts::Add(AddressBase base, const KeptLine& line, int delta,
                       std::vector<std::uint16_t>* touched, std::uint32_t watched) {
    if (line.runCount == 0) return;
    LinearRange ranges[2];
    const std::size_t n = LinearRanges(base, line.address, line.runCount, ranges);
    for (std::size_t k = 0; k < n; ++k) m_counts.Add(ranges[k], delta, touched, watched);
}

std::string LinearCounts::Audit(bool windowShown) const {
    if (windowShown && !m_kept) return "a window is shown without its linear counts";
    if (!m_kept && !m_counts.Windows().empty())
        return "linear counts are kept while they wait to be counted";
    return m_kept ? m_counts.Audit() : std::string();
}

}  // namespace sarvik

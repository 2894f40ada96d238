#include "linear_occupancy.h"

#include "hex_kernels.h"

#include <cstring>

namespace sarvik {

void LinearOccupancy::Clear() {
    m_windows.clear();
    m_aside.clear();
    m_last = nullptr;
}

LinearOccupancy::Window& LinearOccupancy::Kept(std::uint16_t window) {
    if (m_last && m_lastWindow == window) return *m_last;
    std::unique_ptr<Window>& w = m_windows[window];
    if (!w) w = std::make_unique<Window>();
    m_last = w.get();
    m_lastWindow = window;
    return *w;
}

bool LinearOccupancy::AddFar(Window& w, std::uint32_t low, std::uint32_t high) {
    std::uint8_t* const counts = w.writes.data() + low;
    const std::size_t n = std::size_t(high - low) + 1;
    if (w.bytes == 0) {
        // A new window's counts are all 0.
        std::memset(counts, 1, n);
        w.bytes = std::uint32_t(n);
        return true;
    }
    if (kernels::MaxCount(counts, n) >= kAside - 1) return false;
    w.bytes += std::uint32_t(kernels::IncrementCounts(counts, n));
    return true;
}

void LinearOccupancy::Add(LinearRange range, int delta, std::vector<std::uint16_t>* touched,
                          std::uint32_t watched) {
    std::uint32_t address = range.first;
    for (;;) {
        const std::uint16_t window = WindowOf(address);
        const std::uint32_t windowLast = std::uint32_t(window) << 16 | 0xFFFFu;
        const std::uint32_t last = range.last < windowLast ? range.last : windowLast;
        Window* const w = &Kept(window);
        const bool watch = touched && window == watched;
        if (delta > 0 && !watch && AddFar(*w, address & 0xFFFFu, last & 0xFFFFu)) {
            if (last == range.last) return;
            address = last + 1;
            continue;
        }
        for (std::uint32_t a = address;; ++a) {
            std::uint8_t& count = w->writes[a & 0xFFFFu];
            if (delta > 0) {
                if (count == 0) ++w->bytes;
                if (count < kAside - 1) {
                    ++count;
                } else if (count == kAside - 1) {
                    count = kAside;
                    m_aside[a] = kAside;
                } else {
                    ++m_aside[a];
                }
            } else if (count == kAside) {
                const auto it = m_aside.find(a);
                if (--it->second == kAside - 1) {
                    m_aside.erase(it);
                    count = kAside - 1;
                }
            } else {
                --count;
                if (count == 0) --w->bytes;
            }
            if (watch) touched->push_back(std::uint16_t(a));
            if (a == last) break;
        }
        if (w->bytes == 0) {
            m_windows.erase(window);
            m_last = nullptr;
        }
        if (last == range.last) return;
        address = last + 1;
    }
}

std::uint32_t LinearOccupancy::Writes(std::uint32_t address) const {
    const auto it = m_windows.find(WindowOf(address));
    if (it == m_windows.end()) return 0;
    const std::uint8_t count = it->second->writes[address & 0xFFFFu];
    return count == kAside ? m_aside.at(address) : count;
}

std::uint32_t LinearOccupancy::Bytes(std::uint16_t window) const {
    const auto it = m_windows.find(window);
    return it == m_windows.end() ? 0 : it->second->bytes;
}

std::vector<WindowBytes> LinearOccupancy::Windows() const {
    std::vector<WindowBytes> out;
    out.reserve(m_windows.size());
    for (const auto& [window, w] : m_windows) out.push_back(WindowBytes{window, w->bytes});
    return out;
}

std::string LinearOccupancy::Audit() const {
    std::size_t aside = 0;
    for (const auto& [window, w] : m_windows) {
        std::uint32_t bytes = 0;
        for (std::uint32_t low = 0; low < 0x10000; ++low) {
            const std::uint8_t count = w->writes[low];
            bytes += count != 0;
            if (count != kAside) continue;
            ++aside;
            const auto it = m_aside.find(std::uint32_t(window) << 16 | low);
            if (it == m_aside.end() || it->second < kAside) return "a count set aside is lost";
        }
        if (bytes != w->bytes) return "a window's byte count is wrong";
        if (bytes == 0) return "a window without data is kept";
    }
    if (aside != m_aside.size()) return "counts set aside for addresses that have none";
    if (m_last) {
        const auto it = m_windows.find(m_lastWindow);
        if (it == m_windows.end() || it->second.get() != m_last)
            return "the window last used is not the one kept under its number";
    }
    return {};
}

}  // namespace sarvik

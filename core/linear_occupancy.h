#pragma once

#include "linear_address.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace sarvik {

// A 64 KiB window of linear addresses that holds data, and how many of its addresses are written.
struct WindowBytes {
    std::uint16_t window;
    std::uint32_t bytes;

    bool operator==(const WindowBytes&) const = default;
};

// How often each linear address is written, kept only for the 64 KiB windows that hold data.
// A count takes one byte; the few counts above 254 are kept aside.
class LinearOccupancy {
public:
    LinearOccupancy() = default;
    // Neither copied nor moved: m_last points into m_windows.
    LinearOccupancy(const LinearOccupancy&) = delete;
    LinearOccupancy& operator=(const LinearOccupancy&) = delete;

    // Removes every write.
    void Clear();

    // Adds one write (delta +1) or removes one (delta -1) to every address of range; each
    // address whose count changed and that lies in window watched (when there is one) is
    // appended to touched as its low 16 bits.
    void Add(LinearRange range, int delta, std::vector<std::uint16_t>* touched = nullptr,
             std::uint32_t watched = kNoWindow);

    // How often address is written.
    std::uint32_t Writes(std::uint32_t address) const;

    // How many addresses of window are written; 0 for a window that holds no data.
    std::uint32_t Bytes(std::uint16_t window) const;

    // Every window that holds data, in address order.
    std::vector<WindowBytes> Windows() const;

    // Whether the counts keep their invariants (see the members); empty when they do, else the
    // first one broken.
    std::string Audit() const;

    static constexpr std::uint32_t kNoWindow = 0x10000;

private:
    // A count below kAside is the address's writes; kAside says they are kept in m_aside, which
    // holds exactly the addresses written kAside times or more. bytes is the number of non-zero
    // counts, and a window is kept only while it is not 0.
    struct Window {
        std::vector<std::uint8_t> writes = std::vector<std::uint8_t>(0x10000, 0);
        std::uint32_t bytes = 0;
    };
    static constexpr std::uint8_t kAside = 0xFF;

    // Adds one write to the counts [low, high] of w and returns true when none of them is near
    // the aside bound; else changes nothing and returns false.
    static bool AddFar(Window& w, std::uint32_t low, std::uint32_t high);
    // The kept window numbered window, made empty when there is none.
    Window& Kept(std::uint16_t window);

    std::map<std::uint16_t, std::unique_ptr<Window>> m_windows;
    std::unordered_map<std::uint32_t, std::uint32_t> m_aside;
    // The window Kept gave last, while it is kept: consecutive records mostly share a window.
    Window* m_last = nullptr;
    std::uint16_t m_lastWindow = 0;
};

}  // namespace sarvik

#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

// What the window benchmarks time by: the event loop drained, an action's time until every
// posted event is handled, and the quantiles they print.
namespace sarvik::bench {

// Handles every posted event, and those the handling posts in turn.
inline void Drain() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// The milliseconds action takes until the events it posted are handled.
inline double Millis(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    Drain();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The q-quantile (0 to 1) of the non-empty v, the nearest of its values.
inline double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace sarvik::bench

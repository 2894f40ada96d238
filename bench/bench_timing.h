#pragma once

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

// What the window benchmarks time by: the event loop drained, an action's time until every
// posted event is handled, the window's and the reference's times taken in turns, and the
// quantiles they print.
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

// One action's times in the window and in its reference (a bare editor, or sarvik-check).
struct Series {
    std::vector<double> sarvik;
    std::vector<double> bare;
};

// Takes one time of the window's action and one of the reference's into series, the window first
// in even rounds, so that neither always meets the state the other left.
inline void TimeBoth(Series& series, int round, const std::function<double()>& sarvik,
                     const std::function<double()>& bare) {
    if (round % 2 == 0) {
        series.sarvik.push_back(sarvik());
        series.bare.push_back(bare());
    } else {
        series.bare.push_back(bare());
        series.sarvik.push_back(sarvik());
    }
}

// The q-quantile (0 to 1) of the non-empty v, the nearest of its values.
inline double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(q * double(v.size() - 1) + 0.5));
    return v[i];
}

// Prints series' medians and p90s, their ratios and whether the window's are within factor times
// the reference's plus slack milliseconds.
inline void Report(const char* what, const Series& series, const char* reference = "bare",
                   double factor = 2, double slack = 1) {
    const double sm = Quantile(series.sarvik, 0.5), bm = Quantile(series.bare, 0.5);
    const double sp = Quantile(series.sarvik, 0.9), bp = Quantile(series.bare, 0.9);
    const bool met = sm <= factor * bm + slack && sp <= factor * bp + slack;
    std::printf(
        "  %-24s Sarvik median %8.3f ms p90 %8.3f | %s median %8.3f ms p90 %8.3f | "
        "ratio median %5.2f p90 %5.2f | within %gx %s + %g ms: %s\n",
        what, sm, sp, reference, bm, bp, sm / bm, sp / bp, factor, reference, slack,
        met ? "yes" : "NO");
    std::fflush(stdout);
}

}  // namespace sarvik::bench

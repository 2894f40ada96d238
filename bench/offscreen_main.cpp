// The entry of the window benchmarks: a Qt application on the offscreen platform around Google
// Benchmark, so the window can be built and painted without a display.

#include "allocator.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program tunes its allocator the same way.
    sarvik::KeepLargeBlocksInHeap();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

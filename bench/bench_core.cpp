// Times CheckRecords over a generated well-formed 1 MiB image, the byte checker over the same
// image as Windows-1251 bytes, and the window's full check (the kept check started afresh from
// the lines as the editor keeps them, with and without its linear counts), after checking each
// one's result.

#include "hex_text.h"
#include "incremental_checker.h"
#include "line_source.h"
#include "line_store.h"
#include "message.h"
#include "occupancy_map.h"
#include "record_checker.h"
#include "text_lines.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t kImageBytes = std::size_t(1) << 20;

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The image writes every 16-bit address once per 64 KiB, so after sixteen passes each stripe
// must be red with its separator row free, and the only messages are the sixteen address
// notices and the end-of-file notice.
bool ResultIsRight(const sarvik::MessageList& messages, const sarvik::OccupancyMap& map,
                   std::uint32_t lines) {
    const std::size_t notices = kImageBytes / 0x10000;
    if (messages.size() != notices + 1) return false;
    for (std::size_t i = 0; i < notices; ++i)
        if (messages[i].kind != sarvik::MessageKind::LinearAddress || messages[i].value != i)
            return false;
    if (messages.back().kind != sarvik::MessageKind::EndOfFile || messages.back().line != lines)
        return false;
    for (int y = 0; y < sarvik::OccupancyMap::Height; ++y)
        for (int x = 0; x < sarvik::OccupancyMap::Width; ++x)
            if (map.Pixel(x, y) != (y % 4 == 3 ? sarvik::White : sarvik::Red)) return false;
    return true;
}

void BM_CheckRecords(benchmark::State& state) {
    const std::u16string text = Widen(sarvik::fixtures::MakeHexImage(kImageBytes, "\n"));
    const auto lines = std::uint32_t(kImageBytes / 16 + kImageBytes / 0x10000 + 1);
    sarvik::OccupancyMap map;
    sarvik::MessageList messages;
    sarvik::CheckRecords(text, messages, map);
    if (!ResultIsRight(messages, map, lines)) {
        state.SkipWithError("CheckRecords gave a wrong result on the well-formed image");
        return;
    }
    for (auto _ : state) {
        map.Clear();
        messages.clear();
        sarvik::CheckRecords(text, messages, map);
        benchmark::DoNotOptimize(messages.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["lines"] = lines;
    state.counters["chars"] = double(text.size());
}
BENCHMARK(BM_CheckRecords)->Unit(benchmark::kMillisecond);

// The image is ASCII, which Windows-1251 and the Latin-1 table read alike.
void CheckBytes(const std::string& text, sarvik::MessageList& messages, sarvik::OccupancyMap& map) {
    sarvik::RecordChecker(messages, map).CheckLines(text, sarvik::kLatin1.data());
}

void BM_CheckRecordBytes(benchmark::State& state) {
    const std::string text =
        sarvik::fixtures::MakeHexImage(kImageBytes, state.range(0) ? "\r\n" : "\n");
    const auto lines = std::uint32_t(kImageBytes / 16 + kImageBytes / 0x10000 + 1);
    sarvik::OccupancyMap map;
    sarvik::MessageList messages;
    CheckBytes(text, messages, map);
    if (!ResultIsRight(messages, map, lines)) {
        state.SkipWithError("the byte checker gave a wrong result on the well-formed image");
        return;
    }
    for (auto _ : state) {
        map.Clear();
        messages.clear();
        CheckBytes(text, messages, map);
        benchmark::DoNotOptimize(messages.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["lines"] = lines;
    state.counters["chars"] = double(text.size());
}
// Argument 0: lines ended by LF; 1: by CR LF.
BENCHMARK(BM_CheckRecordBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arguments: the image's size in MiB (the window's benchmarks use the 16 MiB one), and 1 to ask
// for the linear windows after the check, as the map's menu does, which counts the linear writes.
void BM_KeptCheckReset(benchmark::State& state) {
    const std::size_t bytes = std::size_t(state.range(0)) << 20;
    const std::u16string text = Widen(sarvik::fixtures::MakeHexImage(bytes, "\n"));
    const auto lines = std::uint32_t(bytes / 16 + bytes / 0x10000 + 1);
    sarvik::LineStore store;
    sarvik::fixtures::TextLines split(text);
    store.Reset(lines, split);
    sarvik::OccupancyMap map;
    sarvik::IncrementalChecker check(map);
    sarvik::LineStore::Reader first(store, 0);
    check.Reset(lines, first);
    sarvik::MessageList fresh;
    sarvik::OccupancyMap freshMap;
    sarvik::CheckRecords(text, fresh, freshMap);
    if (check.Messages() != fresh ||
        std::memcmp(map.Data(), freshMap.Data(),
                    sizeof(std::uint32_t) * sarvik::OccupancyMap::Width *
                        sarvik::OccupancyMap::Height) != 0) {
        state.SkipWithError("the kept check differs from CheckRecords on the well-formed image");
        return;
    }
    const bool windows = state.range(1) != 0;
    if (check.Windows().size() != bytes / 0x10000) {
        state.SkipWithError("the kept check gives another number of linear windows");
        return;
    }
    for (auto _ : state) {
        sarvik::LineStore::Reader reader(store, 0);
        check.Reset(lines, reader);
        if (windows) benchmark::DoNotOptimize(check.Windows().data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
    state.counters["lines"] = lines;
}
BENCHMARK(BM_KeptCheckReset)
    ->Args({1, 0})
    ->Args({16, 0})
    ->Args({16, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

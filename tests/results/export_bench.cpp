// Export of the results table: time and peak heap for growing tables, the file
// bytes alone and written to disk (temporary file, then renamed).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "platform/platform.h"
#include "results/ResultsTable.h"

// Heap in use and its high-water mark, for the peak of one export.
namespace {
std::atomic<std::size_t> g_live{0};
std::atomic<std::size_t> g_peak{0};

void *allocate(std::size_t n) {
    void *p = std::malloc(n + sizeof(std::max_align_t));
    if (!p) throw std::bad_alloc();
    *static_cast<std::size_t *>(p) = n;
    const std::size_t now = g_live += n;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char *>(p) + sizeof(std::max_align_t);
}
void release(void *p) noexcept {
    if (!p) return;
    char *block = static_cast<char *>(p) - sizeof(std::max_align_t);
    g_live -= *reinterpret_cast<std::size_t *>(block);
    std::free(block);
}
}  // namespace

void *operator new(std::size_t n) { return allocate(n); }
void *operator new[](std::size_t n) { return allocate(n); }
void operator delete(void *p) noexcept { release(p); }
void operator delete[](void *p) noexcept { release(p); }
void operator delete(void *p, std::size_t) noexcept { release(p); }
void operator delete[](void *p, std::size_t) noexcept { release(p); }

namespace {

// A table of `rows` recorded seconds (the last one live), values as the poll writes them.
std::vector<vt::table_results_t> makeTable(std::size_t rows) {
    std::vector<vt::table_results_t> table;
    table.reserve(rows);
    char a[16], b[16], c[16], d[16];
    for (std::size_t i = 0; i < rows; ++i) {
        std::snprintf(a, sizeof a, "%3u.%02u", unsigned(60 + i % 40), unsigned(i % 100));
        std::snprintf(b, sizeof b, "%3u.%02u", unsigned(55 + i % 40), unsigned((i * 7) % 100));
        std::snprintf(c, sizeof c, "%3u.%02u", unsigned(65 + i % 40), unsigned((i * 3) % 100));
        std::snprintf(d, sizeof d, "%3u.%02u", unsigned(90 + i % 40), unsigned((i * 11) % 100));
        table.push_back({a, b, c, d, i % 97 == 0 ? "1" : "0"});
    }
    return table;
}

// Runs `body` once per iteration and reports the heap it needed at most.
template <typename Body>
void measure(benchmark::State &state, Body body) {
    const auto table = makeTable(std::size_t(state.range(0)));
    std::size_t peak = 0, bytes = 0;
    for (auto _ : state) {
        const std::size_t base = g_live.load();
        g_peak = base;
        bytes = body(table);
        peak = std::max(peak, g_peak.load() - base);
    }
    state.counters["peak_heap_bytes"] = double(peak);
    state.counters["file_bytes"] = double(bytes);
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ExportBytes(benchmark::State &state) {
    measure(state, [](const std::vector<vt::table_results_t> &table) {
        const std::string bytes = vt::resultsExportBytes(table);
        benchmark::DoNotOptimize(bytes.data());
        return bytes.size();
    });
}
BENCHMARK(BM_ExportBytes)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_ExportToFile(benchmark::State &state) {
    char dir[] = "/tmp/vtconf-export-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/wyniki.txt";
    measure(state, [&](const std::vector<vt::table_results_t> &table) {
        const std::string bytes = vt::resultsExportBytes(table);
        if (!vt::platform::replaceFile(path, bytes)) state.SkipWithError("write failed");
        return bytes.size();
    });
    std::remove(path.c_str());
    rmdir(dir);
}
BENCHMARK(BM_ExportToFile)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();

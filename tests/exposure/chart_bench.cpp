// Repaint time of the level history chart at 800×400 pixels: a full day of
// seconds shown at once, and the default five minutes out of that day.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>

#include "widgets/level_chart.h"

namespace {

constexpr int64_t kStartMs = 1'800'000'000'000;

// A day of noisy seconds with spikes and a few overloads.
const vt::LevelHistory &dayOfSeconds() {
    static vt::LevelHistory h = [] {
        vt::LevelHistory history;
        for (std::size_t i = 0; i < vt::kDayOfSeconds; ++i) {
            vt::SecondRecord p;
            p.measured = true;
            p.timeMs = kStartMs + int64_t(i) * 1000;
            const float base = 70.0f + 12.0f * std::sin(float(i) * 0.0007f) + float((i * 7919) % 17) * 0.4f;
            p.leq = base;
            p.min = base - 6.0f;
            p.max = base + 5.0f;
            p.peak = base + 18.0f;
            p.overload = i % 5000 == 0;
            history.add(p);
        }
        return history;
    }();
    return h;
}

void repaint(benchmark::State &state, int64_t spanMs) {
    vt::TLevelChart chart;
    chart.setHistory(&dayOfSeconds());
    chart.view().spanMs = spanMs;
    chart.followNewest();
    const QSize size(800, 400);
    QImage image(size, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter p(&image);
        chart.paintChart(p, size);
    }
}

void BM_RepaintChartDay800x400(benchmark::State &state) { repaint(state, vt::ChartView::kMaxSpanMs); }
BENCHMARK(BM_RepaintChartDay800x400)->Unit(benchmark::kMillisecond);

void BM_RepaintChartFiveMinutesOfADay800x400(benchmark::State &state) { repaint(state, vt::ChartView::kDefaultSpanMs); }
BENCHMARK(BM_RepaintChartFiveMinutesOfADay800x400)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

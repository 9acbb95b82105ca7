// The level history chart's painting.
#include "exposure/level_chart_painter.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QLineF>
#include <QPainter>
#include <QVector>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace vt {

namespace {

constexpr int kLeftMargin = 46, kRightMargin = 12, kTopMargin = 26, kBottomMargin = 24;
constexpr int kMinTickPixels = 90;
// Polls come once a second: a longer pause means the line was interrupted.
constexpr int64_t kGapMs = 2500;

const QColor kBandColour(160, 196, 235);
const QColor kLeqColour(20, 60, 150);
const QColor kPeakColour(200, 90, 0);
const QColor kOverloadColour(210, 0, 0);
const QColor kGridColour(225, 225, 225);
const QColor kActionColour(230, 140, 0);
const QColor kLimitColour(200, 0, 0);
const QColor kOtherColour(150, 150, 150);  // seconds of another weighting
const QColor kOtherBandColour(215, 215, 215);
const QColor kMissedColour(120, 120, 120);
const QColor kCalibrationColour(255, 240, 190);  // behind calibration seconds

}  // namespace

QRect levelChartPlotRect(const QRect &r) {
    return QRect(r.left() + kLeftMargin, r.top() + kTopMargin, std::max(r.width() - kLeftMargin - kRightMargin, 1),
                 std::max(r.height() - kTopMargin - kBottomMargin, 1));
}

namespace {

// Runs of columns that all have (or all lack) a flag, as [first, last] pairs.
std::vector<std::pair<int, int>> runsWhere(const std::vector<uint16_t> &flags, auto &&wanted) {
    std::vector<std::pair<int, int>> runs;
    for (int c = 0; c < int(flags.size()); ++c) {
        if (!wanted(flags[std::size_t(c)])) continue;
        if (!runs.empty() && runs.back().second == c - 1)
            runs.back().second = c;
        else
            runs.push_back({c, c});
    }
    return runs;
}

// Reference lines (action values, limits) over the given column runs, their
// names at the first run's start: the limit's above its line, the others'
// below, as they lie 2 dB apart.
void referenceLines(QPainter &p, const QRect &plot, const std::vector<std::pair<int, int>> &runs, const float *levels,
                    const report::Text *names, report::Language language, auto &&yOf) {
    if (runs.empty()) return;
    const QFontMetrics fm(p.font());
    for (int i = 0; i < 3; ++i) {
        const bool limit = i == 2;
        p.setPen(QPen(limit ? kLimitColour : kActionColour, 1, limit ? Qt::SolidLine : Qt::DashLine));
        const double y = yOf(levels[i]);
        for (const auto &[c0, c1] : runs) p.drawLine(QPointF(plot.left() + c0, y), QPointF(plot.left() + c1 + 1, y));
    }
    for (int i = 0; i < 3; ++i) {
        const bool limit = i == 2;
        const QString name = QString::fromUtf8(report::text(names[i], language));
        const double y = yOf(levels[i]);
        const QRectF box(plot.left() + runs.front().first + 3, limit ? y - fm.height() - 1 : y + 1,
                         fm.horizontalAdvance(name) + 6, fm.height());
        p.fillRect(box, QColor(255, 255, 255, 200));
        p.setPen(limit ? kLimitColour : kActionColour);
        p.drawText(box, Qt::AlignCenter, name);
    }
}

}  // namespace

QString segmentCaptionText(uint8_t weighting, uint8_t timeConstant) {
    return QString(QChar::fromLatin1(weightingLetterOf(weighting))) + QStringLiteral(", ") +
           QString::fromLatin1(timeConstantNameOf(timeConstant));
}

void paintLevelChart(QPainter &p, const QRect &rect, const LevelChartScene &scene) {
    using report::Text;
    const auto say = [&](Text id) { return QString::fromUtf8(report::text(id, scene.language)); };
    p.save();
    p.translate(rect.topLeft());
    const QSize size = rect.size();
    p.setFont(scene.font);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const QRect plot = levelChartPlotRect(QRect(QPoint(0, 0), size));
    const int columns = plot.width();
    const int64_t from = scene.view.fromMs(), to = scene.view.endMs;

    static const LevelRing kEmpty(1);
    const LevelRing &ring = scene.ring ? *scene.ring : kEmpty;
    uint8_t weighting = kWeightingA, timeConstant = kTimeConstantFast;
    if (!ring.empty()) {
        weighting = ring.newest().weighting;
        timeConstant = ring.newest().timeConstant;
    }
    if (scene.shownWeighting) weighting = *scene.shownWeighting;

    // One pass over the visible seconds: each series to one range per column.
    const ChartReduction red = reduceChart(ring, from, to, columns, weighting);
    bool anyActionable = false, anyCPeak = false, anyOther = false, anyCalibration = false;
    for (uint16_t f : red.flags) {
        anyActionable |= (f & kColumnActionable) != 0;
        anyCPeak |= (f & kColumnCPeak) != 0 && (f & (kColumnShown | kColumnOther)) != 0;
        anyCalibration |= (f & kColumnCalibration) != 0;
        anyOther |= (f & kColumnOther) != 0 && (f & kColumnCalibration) == 0;
    }
    const bool peakLines = scene.peakLines && anyCPeak;
    float dataLo = kNoLevel, dataHi = kNoLevel;
    bool anyData = false;
    auto widen = [&](const std::vector<ColumnExtremes> &cols) {
        for (const ColumnExtremes &c : cols) {
            if (c.empty()) continue;
            dataLo = anyData ? std::min(dataLo, c.lo) : c.lo;
            dataHi = anyData ? std::max(dataHi, c.hi) : c.hi;
            anyData = true;
        }
    };
    for (int k = 0; k < 2; ++k) {
        widen(red.leq[k]);
        widen(red.low[k]);
        widen(red.high[k]);
        widen(red.peak[k]);
    }
    const DbRange range = chartDbRange(dataLo, dataHi, anyActionable, peakLines);
    const double pxPerDb = plot.height() / double(range.hi - range.lo);
    auto yOf = [&](float db) { return plot.bottom() + 1 - (double(db) - range.lo) * pxPerDb; };
    auto xOf = [&](int column) { return plot.left() + column + 0.5; };

    // Seconds that passed unread: a hatched band, so that a hole is seen as one.
    for (const auto &[c0, c1] : runsWhere(red.flags, [](uint16_t f) { return (f & kColumnMissed) != 0; }))
        p.fillRect(QRectF(plot.left() + c0, plot.top(), c1 - c0 + 1, plot.height()),
                   QBrush(kMissedColour, Qt::BDiagPattern));
    // Seconds of a calibration check or run: a band of their own, as they are
    // the calibrator's sound and never exposure.
    for (const auto &[c0, c1] : runsWhere(red.flags, [](uint16_t f) { return (f & kColumnCalibration) != 0; }))
        p.fillRect(QRectF(plot.left() + c0, plot.top(), c1 - c0 + 1, plot.height()), kCalibrationColour);

    // Grid and the dB axis.
    const QFontMetrics fm(p.font());
    const int dbStep = chartDbStep(range, plot.height(), fm.height() + 4);
    for (int db = int(range.lo); db <= int(range.hi); db += dbStep) {
        const double y = yOf(float(db));
        p.setPen(kGridColour);
        p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, y - fm.height() / 2.0, kLeftMargin - 6, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::number(db));
    }
    p.drawText(QRect(0, 4, kLeftMargin - 6, fm.height()), Qt::AlignRight, QStringLiteral("dB"));

    // Time axis on whole steps of local clock time.
    const int64_t step = timeTickStepMs(scene.view.spanMs, columns, kMinTickPixels);
    const int64_t offsetMs = int64_t(QDateTime::fromMSecsSinceEpoch(to).offsetFromUtc()) * 1000;
    const QString timeFormat = step < 60'000 ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm");
    int64_t tick = ((from + offsetMs) / step + 1) * step - offsetMs;
    // No more ticks than pixel columns, whatever the span.
    for (int n = 0; tick < to && n <= columns; tick += step, ++n) {
        const double x = plot.left() + double(tick - from) * columns / double(scene.view.spanMs);
        p.setPen(kGridColour);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        const QString label = QDateTime::fromMSecsSinceEpoch(tick).toString(timeFormat);
        p.drawText(QRectF(x - 40, plot.bottom() + 5, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
    }

    p.setClipRect(plot);
    QVector<QLineF> lines;
    lines.reserve(columns);
    for (int k = 1; k >= 0; --k) {  // the other weightings first, under the shown one
        // The second's range (minimum to maximum) as a band, one line per column.
        lines.clear();
        for (int c = 0; c < columns; ++c) {
            float lo = kNoLevel, hi = kNoLevel;
            for (const auto *series : {&red.low[k], &red.high[k], &red.leq[k]}) {
                const ColumnExtremes &x = (*series)[std::size_t(c)];
                if (x.empty()) continue;
                lo = std::isnan(lo) ? x.lo : std::min(lo, x.lo);
                hi = std::isnan(hi) ? x.hi : std::max(hi, x.hi);
            }
            if (!std::isnan(lo)) lines.append(QLineF(xOf(c), yOf(lo), xOf(c), yOf(hi)));
        }
        p.setPen(QPen(k == 0 ? kBandColour : kOtherBandColour, 1));
        p.drawLines(lines);

        // Leq of each second: a line through the column ranges, broken where
        // seconds were missed or a segment begins.
        lines.clear();
        for (const ColumnSegment &s : seriesSegments(red.leq[k], kGapMs))
            lines.append(QLineF(xOf(s.x0), yOf(s.y0), xOf(s.x1), yOf(s.y1)));
        p.setPen(QPen(k == 0 ? kLeqColour : kOtherColour, 1.5));
        p.drawLines(lines);

        // Peaks: the highest of each column as a point.
        p.setPen(Qt::NoPen);
        p.setBrush(k == 0 ? kPeakColour : kOtherColour);
        for (int c = 0; c < columns; ++c) {
            const ColumnExtremes &e = red.peak[k][std::size_t(c)];
            if (!e.empty()) p.drawRect(QRectF(xOf(c) - 1.5, yOf(e.hi) - 1.5, 3, 3));
        }
    }
    // Overloaded seconds: red marks along the foot of the plot.
    p.setBrush(kOverloadColour);
    for (int c = 0; c < columns; ++c)
        if (red.flags[std::size_t(c)] & kColumnOverload) p.drawRect(QRectF(plot.left() + c, plot.bottom() - 5, 1, 6));
    p.setBrush(Qt::NoBrush);

    // Where a segment begins, a thin line and what it was measured with.
    int captionEnd = std::numeric_limits<int>::min();
    for (const SegmentCaption &s : red.captions) {
        const double x = plot.left() + s.column;
        if (s.column > 0) {
            p.setPen(QPen(Qt::darkGray, 1, Qt::DotLine));
            p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
        const QString text = s.kind == SecondKind::Calibration ? say(Text::ChartCalibrationCaption)
                                                               : segmentCaptionText(s.weighting, s.timeConstant);
        const QRectF box(x + 2, plot.top() + 2, fm.horizontalAdvance(text) + 6, fm.height());
        if (box.left() < captionEnd) continue;  // a newer caption right beside it would hide it
        p.fillRect(box, QColor(255, 255, 255, 210));
        p.setPen(s.weighting == weighting && s.kind == SecondKind::Exposure ? Qt::black : kOtherColour);
        p.drawText(box, Qt::AlignCenter, text);
        captionEnd = int(box.right()) + 4;
    }
    p.setClipping(false);

    // The directive's values: the LEX,8h lines in dB(A) over A-weighted
    // exposure seconds only, peak lines in dB(C) over C-weighted peaks; never
    // across other data. They are values of the daily exposure and of the
    // peak, named so: a one-second level above a line exceeds nothing, and
    // the limit values are judged with hearing protection.
    static constexpr Text kLineNames[] = {Text::ChartLineLower, Text::ChartLineUpper, Text::ChartLineLimit};
    static constexpr Text kPeakLineNames[] = {Text::ChartPeakLower, Text::ChartPeakUpper, Text::ChartPeakLimit};
    // Columns whose data are all of the line's kind; a column without data
    // goes with the data before it (pixels finer than seconds leave holes).
    const auto over = [&](uint16_t own, uint16_t foreign) {
        std::vector<uint16_t> carried(red.flags.size());
        uint16_t last = 0;
        for (std::size_t c = 0; c < red.flags.size(); ++c) {
            if (red.flags[c] & (kColumnShown | kColumnOther)) last = red.flags[c];
            carried[c] = last;
        }
        return runsWhere(carried, [&](uint16_t f) { return f == 0 || ((f & own) != 0 && (f & foreign) == 0); });
    };
    if (anyActionable)
        referenceLines(p, plot, over(kColumnActionable, kColumnNotA), kActionLines, kLineNames, scene.language, yOf);
    if (peakLines)
        referenceLines(p, plot, over(kColumnCPeak, kColumnZPeak), kPeakActionLines, kPeakLineNames, scene.language,
                       yOf);

    p.setPen(Qt::gray);
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    if (!anyData) {
        p.setPen(Qt::darkGray);
        p.drawText(plot, Qt::AlignCenter, say(Text::ChartNoData));
    }

    // Legend along the top, with the shown weighting and time constant.
    const QString w(QChar::fromLatin1(weightingLetterOf(weighting)));
    const QString tc = QString::fromLatin1(timeConstantNameOf(timeConstant));
    int x = plot.left();
    const int y = 6;
    auto legendItem = [&](const QColor &colour, bool block, const QString &text) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        if (block)
            p.drawRect(QRect(x, y + fm.height() / 2 - 4, 12, 8));
        else
            p.drawRect(QRect(x, y + fm.height() / 2 - 1, 14, 3));
        p.setBrush(Qt::NoBrush);
        p.setPen(Qt::black);
        const QRect r(x + 18, y, fm.horizontalAdvance(text) + 2, fm.height());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
        x = r.right() + 14;
    };
    legendItem(kLeqColour, false, QStringLiteral("L") + w + QStringLiteral("eq,1s"));
    legendItem(kBandColour, true,
               QStringLiteral("L") + w + tc.left(1) + QStringLiteral("min – L") + w + tc.left(1) +
                   QStringLiteral("max"));
    legendItem(kPeakColour, true,
               QStringLiteral("L") + QChar::fromLatin1(peakWeightingOf(weighting)) + QStringLiteral("pk"));
    if (anyOther) legendItem(kOtherColour, false, say(Text::ChartOtherWeighting));
    if (anyCalibration) legendItem(kCalibrationColour, true, say(Text::ChartCalibrationLegend));
    legendItem(kOverloadColour, true, say(Text::ChartOverload));
    p.setPen(Qt::black);
    const QString setting = say(Text::ChartSetting).arg(w, tc);

    // State: frozen, stale, or scrolling stopped by the user.
    QString state;
    QColor stateColour = Qt::darkGray;
    if (scene.frozen) {
        state = say(Text::ChartFrozen);
        stateColour = kLimitColour;
    } else if (scene.staleForMs) {
        state = say(Text::ChartStale).arg(*scene.staleForMs / 1000);
        stateColour = kLimitColour;
    } else if (!scene.view.follow) {
        state = say(Text::ChartScrollStopped);
    }
    const QRect right(x, y, std::max(size.width() - kRightMargin - x, 0), fm.height());
    if (!state.isEmpty()) {
        QFont bold = p.font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(stateColour);
        p.drawText(right, Qt::AlignRight | Qt::AlignVCenter, state);
        p.setFont(scene.font);
    } else if (fm.horizontalAdvance(setting) < right.width()) {
        p.drawText(right, Qt::AlignRight | Qt::AlignVCenter, setting);
    }
    p.restore();
}

}  // namespace vt

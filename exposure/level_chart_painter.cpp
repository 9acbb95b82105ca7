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

const char *const kWeightingLetters[] = {"A", "C", "Z"};
const char *const kTimeConstantNames[] = {"Fast", "Slow", "Impuls"};

QString weightingLetter(uint8_t w) { return QString::fromLatin1(kWeightingLetters[std::min<int>(w, 2)]); }

}  // namespace

QRect levelChartPlotRect(const QRect &r) {
    return QRect(r.left() + kLeftMargin, r.top() + kTopMargin, std::max(r.width() - kLeftMargin - kRightMargin, 1),
                 std::max(r.height() - kTopMargin - kBottomMargin, 1));
}

void paintLevelChart(QPainter &p, const QRect &rect, const LevelChartScene &scene) {
    p.save();
    p.translate(rect.topLeft());
    const QSize size = rect.size();
    p.setFont(scene.font);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    const QRect plot = levelChartPlotRect(QRect(QPoint(0, 0), size));
    const int columns = plot.width();
    const int64_t from = scene.view.fromMs(), to = scene.view.endMs;

    const LevelRing *ring = scene.ring;
    uint8_t weighting = 0, timeConstant = 0;
    if (ring && !ring->empty()) {
        weighting = ring->newest().weighting;
        timeConstant = ring->newest().timeConstant;
    }
    const bool aWeighted = weighting == 0;

    // One pass over the visible seconds: each series to one range per column.
    ColumnReducer leq(from, to, columns), low(from, to, columns), high(from, to, columns), peak(from, to, columns),
        overload(from, to, columns);
    if (ring) {
        for (std::size_t i = ring->lowerBound(from); i < ring->size(); ++i) {
            const SecondRecord &pt = (*ring)[i];
            if (pt.timeMs >= to) break;
            const int c = leq.columnOf(pt.timeMs);
            leq.addAt(c, pt.timeMs, pt.leq);
            low.addAt(c, pt.timeMs, pt.min);
            high.addAt(c, pt.timeMs, pt.max);
            peak.addAt(c, pt.timeMs, pt.peak);
            if (pt.overload) overload.addAt(c, pt.timeMs, 1.0f);
        }
    }
    float dataLo = kNoLevel, dataHi = kNoLevel;
    bool anyData = false;
    auto widen = [&](const ColumnReducer &r) {
        for (const ColumnExtremes &c : r.columns()) {
            if (c.empty()) continue;
            dataLo = anyData ? std::min(dataLo, c.lo) : c.lo;
            dataHi = anyData ? std::max(dataHi, c.hi) : c.hi;
            anyData = true;
        }
    };
    widen(leq);
    widen(low);
    widen(high);
    widen(peak);
    const DbRange range = chartDbRange(dataLo, dataHi, aWeighted);
    const double pxPerDb = plot.height() / double(range.hi - range.lo);
    auto yOf = [&](float db) { return plot.bottom() + 1 - (double(db) - range.lo) * pxPerDb; };
    auto xOf = [&](int column) { return plot.left() + column + 0.5; };

    // Grid and the dB axis.
    const QFontMetrics fm(p.font());
    const int dbStep = pxPerDb * 10 >= fm.height() + 4 ? 10 : 20;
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
    for (; tick < to; tick += step) {
        const double x = plot.left() + double(tick - from) * columns / double(scene.view.spanMs);
        p.setPen(kGridColour);
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        p.setPen(Qt::black);
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + 4));
        const QString label = QDateTime::fromMSecsSinceEpoch(tick).toString(timeFormat);
        p.drawText(QRectF(x - 40, plot.bottom() + 5, 80, fm.height()), Qt::AlignHCenter | Qt::AlignTop, label);
    }

    // The directive's action values and limit, for A-weighted levels; their
    // names are written after the data, over it.
    if (aWeighted) {
        for (float line : kActionLines) {
            const bool limit = line == kActionLines[2];
            p.setPen(QPen(limit ? kLimitColour : kActionColour, 1, limit ? Qt::SolidLine : Qt::DashLine));
            const double y = yOf(line);
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }

    p.setClipRect(plot);
    // The second's range (minimum to maximum) as a band, one line per column.
    QVector<QLineF> lines;
    lines.reserve(columns);
    for (int c = 0; c < columns; ++c) {
        const ColumnExtremes &l = low.columns()[std::size_t(c)], &h = high.columns()[std::size_t(c)],
                             &e = leq.columns()[std::size_t(c)];
        float lo = kNoLevel, hi = kNoLevel;
        for (const ColumnExtremes *x : {&l, &h, &e}) {
            if (x->empty()) continue;
            lo = std::isnan(lo) ? x->lo : std::min(lo, x->lo);
            hi = std::isnan(hi) ? x->hi : std::max(hi, x->hi);
        }
        if (!std::isnan(lo)) lines.append(QLineF(xOf(c), yOf(lo), xOf(c), yOf(hi)));
    }
    p.setPen(QPen(kBandColour, 1));
    p.drawLines(lines);

    // Leq of each second: a line through the column ranges.
    lines.clear();
    for (const ColumnSegment &s : seriesSegments(leq.columns(), kGapMs))
        lines.append(QLineF(xOf(s.x0), yOf(s.y0), xOf(s.x1), yOf(s.y1)));
    p.setPen(QPen(kLeqColour, 1.5));
    p.drawLines(lines);

    // Peaks: the highest of each column as a point.
    p.setPen(Qt::NoPen);
    p.setBrush(kPeakColour);
    for (int c = 0; c < columns; ++c) {
        const ColumnExtremes &e = peak.columns()[std::size_t(c)];
        if (!e.empty()) p.drawRect(QRectF(xOf(c) - 1.5, yOf(e.hi) - 1.5, 3, 3));
    }
    // Overloaded seconds: red marks along the foot of the plot.
    p.setBrush(kOverloadColour);
    for (int c = 0; c < columns; ++c)
        if (!overload.columns()[std::size_t(c)].empty()) p.drawRect(QRectF(plot.left() + c, plot.bottom() - 5, 1, 6));
    p.setBrush(Qt::NoBrush);
    p.setClipping(false);

    if (aWeighted) {
        // The limit's name above its line, the two action values' below theirs:
        // 2 dB apart, the names must not overlap.
        static const char *const kLineNames[] = {"80 dB(A) dolny próg działania", "85 dB(A) górny próg działania",
                                                 "87 dB(A) wartość dopuszczalna"};
        for (std::size_t i = 0; i < std::size(kActionLines); ++i) {
            const bool limit = i == 2;
            const QString name = QString::fromUtf8(kLineNames[i]);
            const double y = yOf(kActionLines[i]);
            const QRectF box(plot.left() + 3, limit ? y - fm.height() - 1 : y + 1, fm.horizontalAdvance(name) + 6,
                             fm.height());
            p.fillRect(box, QColor(255, 255, 255, 200));
            p.setPen(limit ? kLimitColour : kActionColour);
            p.drawText(box, Qt::AlignCenter, name);
        }
    }

    p.setPen(Qt::gray);
    p.drawRect(plot.adjusted(0, 0, -1, -1));

    if (!anyData) {
        p.setPen(Qt::darkGray);
        p.drawText(plot, Qt::AlignCenter, QString::fromUtf8("Brak danych w widocznym przedziale"));
    }

    // Legend along the top, with the weighting and time constant in force.
    const QString w = weightingLetter(weighting);
    const QString tc = QString::fromLatin1(kTimeConstantNames[std::min<int>(timeConstant, 2)]);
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
    legendItem(kBandColour, true, QStringLiteral("L") + w + tc.left(1) + QStringLiteral("min – L") + w + tc.left(1) +
                                      QStringLiteral("max"));
    legendItem(kPeakColour, true, QStringLiteral("L") + (weighting == 2 ? QStringLiteral("Z") : QStringLiteral("C")) +
                                      QStringLiteral("pk"));
    legendItem(kOverloadColour, true, QString::fromUtf8("przeciążenie"));
    p.setPen(Qt::black);
    const QString setting = QString::fromUtf8("Charakterystyka ") + w + QString::fromUtf8(", stała czasowa ") + tc;

    // State: frozen, or scrolling stopped by the user.
    QString state;
    QColor stateColour = Qt::darkGray;
    if (scene.frozen) {
        state = QString::fromUtf8("ZATRZYMANY");
        stateColour = kLimitColour;
    } else if (scene.staleForMs) {
        state = QString::fromUtf8("brak danych od %1 s").arg(*scene.staleForMs / 1000);
        stateColour = kLimitColour;
    } else if (!scene.view.follow) {
        state = QString::fromUtf8("przewijanie wstrzymane (End: bieżące)");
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

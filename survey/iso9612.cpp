// ISO 9612:2009: LEX,8h by strategy, its uncertainty and the findings.
#include "survey/iso9612.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "exposure/exposure.h"
#include "text/figures.h"

namespace vt::survey {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSecondsPerHour = 3600.0;

// Table C.4: c1·u1 in dB by the number of samples N (rows) and the samples'
// standard deviation u1 (columns, 0.5 to 6 dB). Rows N = 3 and 4 serve
// full-day measurements only.
constexpr double kC4U1Db[] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0};
constexpr std::size_t kC4Columns = std::size(kC4U1Db);
struct C4Row {
    std::size_t n;
    double c1u1Db[kC4Columns];
};
constexpr C4Row kTableC4[] = {
    {3, {0.6, 1.6, 3.1, 5.2, 8.0, 11.5, 15.7, 20.6, 26.1, 32.2, 39.0, 46.5}},
    {4, {0.4, 0.9, 1.6, 2.5, 3.6, 5.0, 6.7, 8.6, 10.9, 13.4, 16.1, 19.2}},
    {5, {0.3, 0.7, 1.2, 1.7, 2.4, 3.3, 4.4, 5.6, 6.9, 8.5, 10.2, 12.1}},
    {6, {0.3, 0.6, 0.9, 1.4, 1.9, 2.6, 3.3, 4.2, 5.2, 6.3, 7.6, 8.9}},
    {7, {0.2, 0.5, 0.8, 1.2, 1.6, 2.2, 2.8, 3.5, 4.3, 5.1, 6.1, 7.2}},
    {8, {0.2, 0.5, 0.7, 1.1, 1.4, 1.9, 2.4, 3.0, 3.6, 4.4, 5.2, 6.1}},
    {9, {0.2, 0.4, 0.7, 1.0, 1.3, 1.7, 2.1, 2.6, 3.2, 3.9, 4.6, 5.4}},
    {10, {0.2, 0.4, 0.6, 0.9, 1.2, 1.5, 1.9, 2.4, 2.9, 3.5, 4.1, 4.8}},
    {12, {0.2, 0.3, 0.5, 0.8, 1.0, 1.3, 1.7, 2.0, 2.5, 2.9, 3.5, 4.0}},
    {14, {0.1, 0.3, 0.5, 0.7, 0.9, 1.2, 1.5, 1.8, 2.2, 2.6, 3.0, 3.5}},
    {16, {0.1, 0.3, 0.5, 0.6, 0.8, 1.1, 1.3, 1.6, 2.0, 2.3, 2.7, 3.2}},
    {18, {0.1, 0.3, 0.4, 0.6, 0.8, 1.0, 1.2, 1.5, 1.8, 2.1, 2.5, 2.9}},
    {20, {0.1, 0.3, 0.4, 0.5, 0.7, 0.9, 1.1, 1.4, 1.7, 2.0, 2.3, 2.6}},
    {25, {0.1, 0.2, 0.3, 0.5, 0.6, 0.8, 1.0, 1.2, 1.4, 1.7, 2.0, 2.3}},
    {30, {0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.9, 1.1, 1.3, 1.5, 1.7, 2.0}},
};

// Energy mean of levels in dB.
double energyMeanDb(const std::vector<double> &levelsDb) {
    if (levelsDb.empty()) return kNaN;
    double energy = 0;
    for (double l : levelsDb) energy += std::pow(10.0, 0.1 * l);
    return 10.0 * std::log10(energy / double(levelsDb.size()));
}

// Σ (L − arithmetic mean)², the spread the sampling uncertainties are made of.
double squaredDeviations(const std::vector<double> &levelsDb) {
    double mean = 0;
    for (double l : levelsDb) mean += l;
    mean /= double(levelsDb.size());
    double sum = 0;
    for (double l : levelsDb) sum += (l - mean) * (l - mean);
    return sum;
}

// A limit is judged on the figure as the report states it: a spread of
// 2.96 dB stated as 3.0 dB is 3 dB, a c1·u1 of 3.52 dB stated as 3.5 dB is
// not above 3.5 dB. Both are finite here.
int64_t stated(figures::Figure figure, double db) { return figures::unitsOf(figure, db).value_or(0); }

void setUncertainty(Figures &f, double varianceDb2) {
    f.uDb = std::sqrt(varianceDb2);
    f.expandedDb = kCoverageFactor * *f.uDb;
}

// The figures job-based and full-day measurements share.
Figures sampledFigures(Strategy strategy, const std::vector<double> &levelsDb, double teS, InstrumentClass instrument) {
    Figures f;
    f.strategy = strategy;
    f.teS = teS;
    f.u2Db = instrumentUncertaintyDb(instrument);
    f.samples = levelsDb.size();
    f.levelTeDb = energyMeanDb(levelsDb);
    f.lex8hDb = f.levelTeDb + 10.0 * std::log10(teS / kEightHoursS);
    if (levelsDb.size() >= 2) f.u1Db = std::sqrt(squaredDeviations(levelsDb) / double(levelsDb.size() - 1));
    f.c1u1Db = samplingContributionDb(strategy, levelsDb.size(), f.u1Db);
    if (!f.c1u1Db) {
        f.findings.push_back(
            Finding{.kind = FindingKind::UncertaintyNotComputed, .value = double(levelsDb.size()), .limit = f.u1Db});
        return f;
    }
    setUncertainty(f, *f.c1u1Db * *f.c1u1Db + f.u2Db * f.u2Db + f.u3Db * f.u3Db);
    if (stated(figures::Figure::Uncertainty, *f.c1u1Db) >
        stated(figures::Figure::Uncertainty, kSamplingContributionMaxDb))
        f.findings.push_back(Finding{.kind = FindingKind::SamplingContributionHigh,
                                     .value = *f.c1u1Db,
                                     .limit = kSamplingContributionMaxDb});
    return f;
}

}  // namespace

double instrumentUncertaintyDb(InstrumentClass instrument) {
    return instrument == InstrumentClass::SoundLevelMeterClass1 ? 0.7 : 1.5;
}

std::optional<double> samplingContributionDb(Strategy strategy, std::size_t n, double u1Db) {
    const std::size_t least = strategy == Strategy::FullDay ? kFullDaysMin : kJobSamplesMin;
    if (strategy == Strategy::Task || n < least || !(u1Db >= 0.0) || u1Db > kC4U1Db[kC4Columns - 1])
        return std::nullopt;
    const C4Row *row = &kTableC4[0];
    for (const C4Row &r : kTableC4)
        if (r.n <= n) row = &r;
    if (u1Db <= kC4U1Db[0]) return row->c1u1Db[0];
    std::size_t j = 1;
    while (kC4U1Db[j] < u1Db) ++j;
    const double t = (u1Db - kC4U1Db[j - 1]) / (kC4U1Db[j] - kC4U1Db[j - 1]);
    return row->c1u1Db[j - 1] + t * (row->c1u1Db[j] - row->c1u1Db[j - 1]);
}

double minimumCumulativeDurationS(int groupSize) {
    double hours = 17.0;  // above 40 members (or split the group)
    if (groupSize <= 5)
        hours = 5.0;
    else if (groupSize <= 15)
        hours = 5.0 + 0.5 * (groupSize - 5);
    else if (groupSize <= 40)
        hours = 10.0 + 0.25 * (groupSize - 15);
    return hours * kSecondsPerHour;
}

bool breaksStandard(FindingKind kind) {
    switch (kind) {
    case FindingKind::TaskOneSample:
    case FindingKind::TaskDurationsNotTe:
    case FindingKind::SampleMissedSeconds:
    case FindingKind::SampleOtherSeconds:
    case FindingKind::Count: return false;
    default: return true;
    }
}

std::optional<double> statedUpperDb(const Figures &f) {
    if (!f.expandedDb || !std::isfinite(f.lex8hDb)) return std::nullopt;
    using figures::Figure;
    return figures::shownValue(Figure::ExposureLevel, f.lex8hDb) +
           figures::shownValue(Figure::Uncertainty, *f.expandedDb);
}

bool Figures::meetsStandard() const {
    return std::none_of(findings.begin(), findings.end(), [](const Finding &f) { return breaksStandard(f.kind); });
}

Figures taskBasedFigures(const std::vector<TaskInput> &tasks, InstrumentClass instrument, std::optional<double> teS) {
    Figures f;
    f.strategy = Strategy::Task;
    f.u2Db = instrumentUncertaintyDb(instrument);
    double energy = 0, durations = 0;
    for (const TaskInput &t : tasks) {
        TaskFigures m;
        m.samples = t.levelsDb.size();
        m.levelDb = energyMeanDb(t.levelsDb);
        m.lex8hDb = m.levelDb + 10.0 * std::log10(t.durationS / kEightHoursS);
        if (m.samples) energy += std::pow(10.0, 0.1 * m.lex8hDb);
        durations += t.durationS;
        f.tasks.push_back(m);
    }
    f.lex8hDb = 10.0 * std::log10(energy);
    f.teS = teS.value_or(durations);
    if (teS && std::abs(*teS - durations) >= 0.5)
        f.findings.push_back(Finding{.kind = FindingKind::TaskDurationsNotTe, .value = durations, .limit = *teS});

    double variance = 0;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const TaskInput &t = tasks[i];
        TaskFigures &m = f.tasks[i];
        const int task = int(i);
        if (m.samples < kTaskSamplesMin)
            f.findings.push_back(Finding{.kind = FindingKind::TaskFewSamples,
                                         .task = task,
                                         .value = double(m.samples),
                                         .limit = double(kTaskSamplesMin)});
        if (m.samples == 0) continue;
        const auto [low, high] = std::minmax_element(t.levelsDb.begin(), t.levelsDb.end());
        m.spreadDb = *high - *low;
        if (stated(figures::Figure::ExposureLevel, m.spreadDb) >=
            stated(figures::Figure::ExposureLevel, kSpreadLimitDb))
            f.findings.push_back(
                Finding{.kind = FindingKind::TaskSpread, .task = task, .value = m.spreadDb, .limit = kSpreadLimitDb});
        // One sample gives no spread to estimate u1a from (the standard's own
        // task-based example takes such a minor task's as nothing).
        if (m.samples == 1)
            f.findings.push_back(Finding{.kind = FindingKind::TaskOneSample, .task = task});
        else
            m.u1aDb = std::sqrt(squaredDeviations(t.levelsDb) / double(m.samples * (m.samples - 1)));
        const double tmHours = t.durationS / kSecondsPerHour;
        m.c1a = t.durationS / kEightHoursS * std::pow(10.0, 0.1 * (m.levelDb - f.lex8hDb));
        m.c1bPerHour = kDurationSensitivityFactor * m.c1a / tmHours;
        m.u1bHours = t.durationUncertaintyS / kSecondsPerHour;
        m.varianceDb2 = m.c1a * m.c1a * (m.u1aDb * m.u1aDb + f.u2Db * f.u2Db + f.u3Db * f.u3Db) +
                        m.c1bPerHour * m.u1bHours * m.c1bPerHour * m.u1bHours;
        variance += m.varianceDb2;
    }
    setUncertainty(f, variance);
    return f;
}

Figures jobBasedFigures(const std::vector<double> &levelsDb, const std::vector<double> &durationsS, double teS,
                        InstrumentClass instrument, int groupSize) {
    Figures f = sampledFigures(Strategy::Job, levelsDb, teS, instrument);
    if (levelsDb.size() < kJobSamplesMin)
        f.findings.push_back(Finding{.kind = FindingKind::JobFewSamples,
                                     .value = double(levelsDb.size()),
                                     .limit = double(kJobSamplesMin)});
    if (groupSize <= 0) {
        f.findings.push_back(Finding{.kind = FindingKind::JobGroupSizeUnknown});
        return f;
    }
    double cumulative = 0;
    for (double d : durationsS) cumulative += d;
    const double least = minimumCumulativeDurationS(groupSize);
    if (cumulative < least)
        f.findings.push_back(Finding{
            .kind = FindingKind::JobDurationShort, .value = cumulative, .limit = least, .other = double(groupSize)});
    return f;
}

Figures fullDayFigures(const std::vector<double> &levelsDb, double teS, InstrumentClass instrument) {
    Figures f = sampledFigures(Strategy::FullDay, levelsDb, teS, instrument);
    if (levelsDb.size() < kFullDaysMin)
        f.findings.push_back(
            Finding{.kind = FindingKind::FullDaysFew, .value = double(levelsDb.size()), .limit = double(kFullDaysMin)});
    return f;
}

}  // namespace vt::survey

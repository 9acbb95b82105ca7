// Check, drift and verdict rules.
#include "records/check_rules.h"

#include <cmath>
#include <cstdlib>
#include <map>

#include "text/figures.h"
#include "protocol/DeviceSettings.h"

namespace vt::records {

namespace {

using figures::Figure;

// A deviation in hundredths as its text shows it; nothing for one that is not finite.
std::optional<int64_t> hundredths(double db) { return figures::unitsOf(Figure::CheckLevel, db); }

int64_t floorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

bool checkLrefAllowed(double lrefDb) { return lrefDb >= kCheckLrefMinimumDb && lrefDb <= kCheckLrefMaximumDb; }

bool checkPassed(double deviationDb) {
    const std::optional<int64_t> h = hundredths(deviationDb);
    return h && std::llabs(*h) <= kCheckToleranceHundredths;
}

bool driftBetween(double previousDeviationDb, double deviationDb) {
    const std::optional<int64_t> a = hundredths(previousDeviationDb), b = hundredths(deviationDb);
    return a && b && std::llabs(*b - *a) > kCheckToleranceHundredths;
}

double driftDb(double previousDeviationDb, double deviationDb) {
    const std::optional<int64_t> a = hundredths(previousDeviationDb), b = hundredths(deviationDb);
    return a && b ? double(*b - *a) / 100.0 : deviationDb - previousDeviationDb;
}

bool isAdjustment(const CalibrationEvent &e) { return e.kind == EventKind::Calibration && e.accepted; }

std::optional<double> referenceDeviation(const CalibrationEvent &e) {
    if (isAdjustment(e)) return 0.0;
    if (e.kind == EventKind::Check && e.deviationDb && std::isfinite(*e.deviationDb)) return e.deviationDb;
    return std::nullopt;
}

std::vector<std::optional<double>> checkDrifts(const std::vector<CalibrationEvent> &oldestFirst) {
    std::vector<std::optional<double>> drifts(oldestFirst.size());
    // serial -> the deviation of its last check since its last adjustment
    std::map<std::string, std::optional<double>> previous;
    for (std::size_t i = 0; i < oldestFirst.size(); ++i) {
        const CalibrationEvent &e = oldestFirst[i];
        if (isAdjustment(e)) {
            previous[e.serial].reset();
            continue;
        }
        if (e.kind != EventKind::Check || !referenceDeviation(e)) continue;
        if (const std::optional<double> p = previous[e.serial]) drifts[i] = driftDb(*p, *e.deviationDb);
        previous[e.serial] = e.deviationDb;
    }
    return drifts;
}

std::optional<CalibrationEvent> lastReference(const std::vector<CalibrationEvent> &oldestFirst,
                                              const std::string &serial) {
    for (auto e = oldestFirst.rbegin(); e != oldestFirst.rend(); ++e)
        if (e->serial == serial && referenceDeviation(*e)) return *e;
    return std::nullopt;
}

int64_t localDay(int64_t utcMs, int32_t offsetSeconds) {
    return floorDiv(floorDiv(utcMs, 1000) + offsetSeconds, 86400);
}

PeriodChecks periodChecks(const std::vector<CalibrationEvent> &oldestFirst, const std::string &serial,
                          const MeasuredPeriod &period) {
    PeriodChecks c;
    const int64_t day = localDay(period.startMs, period.startOffsetSeconds);
    std::optional<CalibrationEvent> lastBefore;
    bool afterDecided = false;
    for (const CalibrationEvent &e : oldestFirst) {
        if (e.serial != serial) continue;
        const int64_t at = e.at.utcMs;
        if (at < period.startMs + kStampSlackMs) {
            if (referenceDeviation(e)) lastBefore = e;
        } else if (at < period.endMs) {
            c.during.push_back(e);
        } else if (!afterDecided && referenceDeviation(e)) {
            afterDecided = true;
            if (isAdjustment(e))
                c.adjustedAfter = e;
            else
                c.after = e;
        }
    }
    if (lastBefore) {
        if (localDay(lastBefore->at.utcMs, lastBefore->at.offsetSeconds) == day)
            c.before = lastBefore;
        else
            c.earlier = lastBefore;
    }
    return c;
}

bool CheckVerdict::differenceWithin() const {
    return differenceHundredths && std::llabs(*differenceHundredths) <= kCheckToleranceHundredths;
}

bool CheckVerdict::discard() const {
    return (hasBefore && !beforePassed) || (hasAfter && !afterPassed) || (differenceHundredths && !differenceWithin());
}

CheckVerdict judgeChecks(std::optional<double> before, std::optional<double> after) {
    CheckVerdict v;
    const std::optional<int64_t> b = before ? hundredths(*before) : std::nullopt;
    const std::optional<int64_t> a = after ? hundredths(*after) : std::nullopt;
    v.hasBefore = b.has_value();
    v.hasAfter = a.has_value();
    v.beforePassed = before && checkPassed(*before);
    v.afterPassed = after && checkPassed(*after);
    if (a && b) v.differenceHundredths = *a - *b;
    return v;
}

CheckVerdict judgeChecks(const PeriodChecks &checks) {
    return judgeChecks(checks.before ? referenceDeviation(*checks.before) : std::nullopt,
                       checks.after ? referenceDeviation(*checks.after) : std::nullopt);
}

double gainValue(uint32_t fixed) { return gainFactor(fixed); }

std::optional<double> correctionDb(uint32_t before, uint32_t after) {
    if (before == 0 || after == 0) return std::nullopt;
    return 20.0 * std::log10(double(after) / double(before));
}

}  // namespace vt::records

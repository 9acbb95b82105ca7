// Check and drift rules.
#include "records/check_rules.h"

#include <cmath>
#include <map>
#include <string>

namespace vt::records {

namespace {
// Levels are read to hundredths; the limits are meant inclusive of 0.5 dB
// itself, whatever binary rounding did to the difference.
constexpr double kSlackDb = 1e-9;
}  // namespace

bool checkLrefAllowed(double lrefDb) { return lrefDb >= kCheckLrefMinimumDb && lrefDb <= kCheckLrefMaximumDb; }

bool checkPassed(double deviationDb) { return std::fabs(deviationDb) <= kCheckToleranceDb + kSlackDb; }

bool driftBetween(double previousDeviationDb, double deviationDb) {
    return std::fabs(deviationDb - previousDeviationDb) > kDriftLimitDb + kSlackDb;
}

std::vector<std::optional<double>> checkDrifts(const std::vector<CalibrationEvent> &oldestFirst) {
    std::vector<std::optional<double>> drifts(oldestFirst.size());
    std::map<std::string, double> previous;  // serial -> deviation of its last check
    for (std::size_t i = 0; i < oldestFirst.size(); ++i) {
        const CalibrationEvent &e = oldestFirst[i];
        if (e.kind != EventKind::Check || !e.deviationDb) continue;
        if (auto it = previous.find(e.serial); it != previous.end()) drifts[i] = *e.deviationDb - it->second;
        previous[e.serial] = *e.deviationDb;
    }
    return drifts;
}

double gainValue(uint32_t fixed) { return double(fixed) / 1073741824.0; }

std::optional<double> correctionDb(uint32_t before, uint32_t after) {
    if (before == 0 || after == 0) return std::nullopt;
    return 20.0 * std::log10(double(after) / double(before));
}

}  // namespace vt::records

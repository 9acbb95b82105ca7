// Per-second records and the device's seconds count.
#include "exposure/level_record.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "status/status_rules.h"

namespace vt {

char weightingLetterOf(uint8_t w) {
    static constexpr char kLetters[] = {'A', 'C', 'Z'};
    return w < kWeightings ? kLetters[w] : 'A';
}

const char *timeConstantNameOf(uint8_t tc) {
    static constexpr const char *kNames[] = {"Fast", "Slow", "Impuls"};
    return tc < 3 ? kNames[tc] : kNames[0];
}

char peakWeightingOf(uint8_t w) { return w == kWeightingZ ? 'Z' : 'C'; }

const char *secondKindName(SecondKind kind) { return kind == SecondKind::Calibration ? "calibration" : "exposure"; }

bool isExposureSecond(const SecondRecord &s) { return s.measured && s.kind == SecondKind::Exposure; }

bool isAWeightedExposureTime(const SecondRecord &s) {
    return s.kind == SecondKind::Exposure && s.weighting == kWeightingA;
}

bool isAWeightedExposureSecond(const SecondRecord &s) { return s.measured && isAWeightedExposureTime(s); }

SerialText serialTextOf(const std::string &serial) {
    SerialText t{};
    std::memcpy(t.data(), serial.data(), std::min(serial.size(), t.size() - 1));
    return t;
}

std::string serialString(const SerialText &serial) {
    return std::string(serial.data(), strnlen(serial.data(), serial.size()));
}

SecondRecord measuredSecondOf(const DeviceStatus &s, float offset, int64_t timeMs) {
    SecondRecord r;
    r.timeMs = timeMs;
    r.deviceSeconds = s.seconds();
    r.leq = levelDb(s.leq1s(), LevelKind::MeanSquare, offset);
    r.min = levelDb(s.splmn1s(), LevelKind::Minimum, offset);
    r.max = levelDb(s.splmx1s(), LevelKind::Maximum, offset);
    r.peak = levelDb(s.peak1s(), LevelKind::Peak, offset);
    r.overload = s.ovr1s() != 0;
    r.measured = true;
    r.levelOffsetDb = offset;
    return r;
}

SecondRecord missedSecondLike(const SecondRecord &like, int64_t timeMs) {
    SecondRecord r;
    r.timeMs = timeMs;
    r.weighting = like.weighting;
    r.timeConstant = like.timeConstant;
    r.segment = like.segment;
    r.kind = like.kind;
    r.calibrationGain = like.calibrationGain;
    r.levelOffsetDb = like.levelOffsetDb;
    r.serial = like.serial;
    return r;
}

namespace {
// Equal, or both without a value.
bool same(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }
}  // namespace

bool sameConditions(const SecondRecord &a, const SecondRecord &b) {
    return a.weighting == b.weighting && a.timeConstant == b.timeConstant && a.serial == b.serial && a.kind == b.kind &&
           same(a.calibrationGain, b.calibrationGain) && same(a.levelOffsetDb, b.levelOffsetDb);
}

CounterStep SecondCounter::next(uint32_t count, int64_t nowMs) {
    CounterStep step;
    // A count of 0 is a run that has not finished its first second.
    if (count == 0) {
        if (any_ && count < last_) newRun_ = true;
        return step;
    }
    if (!any_) {
        step.fresh = true;  // what came before the first second kept is not ours to count
    } else if (newRun_ || count < last_) {
        step.fresh = step.restarted = true;
        step.missed = count - 1;
        // Whole seconds of clock time between the last kept second and the
        // new run's first (its second 1 ended count−1 seconds before this one).
        const int64_t between = (nowMs - lastMs_ + 500) / 1000 - int64_t(count);
        step.bridged = uint32_t(std::clamp<int64_t>(between, 0, INT32_MAX));
    } else if (count == last_) {
        return step;
    } else {
        step.fresh = true;
        step.missed = count - last_ - 1;
    }
    any_ = true;
    newRun_ = false;
    last_ = count;
    lastMs_ = nowMs;
    return step;
}

void SecondRecorder::newRun(bool countGap) {
    counter_.newRun();
    segmentPending_ = true;
    countGap_ = countGap;
}

std::vector<SecondRecord> SecondRecorder::take(SecondRecord r) {
    std::vector<SecondRecord> out;
    const CounterStep step = counter_.next(r.deviceSeconds, r.timeMs);
    if (!step.fresh) return out;
    if (!any_ || segmentPending_ || step.restarted || !sameConditions(r, last_)) ++segment_;
    r.segment = segment_;
    uint64_t missed = step.missed;
    if (step.restarted && countGap_) missed += step.bridged;
    out.reserve(std::size_t(missed) + 1);
    for (uint64_t k = missed; k > 0; --k) out.push_back(missedSecondLike(r, r.timeMs - int64_t(k) * 1000));
    out.push_back(r);
    last_ = r;
    any_ = true;
    segmentPending_ = false;
    countGap_ = true;
    return out;
}

}  // namespace vt

// The virtual dosimeter's behaviour: commands, settings, clock and sound.
#include "drivers/vdosim/dosimeter_model.h"

#include "status/DeviceStatus.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "protocol/DeviceSettings.h"
#include "protocol/commands.h"
#include "usblink/frames.h"

namespace vt::sim {

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::minutes;
using Secs = std::chrono::seconds;
using std::chrono::sys_days;

// ---- power-on defaults ----
constexpr double kDefaultAmbientDb = 55.0;
constexpr uint16_t kDefaultBatteryRaw = 760;  // about 90 %
constexpr uint16_t kDefaultCellTempRaw = 500;
constexpr uint8_t kDefaultFatType = 16;        // what a format gives a card of this size
constexpr uint32_t kDefaultSectors = 3862528;  // a 2 GB card: 1886 MB of 512-byte sectors
constexpr const char *kDefaultFirmware = "v1.07 2009-03-12";
constexpr std::chrono::milliseconds kDefaultFormatDuration{2000};
constexpr uint16_t kDefaultReserved12 = 5;
constexpr uint64_t kPrngSeed = 0x5EEDD05E0040ull;

struct DefaultField {
    SettingsField field;
    uint32_t value;
};
constexpr DefaultField kDefaultRecord[] = {
    {SettingsField::Weighting, 0},
    {SettingsField::TimeConstant, 0},
    {SettingsField::HistoryInterval, 1},
    {SettingsField::DurationDays, 0},
    {SettingsField::DurationHours, 8},
    {SettingsField::DurationMinutes, 0},
    {SettingsField::DurationSeconds, 0},
    {SettingsField::StartHour, 7},
    {SettingsField::StartMinute, 0},
    {SettingsField::StartSecond, 0},
    {SettingsField::StartMode, 0},
    {SettingsField::AlwaysOne, 1},
    {SettingsField::Reserved12, kDefaultReserved12},
    {SettingsField::LoggerStartTrigger, 0},
    {SettingsField::LoggerStopTrigger, 0},
    {SettingsField::LoggerStartLevel, 80},
    {SettingsField::LoggerStopLevel, 70},
    {SettingsField::LogMinLevel, 30},
    {SettingsField::LoggerTriggerSource, 0},
    {SettingsField::MeasStartTrigger, 0},
    {SettingsField::MeasStopTrigger, 0},
    {SettingsField::MeasStartLevel, 85},
    {SettingsField::MeasStopLevel, 75},
    {SettingsField::MeasTriggerSource, 0},
    {SettingsField::ClockYear, 2009},
    {SettingsField::ClockMonth, 6},
    {SettingsField::ClockDay, 1},
    {SettingsField::ClockHour, 8},
    {SettingsField::ClockMinute, 0},
    {SettingsField::ClockSecond, 0},
    {SettingsField::CalibrationGain, kUnityCalibrationGain},
};
constexpr std::size_t kDeviceOwnStart = 40;  // bytes 40..255 belong to the device

// ---- replies ----
constexpr uint8_t kAck = 1;                     // payload of replies the host does not interpret
constexpr uint32_t kFat16MaxSectors = 4194304;  // up to 2 GiB a format makes FAT16

// ---- DeviceStatus layout: the program's own record ----
using S = vt::DeviceStatus;

// ---- sound ----
constexpr int kBlocksPerSecond = 10;     // the level within a second moves in 100 ms steps
constexpr double kOverloadDb = 140.0;    // the input stage clips above this level
constexpr double kSineCrestDb = 3.0103;  // peak over rms of a sine
constexpr double kNoiseCrestDb = 10.0;   // typical for ambient noise, plus up to 3 dB
constexpr double kNoiseCrestSpreadDb = 3.0;
constexpr double kAmbientWanderDb = 5.0;  // the ambient level stays within this of its setting
constexpr double kAmbientStepDb = 1.2;
constexpr double kAmbientPull = 0.85;          // how much of the wander survives a second
constexpr uint32_t kMaxCatchUpSeconds = 3600;  // longer gaps repeat the last second's energy

// Level of each source through the A, C and Z weightings, relative to A.
constexpr double kWeightingDb[2][3] = {
    {0.0, 4.0, 6.0},  // ambient: mostly low-frequency energy
    {0.0, 0.0, 0.0},  // calibrator: 1 kHz, where the three curves meet
};

// Spread of the level within one second per time constant (Fast, Slow, Impulse),
// and how far the Impulse detector lifts the maximum.
struct TimeConstantShape {
    double spreadDb;
    double maxLiftDb;
};
constexpr TimeConstantShape kTimeConstants[3] = {{3.0, 0.0}, {1.2, 0.0}, {3.0, 2.5}};

void putF32(uint8_t *p, double v) {
    float f = static_cast<float>(v);
    uint32_t b;
    std::memcpy(&b, &f, 4);
    putLe32(p, b);
}
void putLe16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

int64_t epochOf(const DeviceSettings &s) {
    int y = int(s.get(SettingsField::ClockYear));
    unsigned mo = std::clamp(s.get(SettingsField::ClockMonth), 1u, 12u);
    // Out-of-range days and hours simply carry into the next unit.
    sys_days date = sys_days{std::chrono::year{y} / std::chrono::month{mo} / 1} +
                    days{int(s.get(SettingsField::ClockDay)) - 1};
    Secs t = date.time_since_epoch() + hours{s.get(SettingsField::ClockHour)} +
             minutes{s.get(SettingsField::ClockMinute)} + Secs{s.get(SettingsField::ClockSecond)};
    return t.count();
}

}  // namespace

DosimeterModel::DosimeterModel() { reset(); }

void DosimeterModel::reset() {
    std::lock_guard lock(m_);
    resetLocked();
}

void DosimeterModel::resetLocked() {
    rx_.clear();
    tx_.clear();
    oversizeNext_ = false;
    emptyNext_ = false;
    failFormatReply_ = false;
    holdFormat_ = false;
    replySequence_ = 0;

    stepMode_ = false;
    lastSync_ = Clock::now();

    state_ = vt::Finished;
    live_ = false;
    seconds_ = 0;
    last_ = {};
    energyTotal_ = minTotal_ = maxTotal_ = peakTotal_ = 0;
    overloadTotal_ = false;
    auxTotal_ = 0;

    source_ = SoundSource::Ambient;
    sourceDb_ = kDefaultAmbientDb;
    ambientDrift_ = 0;
    sensitivityErrorDb_ = 0;
    prng_ = kPrngSeed;

    battery_ = kDefaultBatteryRaw;
    charger_ = 0;
    cellTemp_ = kDefaultCellTempRaw;

    DeviceSettings s;
    for (const DefaultField &f : kDefaultRecord) s.set(f.field, f.value);
    s.setLevelOffset(0.0f);
    // The device's own bytes: a fixed pattern without zeros, so that a host that
    // loses or zeroes them shows up.
    for (std::size_t i = kDeviceOwnStart; i < kRecordSize; ++i) s.bytes[i] = uint8_t((i * 37 + 11) % 255 + 1);
    settings_ = s.bytes;
    clockEpochSeconds_ = epochOf(s);
    lastWritten_.reset();

    fatType_ = kDefaultFatType;
    sectors_ = kDefaultSectors;
    firmware_ = kDefaultFirmware;
    firmwareTerminated_ = true;
    formatDuration_ = kDefaultFormatDuration;
}

// ---- the pipes ----

void DosimeterModel::hostWrite(const uint8_t *data, std::size_t len) {
    std::lock_guard lock(m_);
    if (data && len) rx_.insert(rx_.end(), data, data + len);
    while (rx_.size() >= kCommandHeaderSize) {
        const uint32_t code = getLe32(rx_.data());
        const uint32_t n = getLe32(rx_.data() + 4);
        if (n > kPayloadArea) {
            // No command is that long: answer empty rather than wait for ever.
            rx_.erase(rx_.begin(), rx_.begin() + kCommandHeaderSize);
            queueReply(code, nullptr, 0);
            continue;
        }
        if (rx_.size() < kCommandHeaderSize + n) break;
        std::vector<uint8_t> payload(rx_.begin() + kCommandHeaderSize, rx_.begin() + kCommandHeaderSize + n);
        rx_.erase(rx_.begin(), rx_.begin() + kCommandHeaderSize + n);
        execute(code, payload);
    }
}

bool DosimeterModel::commandInProgress() const {
    std::lock_guard lock(m_);
    return !rx_.empty();
}

void DosimeterModel::discardPartialCommand() {
    std::lock_guard lock(m_);
    rx_.clear();
}

bool DosimeterModel::takeInTransfer(std::vector<uint8_t> &out) {
    std::lock_guard lock(m_);
    if (tx_.empty() || tx_.front().readyAt > Clock::now()) return false;
    out = std::move(tx_.front().frame);
    tx_.pop_front();
    return true;
}

long DosimeterModel::msUntilInTransfer() const {
    std::lock_guard lock(m_);
    if (tx_.empty()) return -1;
    auto left = tx_.front().readyAt - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return long(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void DosimeterModel::discardInTransfers() {
    std::lock_guard lock(m_);
    tx_.clear();
}

void DosimeterModel::announceOversizedNextReply() {
    std::lock_guard lock(m_);
    oversizeNext_ = true;
}

void DosimeterModel::emptyNextReply() {
    std::lock_guard lock(m_);
    emptyNext_ = true;
}

void DosimeterModel::failNextFormatReply(bool on) {
    std::lock_guard lock(m_);
    failFormatReply_ = on;
}

void DosimeterModel::holdFormat(bool on) {
    std::lock_guard lock(m_);
    holdFormat_ = on;
    if (on) return;
    for (Pending &p : tx_)
        if (p.held) {
            p.held = false;
            p.readyAt = Clock::now();
        }
}

void DosimeterModel::queueReply(uint32_t code, const uint8_t *payload, std::size_t len, Clock::duration delay) {
    if (emptyNext_) len = 0;
    emptyNext_ = false;
    Pending p;
    p.frame.resize(kResponseHeaderSize + len);
    putLe32(p.frame.data(), code);
    putLe32(p.frame.data() + 4, oversizeNext_ ? kOversizedReplyLength : uint32_t(len));
    putLe32(p.frame.data() + 8, ++replySequence_);
    if (len) std::memcpy(p.frame.data() + kResponseHeaderSize, payload, len);
    oversizeNext_ = false;
    p.readyAt = Clock::now() + delay;
    tx_.push_back(std::move(p));
}

void DosimeterModel::execute(uint32_t code, const std::vector<uint8_t> &payload) {
    syncWallClock();
    switch (code) {
    case ReadSettings: {
        Record r = settings_;
        writeClockFields(r);
        queueReply(code, r.data(), r.size());
        return;
    }
    case WriteSettings:
        // The device takes a whole record only; anything else changes nothing.
        if (payload.size() == kRecordSize) {
            std::copy(payload.begin(), payload.end(), settings_.begin());
            lastWritten_ = settings_;
            DeviceSettings s;
            s.bytes = settings_;
            clockEpochSeconds_ = epochOf(s);
            // New settings in live mode start the live run afresh (the live
            // view's "Resetuj" relies on it).
            if (live_) startRun(true);
        }
        queueReply(code, &kAck, 1);
        return;
    case ReadMemoryInfo: {
        uint8_t info[kMemoryInfoSize];
        info[0] = fatType_;
        putLe32(info + 1, sectors_);
        queueReply(code, info, sizeof info);
        return;
    }
    case FormatMemory:
        if (failFormatReply_) {
            failFormatReply_ = false;  // the device went silent: no reply, no format
            return;
        }
        // A card that holds sectors gets a fresh file system; a dead one stays dead.
        if (sectors_ != 0) fatType_ = sectors_ <= kFat16MaxSectors ? 16 : 32;
        queueReply(code, &kAck, 1, stepMode_ ? Clock::duration::zero() : Clock::duration(formatDuration_));
        if (holdFormat_) {
            tx_.back().readyAt = Clock::time_point::max();
            tx_.back().held = true;
        }
        return;
    case ReadFirmware: {
        std::vector<uint8_t> text(firmware_.begin(), firmware_.end());
        if (firmwareTerminated_) text.push_back(0);
        queueReply(code, text.data(), std::min(text.size(), kPayloadArea));
        return;
    }
    case DeviceControl:
        if (!payload.empty()) {
            switch (payload[0]) {
            case StartMeasurement:
                if (state_ != vt::Running || live_) startRun(false);
                break;
            case Stop:
                state_ = vt::Finished;
                live_ = false;
                break;
            case StartLiveMode: startRun(true); break;
            default: break;
            }
        }
        queueReply(code, &kAck, 1);
        return;
    case ReadStatus: {
        if (stepMode_) advance(1);
        auto st = statusRecord();
        queueReply(code, st.data(), st.size());
        return;
    }
    default: queueReply(code, nullptr, 0); return;
    }
}

// ---- time ----

void DosimeterModel::setStepMode(bool on) {
    std::lock_guard lock(m_);
    if (!on && stepMode_) lastSync_ = Clock::now();  // wall time starts counting from here
    stepMode_ = on;
}

bool DosimeterModel::stepMode() const {
    std::lock_guard lock(m_);
    return stepMode_;
}

void DosimeterModel::syncWallClock() {
    if (stepMode_) return;
    const auto now = Clock::now();
    const auto whole = std::chrono::floor<Secs>(now - lastSync_);
    if (whole.count() <= 0) return;
    lastSync_ += whole;
    advance(uint64_t(whole.count()));
}

void DosimeterModel::advance(uint64_t n) {
    clockEpochSeconds_ += int64_t(n);
    const bool measuring = live_ || state_ == vt::Running;
    if (!measuring) return;
    DeviceSettings s;
    s.bytes = settings_;
    const uint64_t duration = uint64_t(s.get(SettingsField::DurationDays)) * 86400 +
                              s.get(SettingsField::DurationHours) * 3600 + s.get(SettingsField::DurationMinutes) * 60 +
                              s.get(SettingsField::DurationSeconds);
    for (uint64_t i = 0; i < n; ++i) {
        if (i < kMaxCatchUpSeconds) {
            accumulate(nextSecond());
        } else {
            energyTotal_ += last_.leq;
            ++seconds_;
        }
        // A measurement ends by itself after its programmed duration; live mode does not.
        if (!live_ && duration != 0 && seconds_ >= duration) {
            state_ = vt::Finished;
            return;
        }
    }
}

void DosimeterModel::startRun(bool live) {
    live_ = live;
    state_ = live ? vt::Finished : vt::Running;
    seconds_ = 0;
    last_ = {};
    energyTotal_ = minTotal_ = maxTotal_ = peakTotal_ = 0;
    overloadTotal_ = false;
    auxTotal_ = 0;
    if (!stepMode_) lastSync_ = Clock::now();  // the first second ends one second from now
}

double DosimeterModel::uniform() {
    // splitmix64: small, fast and the same on every platform.
    uint64_t z = (prng_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return double(z >> 11) * (1.0 / 9007199254740992.0);
}

DosimeterModel::SecondValues DosimeterModel::nextSecond() {
    DeviceSettings s;
    s.bytes = settings_;
    const unsigned weighting = std::min(s.get(SettingsField::Weighting), 2u);
    const TimeConstantShape &tc = kTimeConstants[std::min(s.get(SettingsField::TimeConstant), 2u)];
    const double gain = s.calibrationGain();
    const double offset = s.levelOffset();
    const bool calibrator = source_ == SoundSource::Calibrator;

    double centre = sourceDb_ + sensitivityErrorDb_ + kWeightingDb[calibrator ? 1 : 0][weighting];
    double spread = 0, lift = 0, crestDb = kSineCrestDb;
    if (!calibrator) {
        ambientDrift_ = std::clamp(kAmbientPull * ambientDrift_ + kAmbientStepDb * (2 * uniform() - 1),
                                   -kAmbientWanderDb, kAmbientWanderDb);
        centre += ambientDrift_;
        spread = tc.spreadDb;
        lift = tc.maxLiftDb;
        crestDb = kNoiseCrestDb + kNoiseCrestSpreadDb * uniform();
    }

    SecondValues v;
    if (gain <= 0) return v;  // a zero gain silences the input
    // Mean square relative to the reference: the device's own offset is added
    // back by the host, and the gain scales the pressure.
    auto meanSquare = [&](double db) { return std::pow(10.0, (db - offset) / 10.0) * gain * gain; };
    double sum = 0, lo = std::numeric_limits<double>::max(), hi = 0;
    for (int b = 0; b < kBlocksPerSecond; ++b) {
        const double db = centre + spread * (2 * uniform() - 1);
        const double ms = meanSquare(db);
        sum += ms;
        lo = std::min(lo, ms);
        hi = std::max(hi, ms);
    }
    v.leq = sum / kBlocksPerSecond;
    v.min = lo;
    v.max = hi * std::pow(10.0, lift / 10.0);
    v.peak = std::sqrt(hi) * std::pow(10.0, crestDb / 20.0);
    v.overload = 10.0 * std::log10(v.max) + offset > kOverloadDb;
    return v;
}

void DosimeterModel::accumulate(const SecondValues &v) {
    const bool first = seconds_ == 0;
    last_ = v;
    ++seconds_;
    energyTotal_ += v.leq;
    minTotal_ = first ? v.min : std::min(minTotal_, v.min);
    maxTotal_ = std::max(maxTotal_, v.max);
    peakTotal_ = std::max(peakTotal_, v.peak);
    overloadTotal_ = overloadTotal_ || v.overload;
    if (v.leq > 0) {
        DeviceSettings s;
        s.bytes = settings_;
        const double db = 10.0 * std::log10(v.leq) + s.levelOffset();
        auxTotal_ += uint32_t(std::lround(std::max(db, 0.0)));
    }
}

std::array<uint8_t, kStatusSize> DosimeterModel::statusRecord() const {
    auto peak = [](double a) {
        return uint32_t(std::min(std::round(a), double(std::numeric_limits<uint32_t>::max())));
    };
    std::array<uint8_t, kStatusSize> st{};
    putF32(&st[S::kLeq1s], last_.leq);
    putF32(&st[S::kSplmn1s], last_.min);
    putF32(&st[S::kSplmx1s], last_.max);
    putLe32(&st[S::kPeak1s], peak(last_.peak));
    st[S::kOvr1s] = last_.overload ? 1 : 0;
    putLe32(&st[S::kSeconds], seconds_);
    putF32(&st[S::kEnergyTotal], energyTotal_);
    putF32(&st[S::kSplmnTotal], minTotal_);
    putF32(&st[S::kSplmxTotal], maxTotal_);
    putLe32(&st[S::kPeakTotal], peak(peakTotal_));
    st[S::kOvrTotal] = overloadTotal_ ? 1 : 0;
    putLe32(&st[S::kAuxTotal], auxTotal_);
    putLe16(&st[S::kBattery], battery_);
    putLe16(&st[S::kCellTemp], cellTemp_);
    putLe16(&st[S::kCharger], charger_);
    st[S::kState] = live_ ? uint8_t(vt::Finished) : state_;
    return st;
}

void DosimeterModel::writeClockFields(Record &record) const {
    int64_t now = clockEpochSeconds_;
    if (!stepMode_) now += std::chrono::floor<Secs>(Clock::now() - lastSync_).count();
    const sys_days day{std::chrono::floor<days>(Secs{now})};
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss hms{Secs{now} - day.time_since_epoch()};
    DeviceSettings s;
    s.bytes = record;
    s.set(SettingsField::ClockYear, uint32_t(int(ymd.year())));
    s.set(SettingsField::ClockMonth, unsigned(ymd.month()));
    s.set(SettingsField::ClockDay, unsigned(ymd.day()));
    s.set(SettingsField::ClockHour, uint32_t(hms.hours().count()));
    s.set(SettingsField::ClockMinute, uint32_t(hms.minutes().count()));
    s.set(SettingsField::ClockSecond, uint32_t(hms.seconds().count()));
    record = s.bytes;
}

// ---- setters ----

void DosimeterModel::setState(uint8_t state) {
    std::lock_guard lock(m_);
    state_ = state;
    live_ = false;
}

uint8_t DosimeterModel::state() const {
    std::lock_guard lock(m_);
    return live_ ? uint8_t(vt::Finished) : state_;
}

bool DosimeterModel::isLive() const {
    std::lock_guard lock(m_);
    return live_;
}

void DosimeterModel::setSeconds(uint32_t s) {
    std::lock_guard lock(m_);
    seconds_ = s;
}

uint32_t DosimeterModel::seconds() const {
    std::lock_guard lock(m_);
    return seconds_;
}

void DosimeterModel::setAmbient(double levelDb) {
    std::lock_guard lock(m_);
    source_ = SoundSource::Ambient;
    sourceDb_ = levelDb;
}

void DosimeterModel::setCalibrator(double levelDb) {
    std::lock_guard lock(m_);
    source_ = SoundSource::Calibrator;
    sourceDb_ = levelDb;
}

void DosimeterModel::setSensitivityError(double db) {
    std::lock_guard lock(m_);
    sensitivityErrorDb_ = db;
}

void DosimeterModel::setBatteryRaw(uint16_t raw) {
    std::lock_guard lock(m_);
    battery_ = raw;
}

void DosimeterModel::setChargerRaw(uint16_t raw) {
    std::lock_guard lock(m_);
    charger_ = raw;
}

void DosimeterModel::setCellTempRaw(uint16_t raw) {
    std::lock_guard lock(m_);
    cellTemp_ = raw;
}

void DosimeterModel::setMemoryInfo(uint8_t fatType, uint32_t sectors) {
    std::lock_guard lock(m_);
    fatType_ = fatType;
    sectors_ = sectors;
}

void DosimeterModel::setFirmware(const std::string &text, bool terminated) {
    std::lock_guard lock(m_);
    firmware_ = text;
    firmwareTerminated_ = terminated;
}

void DosimeterModel::setFormatDuration(std::chrono::milliseconds d) {
    std::lock_guard lock(m_);
    formatDuration_ = std::max(d, std::chrono::milliseconds::zero());
}

void DosimeterModel::setLevelOffset(float db) {
    std::lock_guard lock(m_);
    DeviceSettings s;
    s.bytes = settings_;
    s.setLevelOffset(db);
    settings_ = s.bytes;
}

void DosimeterModel::setSettings(const Record &record) {
    std::lock_guard lock(m_);
    syncWallClock();
    settings_ = record;
    DeviceSettings s;
    s.bytes = record;
    clockEpochSeconds_ = epochOf(s);
}

Record DosimeterModel::settings() const {
    std::lock_guard lock(m_);
    Record r = settings_;
    writeClockFields(r);
    return r;
}

std::optional<Record> DosimeterModel::lastWrittenSettings() const {
    std::lock_guard lock(m_);
    return lastWritten_;
}

DosimeterModel::Persistent DosimeterModel::persistent(int64_t nowUtc) const {
    std::lock_guard lock(m_);
    Persistent p;
    p.settings = settings_;
    int64_t clock = clockEpochSeconds_;
    if (!stepMode_) clock += std::chrono::floor<Secs>(Clock::now() - lastSync_).count();
    p.clockLeadSeconds = clock - nowUtc;
    p.state = live_ ? uint8_t(vt::Finished) : state_;
    p.seconds = seconds_;
    p.battery = battery_;
    p.charger = charger_;
    p.cellTemp = cellTemp_;
    p.fatType = fatType_;
    p.sectors = sectors_;
    p.sensitivityErrorDb = sensitivityErrorDb_;
    return p;
}

void DosimeterModel::restore(const Persistent &p, int64_t nowUtc) {
    std::lock_guard lock(m_);
    rx_.clear();
    tx_.clear();
    settings_ = p.settings;
    lastSync_ = Clock::now();
    clockEpochSeconds_ = nowUtc + p.clockLeadSeconds;
    state_ = p.state;
    live_ = false;
    seconds_ = p.seconds;
    battery_ = p.battery;
    charger_ = p.charger;
    cellTemp_ = p.cellTemp;
    fatType_ = p.fatType;
    sectors_ = p.sectors;
    sensitivityErrorDb_ = p.sensitivityErrorDb;
}

}  // namespace vt::sim

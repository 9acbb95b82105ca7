// Rules of the virtual dosimeter's model: replies, records, clock, states, sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "drivers/vdosim/dosimeter_model.h"
#include "protocol/DeviceSettings.h"
#include "protocol/commands.h"
#include "usblink/frames.h"

namespace vt::sim {
namespace {

constexpr std::size_t kLeq1s = 18, kSplmn1s = 22, kSplmx1s = 26, kPeak1s = 30, kOvr1s = 34, kSeconds = 35,
                      kEnergyTotal = 39, kOvrTotal = 55, kBattery = 60, kCellTemp = 62, kCharger = 64, kState = 66;

float f32At(const std::vector<uint8_t> &p, std::size_t off) {
    uint32_t b = getLe32(p.data() + off);
    float f;
    std::memcpy(&f, &b, 4);
    return f;
}
uint16_t u16At(const std::vector<uint8_t> &p, std::size_t off) { return uint16_t(p[off] | p[off + 1] << 8); }

// Sends one command and returns the payload of the one reply it produces.
std::vector<uint8_t> exchange(DosimeterModel &m, uint32_t code, const std::vector<uint8_t> &payload = {}) {
    uint8_t header[kCommandHeaderSize];
    putLe32(header, code);
    putLe32(header + 4, uint32_t(payload.size()));
    m.hostWrite(header, sizeof header);
    if (!payload.empty()) m.hostWrite(payload.data(), payload.size());
    std::vector<uint8_t> frame;
    std::vector<uint8_t> extra;
    EXPECT_TRUE(m.takeInTransfer(frame)) << "no reply to command " << code;
    EXPECT_FALSE(m.takeInTransfer(extra)) << "more than one reply to command " << code;
    if (frame.size() < kResponseHeaderSize) return {};
    std::vector<uint8_t> data(frame.begin() + kResponseHeaderSize, frame.end());
    EXPECT_EQ(getLe32(frame.data() + 4), data.size()) << "announced length of command " << code;
    return data;
}

std::vector<uint8_t> status(DosimeterModel &m) { return exchange(m, ReadStatus); }
void control(DosimeterModel &m, uint8_t sub) { exchange(m, DeviceControl, {sub}); }

DeviceSettings readSettings(DosimeterModel &m) {
    DeviceSettings s;
    auto p = exchange(m, ReadSettings);
    if (p.size() == kSettingsSize) std::memcpy(s.bytes.data(), p.data(), kSettingsSize);
    return s;
}
void writeSettings(DosimeterModel &m, const DeviceSettings &s) {
    exchange(m, WriteSettings, std::vector<uint8_t>(s.bytes.begin(), s.bytes.end()));
}

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { m.setStepMode(true); }
    DosimeterModel m;
};

// ---- replies ----

TEST_F(ModelTest, EveryCommandGetsOneReplyOfItsLength) {
    struct Case {
        uint32_t code;
        std::vector<uint8_t> payload;
        std::size_t replyLength;
    };
    const Case cases[] = {
        {ReadSettings, {}, 256},
        {WriteSettings, std::vector<uint8_t>(256, 1), 1},
        {ReadMemoryInfo, {}, 5},
        {FormatMemory, {}, 1},
        {ReadFirmware, {}, 17},  // "v1.07 2009-03-12" and its zero byte
        {DeviceControl, {StartMeasurement}, 1},
        {ReadStatus, {}, 67},
        {99, {}, 0},
        {DeviceControl, {}, 1},
    };
    for (const Case &c : cases) {
        m.reset();
        m.setStepMode(true);
        EXPECT_EQ(exchange(m, c.code, c.payload).size(), c.replyLength) << "command " << c.code;
    }
}

TEST_F(ModelTest, CommandAssemblesFromAnySplitOfTheBytes) {
    // Header and payload in one write, or one byte per write: same single reply.
    std::vector<uint8_t> cmd(kCommandHeaderSize + 1);
    putLe32(cmd.data(), DeviceControl);
    putLe32(cmd.data() + 4, 1);
    cmd[8] = StartMeasurement;
    for (std::size_t chunk : {cmd.size(), std::size_t(1), std::size_t(3)}) {
        m.reset();
        std::vector<uint8_t> frame;
        for (std::size_t i = 0; i < cmd.size(); i += chunk) {
            EXPECT_FALSE(m.takeInTransfer(frame)) << "reply before the command was complete, chunk " << chunk;
            m.hostWrite(cmd.data() + i, std::min(chunk, cmd.size() - i));
        }
        EXPECT_FALSE(m.commandInProgress());
        EXPECT_TRUE(m.takeInTransfer(frame));
        EXPECT_FALSE(m.takeInTransfer(frame));
        EXPECT_EQ(m.state(), vt::Running) << "chunk " << chunk;
    }
}

TEST_F(ModelTest, DiscardedPartialCommandLeavesTheNextOneIntact) {
    uint8_t half[4] = {ReadStatus, 0, 0, 0};
    m.hostWrite(half, sizeof half);
    EXPECT_TRUE(m.commandInProgress());
    m.discardPartialCommand();
    EXPECT_EQ(exchange(m, ReadMemoryInfo).size(), kMemoryInfoSize);
}

TEST_F(ModelTest, MemoryInfoAndFirmwareCarryWhatWasSet) {
    auto info = exchange(m, ReadMemoryInfo);
    ASSERT_EQ(info.size(), 5u);
    EXPECT_EQ(info[0], 16);
    EXPECT_EQ(getLe32(info.data() + 1), 3862528u);

    m.setMemoryInfo(0, 0);
    info = exchange(m, ReadMemoryInfo);
    EXPECT_EQ(info, std::vector<uint8_t>(5, 0));

    struct Case {
        const char *text;
        bool terminated;
        std::string wire;
    };
    const Case cases[] = {
        {"v1.07 2009-03-12", true, std::string("v1.07 2009-03-12") + '\0'},
        {"v2.00", false, "v2.00"},
        {"", true, std::string(1, '\0')},
    };
    for (const Case &c : cases) {
        m.setFirmware(c.text, c.terminated);
        auto fw = exchange(m, ReadFirmware);
        EXPECT_EQ(std::string(fw.begin(), fw.end()), c.wire);
    }
}

TEST_F(ModelTest, OversizedAnnouncementAffectsOnlyTheNextReply) {
    m.announceOversizedNextReply();
    uint8_t header[kCommandHeaderSize] = {ReadMemoryInfo};
    m.hostWrite(header, sizeof header);
    std::vector<uint8_t> frame;
    ASSERT_TRUE(m.takeInTransfer(frame));
    EXPECT_EQ(getLe32(frame.data() + 4), kOversizedReplyLength);
    EXPECT_EQ(exchange(m, ReadMemoryInfo).size(), 5u);
}

// ---- settings record and clock ----

TEST_F(ModelTest, DefaultRecordHoldsPlausibleDeviceValues) {
    const DeviceSettings s = readSettings(m);
    struct Case {
        SettingsField f;
        uint32_t v;
    };
    const Case cases[] = {
        {SettingsField::Weighting, 0},      {SettingsField::HistoryInterval, 1},
        {SettingsField::DurationHours, 8},  {SettingsField::StartHour, 7},
        {SettingsField::AlwaysOne, 1},      {SettingsField::LoggerStartLevel, 80},
        {SettingsField::MeasStopLevel, 75}, {SettingsField::CalibrationGain, kUnityCalibrationGain},
    };
    for (const Case &c : cases) EXPECT_EQ(s.get(c.f), c.v) << kSettingsFields[int(c.f)].name;
    EXPECT_EQ(s.levelOffset(), 0.0f);
    for (std::size_t i = 40; i < kSettingsSize; ++i) EXPECT_NE(s.bytes[i], 0) << "byte " << i;
}

TEST_F(ModelTest, WrittenRecordReadsBackWholeIncludingDeviceBytes) {
    DeviceSettings w = readSettings(m);
    w.set(SettingsField::Weighting, 2);
    w.set(SettingsField::MeasStartLevel, 101);
    w.setLevelOffset(-1.25f);
    for (std::size_t i = 40; i < kSettingsSize; ++i) w.bytes[i] = uint8_t(255 - i);
    writeSettings(m, w);
    EXPECT_EQ(readSettings(m), w);
    ASSERT_TRUE(m.lastWrittenSettings().has_value());
    EXPECT_EQ(*m.lastWrittenSettings(), w.bytes);
}

TEST_F(ModelTest, ClockRunsOnFromTheWrittenFields) {
    struct Clock {
        uint32_t y, mo, d, h, mi, s;
    };
    struct Case {
        Clock written;
        int statusReads;
        Clock expected;
    };
    const Case cases[] = {
        {{2024, 12, 31, 23, 59, 58}, 3, {2025, 1, 1, 0, 0, 1}},
        {{2024, 2, 28, 23, 59, 59}, 1, {2024, 2, 29, 0, 0, 0}},
        {{2023, 2, 28, 23, 59, 59}, 1, {2023, 3, 1, 0, 0, 0}},
        {{2010, 6, 15, 12, 0, 0}, 0, {2010, 6, 15, 12, 0, 0}},
        {{2010, 6, 15, 12, 0, 0}, 3661, {2010, 6, 15, 13, 1, 1}},
    };
    const SettingsField fields[] = {SettingsField::ClockYear, SettingsField::ClockMonth,  SettingsField::ClockDay,
                                    SettingsField::ClockHour, SettingsField::ClockMinute, SettingsField::ClockSecond};
    for (const Case &c : cases) {
        DeviceSettings w = readSettings(m);
        const uint32_t in[] = {c.written.y, c.written.mo, c.written.d, c.written.h, c.written.mi, c.written.s};
        for (int i = 0; i < 6; ++i) w.set(fields[i], in[i]);
        writeSettings(m, w);
        for (int i = 0; i < c.statusReads; ++i) status(m);
        const DeviceSettings r = readSettings(m);
        const uint32_t out[] = {c.expected.y, c.expected.mo, c.expected.d, c.expected.h, c.expected.mi, c.expected.s};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(r.get(fields[i]), out[i])
                << kSettingsFields[int(fields[i])].name << " after " << c.statusReads << " s from " << c.written.y;
    }
}

// ---- states ----

TEST_F(ModelTest, ControlCodesMoveTheReportedState) {
    struct Case {
        std::vector<uint8_t> subs;
        uint8_t state;
        bool live;
        uint32_t secondsAfterThreeReads;
    };
    const Case cases[] = {
        {{StartMeasurement}, vt::Running, false, 3},
        {{StartMeasurement, Stop}, vt::Finished, false, 0},
        {{StartLiveMode}, vt::Finished, true, 3},
        {{StartLiveMode, Stop}, vt::Finished, false, 0},
        {{StartLiveMode, StartMeasurement}, vt::Running, false, 3},
        {{}, vt::Finished, false, 0},
    };
    for (const Case &c : cases) {
        m.reset();
        m.setStepMode(true);
        for (uint8_t sub : c.subs) control(m, sub);
        const std::string name = ::testing::PrintToString(c.subs);
        SCOPED_TRACE(name);
        EXPECT_EQ(m.isLive(), c.live);
        std::vector<uint8_t> st;
        for (uint32_t i = 1; i <= 3; ++i) {
            st = status(m);
            ASSERT_EQ(st.size(), kStatusSize);
            EXPECT_EQ(st[kState], c.state);
            if (c.secondsAfterThreeReads) {
                EXPECT_EQ(getLe32(&st[kSeconds]), i) << "Seconds counts one per read";
            }
        }
        EXPECT_EQ(getLe32(&st[kSeconds]), c.secondsAfterThreeReads);
    }
}

TEST_F(ModelTest, MeasurementEndsAfterItsProgrammedDuration) {
    DeviceSettings w = readSettings(m);
    w.set(SettingsField::DurationHours, 0);
    w.set(SettingsField::DurationMinutes, 0);
    w.set(SettingsField::DurationSeconds, 3);
    writeSettings(m, w);
    control(m, StartMeasurement);
    EXPECT_EQ(status(m)[kState], vt::Running);
    EXPECT_EQ(status(m)[kState], vt::Running);
    EXPECT_EQ(status(m)[kState], vt::Finished);
}

TEST_F(ModelTest, DirectSettersShowInTheStatus) {
    m.setState(7);
    m.setSeconds(90061);
    m.setBatteryRaw(625);
    m.setChargerRaw(1);
    m.setCellTempRaw(312);
    auto st = status(m);  // idle: Seconds stands still
    EXPECT_EQ(st[kState], 7);
    EXPECT_EQ(getLe32(&st[kSeconds]), 90061u);
    EXPECT_EQ(u16At(st, kBattery), 625);
    EXPECT_EQ(u16At(st, kCharger), 1);
    EXPECT_EQ(u16At(st, kCellTemp), 312);
}

TEST_F(ModelTest, StepModeFormatAnswersAtOnceRealTimeFormatTakesItsDuration) {
    m.setMemoryInfo(0, 1000000);  // a card without a file system
    exchange(m, FormatMemory);
    EXPECT_NE(exchange(m, ReadMemoryInfo)[0], 0) << "format leaves a file system";

    m.setStepMode(false);
    m.setFormatDuration(std::chrono::milliseconds(60000));
    uint8_t header[kCommandHeaderSize] = {FormatMemory};
    m.hostWrite(header, sizeof header);
    std::vector<uint8_t> frame;
    EXPECT_GT(m.msUntilInTransfer(), 50000);
    EXPECT_FALSE(m.takeInTransfer(frame));
    m.discardInTransfers();
    EXPECT_EQ(m.msUntilInTransfer(), -1);
}

TEST_F(ModelTest, FormatReplyHeldUntilReleasedOrNeverSent) {
    uint8_t header[kCommandHeaderSize] = {FormatMemory};
    std::vector<uint8_t> frame;

    m.setMemoryInfo(0, 1000000);
    m.holdFormat(true);
    m.hostWrite(header, sizeof header);
    EXPECT_FALSE(m.takeInTransfer(frame)) << "held";
    EXPECT_GT(m.msUntilInTransfer(), 0);
    m.holdFormat(false);
    EXPECT_EQ(m.msUntilInTransfer(), 0);
    EXPECT_TRUE(m.takeInTransfer(frame));
    EXPECT_EQ(exchange(m, ReadMemoryInfo)[0], 16) << "the held format still formats";

    // A failed reply: no answer at all, and the card keeps its state; one-shot.
    m.setMemoryInfo(0, 1000000);
    m.failNextFormatReply(true);
    m.hostWrite(header, sizeof header);
    EXPECT_EQ(m.msUntilInTransfer(), -1);
    EXPECT_EQ(exchange(m, ReadMemoryInfo)[0], 0);
    exchange(m, FormatMemory);
    EXPECT_EQ(exchange(m, ReadMemoryInfo)[0], 16);
}

// ---- sound ----

double db(float meanSquare) { return 10.0 * std::log10(double(meanSquare)); }

TEST_F(ModelTest, CalibratorLevelComesOutScaledByGainAndLessOffset) {
    struct Case {
        double level;
        uint32_t gain;
        float offset;
        uint32_t weighting, timeConstant;
    };
    const Case cases[] = {
        {94.0, kUnityCalibrationGain, 0.0f, 0, 0},      {114.0, kUnityCalibrationGain, 0.0f, 1, 1},
        {94.0, kUnityCalibrationGain * 2u, 0.0f, 0, 0},  // +6.02 dB
        {94.0, kUnityCalibrationGain / 2u, 0.0f, 2, 2},  // -6.02 dB
        {94.0, kUnityCalibrationGain, 1.5f, 0, 0},
    };
    for (const Case &c : cases) {
        m.reset();
        m.setStepMode(true);
        m.setCalibrator(c.level);
        DeviceSettings w = readSettings(m);
        w.set(SettingsField::CalibrationGain, c.gain);
        w.set(SettingsField::Weighting, c.weighting);
        w.set(SettingsField::TimeConstant, c.timeConstant);
        w.setLevelOffset(c.offset);
        writeSettings(m, w);
        control(m, StartLiveMode);
        const double expected = c.level + 20.0 * std::log10(double(c.gain) / kUnityCalibrationGain) - c.offset;
        double energy = 0;
        for (int i = 0; i < 5; ++i) {
            auto st = status(m);
            const float leq = f32At(st, kLeq1s);
            energy += leq;
            EXPECT_NEAR(db(leq), expected, 0.5) << "level " << c.level << " gain " << c.gain;
            EXPECT_LE(f32At(st, kSplmn1s), leq);
            EXPECT_GE(f32At(st, kSplmx1s), leq);
            EXPECT_NEAR(20.0 * std::log10(double(getLe32(&st[kPeak1s]))), expected + 3.0, 0.5) << "sine peak";
            EXPECT_EQ(st[kOvr1s], 0);
            EXPECT_NEAR(f32At(st, kEnergyTotal), energy, energy * 1e-5);
        }
    }
}

TEST_F(ModelTest, SensitivityErrorRaisesTheLevelUntilTheGainTakesItOut) {
    m.setStepMode(true);
    m.setCalibrator(94.0);
    m.setSensitivityError(1.3);
    control(m, StartLiveMode);
    EXPECT_NEAR(db(f32At(status(m), kLeq1s)), 95.3, 1e-4);
    DeviceSettings w = readSettings(m);
    w.set(SettingsField::CalibrationGain, uint32_t(kUnityCalibrationGain * std::pow(10.0, -1.3 / 20.0)));
    writeSettings(m, w);
    EXPECT_NEAR(db(f32At(status(m), kLeq1s)), 94.0, 1e-4);
}

TEST_F(ModelTest, NewSettingsInLiveModeRestartTheLiveRun) {
    m.setStepMode(true);
    control(m, StartLiveMode);
    for (int i = 0; i < 3; ++i) status(m);
    writeSettings(m, readSettings(m));
    const auto st = status(m);
    EXPECT_EQ(getLe32(&st[kSeconds]), 1u);
    EXPECT_FLOAT_EQ(f32At(st, kEnergyTotal), f32At(st, kLeq1s));
    EXPECT_TRUE(m.isLive());
}

TEST_F(ModelTest, OverloadAboveTheInputRange) {
    for (double level : {120.0, 145.0}) {
        m.reset();
        m.setStepMode(true);
        m.setCalibrator(level);
        control(m, StartMeasurement);
        auto st = status(m);
        EXPECT_EQ(st[kOvr1s] != 0, level > 140) << level;
        EXPECT_EQ(st[kOvrTotal] != 0, level > 140) << level;
    }
}

TEST_F(ModelTest, AmbientNoiseFluctuatesAroundItsLevelAndRepeatsAfterReset) {
    auto run = [this](uint32_t weighting) {
        m.reset();
        m.setStepMode(true);
        m.setAmbient(60.0);
        DeviceSettings w = readSettings(m);
        w.set(SettingsField::Weighting, weighting);
        writeSettings(m, w);
        control(m, StartMeasurement);
        std::vector<float> levels;
        for (int i = 0; i < 60; ++i) {
            auto st = status(m);
            levels.push_back(f32At(st, kLeq1s));
            EXPECT_LE(f32At(st, kSplmn1s), levels.back());
            EXPECT_GE(f32At(st, kSplmx1s), levels.back());
        }
        return levels;
    };
    const auto a = run(0);
    double lo = 200, hi = 0, sum = 0;
    for (float x : a) {
        lo = std::min(lo, db(x));
        hi = std::max(hi, db(x));
        sum += db(x);
    }
    EXPECT_NEAR(sum / a.size(), 60.0, 3.0);
    EXPECT_GT(hi - lo, 0.5) << "ambient noise does not fluctuate";
    EXPECT_LT(hi - lo, 16.0);
    EXPECT_EQ(run(0), a) << "same seed, same levels";
    double sumC = 0;
    for (float x : run(1)) sumC += db(x);
    EXPECT_GT(sumC / a.size(), sum / a.size()) << "C weighting lets more ambient noise through than A";
}

}  // namespace
}  // namespace vt::sim

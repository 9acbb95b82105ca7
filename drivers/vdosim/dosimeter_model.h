// The virtual dosimeter itself: command interpreter, settings, clock and sound
// model behind the two bulk pipes, free of any driver interface so that every
// driver library of ours can put it behind its own entry points.
//
// Thread-safe: every member takes one internal mutex and none of them blocks.
#pragma once

#include "status/DeviceStatus.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vt::sim {

inline constexpr std::size_t kRecordSize = 256;
inline constexpr std::size_t kStatusSize = 67;
inline constexpr std::size_t kMemoryInfoSize = 5;
inline constexpr uint32_t kOversizedReplyLength = 600;  // more than a reply frame holds

// DeviceState codes the model reports.

enum class SoundSource : uint8_t { Ambient, Calibrator };

using Record = std::array<uint8_t, kRecordSize>;

class DosimeterModel {
public:
    using Clock = std::chrono::steady_clock;

    DosimeterModel();

    // Power-on defaults: settings, texts, sources, state Finished, real time.
    void reset();

    // ---- the pipes ----

    // Bytes the host wrote to bulk OUT pipe 0x01. They accumulate until a whole
    // command (u32 code, u32 length N, N payload bytes) has arrived; then the
    // command runs and its whole reply frame is queued as one IN transfer.
    void hostWrite(const uint8_t *data, std::size_t len);
    // True while part of a command has arrived (the next write continues it).
    bool commandInProgress() const;
    // Drops a partly received command (the host flushed the OUT pipe).
    void discardPartialCommand();

    // The next queued IN transfer (a whole reply frame); false when none is
    // pending or the first one is not ready yet (a format still running).
    bool takeInTransfer(std::vector<uint8_t> &out);
    // -1: nothing queued; 0: the next transfer is ready; otherwise the time in
    // ms until it will be (drivers wait that long, within the pipe time-out).
    long msUntilInTransfer() const;
    // Drops every queued IN transfer (the host flushed the IN pipe).
    void discardInTransfers();

    // The next reply header announces kOversizedReplyLength payload bytes.
    void announceOversizedNextReply();
    // The next reply carries no payload whatever its command (a device out of step).
    void emptyNextReply();
    // The next FormatMemory gets no reply and changes nothing (false disarms).
    void failNextFormatReply(bool on);
    // While held, FormatMemory replies stay pending; releasing makes them ready.
    void holdFormat(bool on);

    // ---- time ----

    // Step mode: every ReadStatus advances the device by exactly one second and
    // a format completes at once. Otherwise the device follows the wall clock.
    void setStepMode(bool on);
    bool stepMode() const;

    // ---- state ----

    // Sets the reported state and leaves live mode; Running (2) makes levels run.
    void setState(uint8_t state);
    // The state ReadStatus reports (live mode reports Finished).
    uint8_t state() const;
    bool isLive() const;
    void setSeconds(uint32_t seconds);
    uint32_t seconds() const;

    // ---- sound and power ----

    void setAmbient(double levelDb);     // noise fluctuating around the level (A-weighted)
    void setCalibrator(double levelDb);  // a steady 1 kHz tone
    // How far the microphone's sensitivity is off its nominal value (dB): every
    // level comes out this much higher; a calibration takes it out.
    void setSensitivityError(double db);
    void setBatteryRaw(uint16_t raw);
    void setChargerRaw(uint16_t raw);
    void setCellTempRaw(uint16_t raw);

    // ---- records and texts ----

    void setMemoryInfo(uint8_t fatType, uint32_t sectors);
    void setFirmware(const std::string &text, bool terminated);
    void setFormatDuration(std::chrono::milliseconds d);
    void setLevelOffset(float db);
    void setSettings(const Record &record);
    // The record as ReadSettings would return it now (clock fields current).
    Record settings() const;
    // The last record WriteSettings delivered since the reset.
    std::optional<Record> lastWrittenSettings() const;

    // ---- what a device keeps between processes ----

    struct Persistent {
        Record settings{};             // gain and level offset included
        int64_t clockLeadSeconds = 0;  // device clock minus this computer's UTC clock
        uint8_t state = 0;
        uint32_t seconds = 0;
        uint16_t battery = 0, charger = 0, cellTemp = 0;
        uint8_t fatType = 0;
        uint32_t sectors = 0;
        double sensitivityErrorDb = 0;
        bool operator==(const Persistent &) const = default;
    };
    // `nowUtc`: this computer's clock, seconds since 1970 (the clock runs on
    // between two processes).
    Persistent persistent(int64_t nowUtc) const;
    // Takes a kept state over; leaves live mode and drops pending replies.
    void restore(const Persistent &p, int64_t nowUtc);

private:
    struct Pending {
        std::vector<uint8_t> frame;
        Clock::time_point readyAt;
        bool held = false;  // a format reply waiting for holdFormat(false)
    };
    struct SecondValues {
        double leq = 0, min = 0, max = 0;  // mean squares
        double peak = 0;                   // amplitude
        bool overload = false;
    };

    void resetLocked();
    void execute(uint32_t code, const std::vector<uint8_t> &payload);
    void queueReply(uint32_t code, const uint8_t *payload, std::size_t len,
                    Clock::duration delay = Clock::duration::zero());
    void syncWallClock();
    void advance(uint64_t seconds);
    void startRun(bool live);
    SecondValues nextSecond();
    void accumulate(const SecondValues &v);
    std::array<uint8_t, kStatusSize> statusRecord() const;
    void applyClockFields(const Record &record);
    void writeClockFields(Record &record) const;
    double uniform();  // [0, 1)

    mutable std::mutex m_;

    // Link
    std::vector<uint8_t> rx_;  // bytes of the command being received
    std::deque<Pending> tx_;   // reply frames not yet taken
    bool oversizeNext_ = false;
    bool emptyNext_ = false;
    bool failFormatReply_ = false;
    bool holdFormat_ = false;
    uint32_t replySequence_ = 0;

    // Time
    bool stepMode_ = false;
    Clock::time_point lastSync_{};
    int64_t clockEpochSeconds_ = 0;  // device clock, seconds since 1970-01-01

    // Measurement
    uint8_t state_ = vt::Finished;
    bool live_ = false;
    uint32_t seconds_ = 0;
    SecondValues last_{};
    double energyTotal_ = 0, minTotal_ = 0, maxTotal_ = 0, peakTotal_ = 0;
    bool overloadTotal_ = false;
    uint32_t auxTotal_ = 0;  // sum of the per-second levels in whole dB

    // Sound
    SoundSource source_ = SoundSource::Ambient;
    double sourceDb_ = 0;
    double ambientDrift_ = 0;  // slow wander of the ambient level, dB
    double sensitivityErrorDb_ = 0;
    uint64_t prng_ = 0;

    // Power
    uint16_t battery_ = 0, charger_ = 0, cellTemp_ = 0;

    // Records and texts
    Record settings_{};
    std::optional<Record> lastWritten_;
    uint8_t fatType_ = 0;
    uint32_t sectors_ = 0;
    std::string firmware_;
    bool firmwareTerminated_ = true;
    std::chrono::milliseconds formatDuration_{0};
};

}  // namespace vt::sim

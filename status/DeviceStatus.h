// The dosimeter's 67-byte status record (reply to ReadStatus) and its state
// codes: explicit little-endian fields over a byte array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vt {

// DeviceState codes as the device reports them in the record's last byte.
enum DeviceState : uint8_t {
    PowerOff = 0,
    Finished = 1,  // idle: a measurement may be started, tabs may be left
    Running = 2,
    WarmUp = 3,
    Calibration = 4,
    Streaming = 5,
    StartTrigger = 6,
    StopTrigger = 7,
};

inline constexpr std::size_t kDeviceStatusSize = 67;

struct DeviceStatus {
    // Field offsets; bytes 0..17 are reserved and never read.
    static constexpr std::size_t kLeq1s = 18;        // f32, mean square of the last second
    static constexpr std::size_t kSplmn1s = 22;      // f32, minimum mean square, last second
    static constexpr std::size_t kSplmx1s = 26;      // f32, maximum mean square, last second
    static constexpr std::size_t kPeak1s = 30;       // u32, peak amplitude, last second
    static constexpr std::size_t kOvr1s = 34;        // u8, overload in the last second
    static constexpr std::size_t kSeconds = 35;      // u32, seconds since the start
    static constexpr std::size_t kEnergyTotal = 39;  // f32, sum of one-second mean squares
    static constexpr std::size_t kSplmnTotal = 43;   // f32
    static constexpr std::size_t kSplmxTotal = 47;   // f32
    static constexpr std::size_t kPeakTotal = 51;    // u32
    static constexpr std::size_t kOvrTotal = 55;     // u8
    static constexpr std::size_t kAuxTotal = 56;     // u32, read only by the live view
    static constexpr std::size_t kBattery = 60;      // u16, raw battery reading
    static constexpr std::size_t kCellTemp = 62;     // u16, raw cell temperature
    static constexpr std::size_t kCharger = 64;      // u16, non-zero: charger connected
    static constexpr std::size_t kState = 66;        // u8, DeviceState

    std::array<uint8_t, kDeviceStatusSize> bytes{};

    float leq1s() const { return f32(kLeq1s); }
    float splmn1s() const { return f32(kSplmn1s); }
    float splmx1s() const { return f32(kSplmx1s); }
    uint32_t peak1s() const { return u32(kPeak1s); }
    uint8_t ovr1s() const { return bytes[kOvr1s]; }
    uint32_t seconds() const { return u32(kSeconds); }
    float energyTotal() const { return f32(kEnergyTotal); }
    float splmnTotal() const { return f32(kSplmnTotal); }
    float splmxTotal() const { return f32(kSplmxTotal); }
    uint32_t peakTotal() const { return u32(kPeakTotal); }
    uint8_t ovrTotal() const { return bytes[kOvrTotal]; }
    uint32_t auxTotal() const { return u32(kAuxTotal); }
    uint16_t battery() const { return u16(kBattery); }
    uint16_t cellTemp() const { return u16(kCellTemp); }
    uint16_t charger() const { return u16(kCharger); }
    uint8_t state() const { return bytes[kState]; }

    void clear() { bytes.fill(0); }
    // Takes up to the record's size from a reply; bytes not delivered keep
    // their previous values.
    void take(const uint8_t *payload, std::size_t length) {
        std::memcpy(bytes.data(), payload, length < bytes.size() ? length : bytes.size());
    }

    uint16_t u16(std::size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
    uint32_t u32(std::size_t at) const {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    }
    float f32(std::size_t at) const {
        uint32_t b = u32(at);
        float f;
        std::memcpy(&f, &b, sizeof f);
        return f;
    }
};
static_assert(sizeof(DeviceStatus) == kDeviceStatusSize);

// The shared status buffer: written only by the status poll, read by the live
// view and the calibration. Zeros until the first good poll (State 0).
extern DeviceStatus StatusBuffer;

}  // namespace vt

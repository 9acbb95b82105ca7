// The device's 256-byte settings record: explicit little-endian fields over a
// byte array, so neither the wire nor the file depends on the host's layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vt {

// The one field table: X(name, offset, width in bytes, lowest and highest value
// accepted in a settings file). A range of 0..0xFFFFFFFF means "not tested".
#define VT_SETTINGS_FIELDS(X)                 \
    X(Weighting, 0, 1, 0, 2)                  \
    X(TimeConstant, 1, 1, 0, 2)               \
    X(HistoryInterval, 2, 1, 0, 4)            \
    X(DurationDays, 3, 1, 0, 9)               \
    X(DurationHours, 4, 1, 0, 23)             \
    X(DurationMinutes, 5, 1, 0, 59)           \
    X(DurationSeconds, 6, 1, 0, 59)           \
    X(StartHour, 7, 1, 0, 23)                 \
    X(StartMinute, 8, 1, 0, 59)               \
    X(StartSecond, 9, 1, 0, 59)               \
    X(StartMode, 10, 1, 0, 3)                 \
    X(AlwaysOne, 11, 1, 0, 0xFFFFFFFFu)       \
    X(Reserved12, 12, 2, 0, 999)              \
    X(LoggerStartTrigger, 14, 1, 0, 2)        \
    X(LoggerStopTrigger, 15, 1, 0, 2)         \
    X(LoggerStartLevel, 16, 1, 20, 140)       \
    X(LoggerStopLevel, 17, 1, 20, 140)        \
    X(LogMinLevel, 18, 1, 20, 50)             \
    X(LoggerTriggerSource, 19, 1, 0, 1)       \
    X(MeasStartTrigger, 20, 1, 0, 2)          \
    X(MeasStopTrigger, 21, 1, 0, 2)           \
    X(MeasStartLevel, 22, 1, 20, 140)         \
    X(MeasStopLevel, 23, 1, 20, 140)          \
    X(MeasTriggerSource, 24, 1, 0, 1)         \
    X(ClockYear, 25, 2, 2008, 2100)           \
    X(ClockMonth, 27, 1, 1, 12)               \
    X(ClockDay, 28, 1, 1, 32)                 \
    X(ClockHour, 29, 1, 0, 24)                \
    X(ClockMinute, 30, 1, 0, 59)              \
    X(ClockSecond, 31, 1, 0, 59)              \
    X(CalibrationGain, 32, 4, 0, 0xFFFFFFFFu) \
    X(LevelOffsetBits, 36, 4, 0, 0xFFFFFFFFu)

enum class SettingsField : uint8_t {
#define VT_SETTINGS_ENUM(name, off, width, lo, hi) name,
    VT_SETTINGS_FIELDS(VT_SETTINGS_ENUM)
#undef VT_SETTINGS_ENUM
};

struct SettingsFieldInfo {
    const char *name;
    uint8_t offset;
    uint8_t width;
    uint32_t fileMin;
    uint32_t fileMax;
};

inline constexpr SettingsFieldInfo kSettingsFields[] = {
#define VT_SETTINGS_INFO(name, off, width, lo, hi) {#name, off, width, lo, hi},
    VT_SETTINGS_FIELDS(VT_SETTINGS_INFO)
#undef VT_SETTINGS_INFO
};

inline constexpr std::size_t kSettingsSize = 256;
inline constexpr std::size_t kSettingsFileSize = 40;
inline constexpr uint32_t kUnityCalibrationGain = 0x40000000;  // 1.0 with 30 fraction bits
// A calibration gain as a factor (fixed point, 1.0 = kUnityCalibrationGain).
inline constexpr double gainFactor(uint32_t fixed) { return double(fixed) / double(kUnityCalibrationGain); }

struct DeviceSettings {
    std::array<uint8_t, kSettingsSize> bytes{};

    uint32_t get(SettingsField f) const {
        const SettingsFieldInfo &i = kSettingsFields[static_cast<std::size_t>(f)];
        uint32_t v = 0;
        for (unsigned k = 0; k < i.width; ++k) v |= uint32_t(bytes[i.offset + k]) << (8 * k);
        return v;
    }
    void set(SettingsField f, uint32_t v) {
        const SettingsFieldInfo &i = kSettingsFields[static_cast<std::size_t>(f)];
        for (unsigned k = 0; k < i.width; ++k) bytes[i.offset + k] = uint8_t(v >> (8 * k));
    }
    // LevelOffset: IEEE single, little-endian, dB.
    float levelOffset() const {
        uint32_t b = get(SettingsField::LevelOffsetBits);
        float f;
        std::memcpy(&f, &b, 4);
        return f;
    }
    // CalibrationGain as a factor.
    double calibrationGain() const { return gainFactor(get(SettingsField::CalibrationGain)); }
    void setLevelOffset(float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        set(SettingsField::LevelOffsetBits, b);
    }
    bool operator==(const DeviceSettings &) const = default;
};

}  // namespace vt

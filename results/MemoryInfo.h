// The device memory information (first 5 bytes of the ReadMemoryInfo reply)
// and the texts of its display.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace vt {

inline constexpr std::size_t kMemoryInfoSize = 5;
inline constexpr uint32_t kSectorsPerMegabyte = 2048;  // 512-byte sectors

struct MemoryInfo {
    std::array<uint8_t, kMemoryInfoSize> bytes{};

    uint8_t fatType() const { return bytes[0]; }  // 0: no valid FAT file system
    uint32_t capacity() const {                   // 512-byte sectors; 0: no usable memory
        return uint32_t(bytes[1]) | uint32_t(bytes[2]) << 8 | uint32_t(bytes[3]) << 16 | uint32_t(bytes[4]) << 24;
    }
    void take(const uint8_t *payload) { std::memcpy(bytes.data(), payload, kMemoryInfoSize); }
};
static_assert(sizeof(MemoryInfo) == kMemoryInfoSize);

// The stored record: zeros at start, replaced by every good ReadMemoryInfo
// (the "Informacje" tab entry, or the end of a format job, which the worker
// hands to the user-interface thread). Read and written on that thread only.
inline MemoryInfo StoredMemoryInfo;

// What the display shows for a record (texts UTF-8).
struct MemoryTexts {
    std::string status;      // Label31
    std::string fileSystem;  // Label42
    std::string size;        // Label47
    bool formatAllowed;      // "Formatuj" may be enabled
};

inline MemoryTexts memoryTexts(const MemoryInfo &info) {
    MemoryTexts t;
    if (info.fatType() != 0) {
        t = {"Pamięć zainicjowana poprawnie.", "FAT" + std::to_string(info.fatType()), "", true};
    } else if (info.capacity() != 0) {
        t = {"Błędny system plków FAT !", "Brak", "", true};
    } else {
        t = {"Pamięć jest fizycznie uszkodzona!", "Brak", "", false};
    }
    t.size = std::to_string(info.capacity() / kSectorsPerMegabyte) + "MB";
    return t;
}

}  // namespace vt

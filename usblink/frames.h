// Request and reply frames of the dosimeter link, and the result of one transfer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vt {

inline constexpr uint16_t kVendorId = 0x1786;   // 6022
inline constexpr uint16_t kProductId = 0xAC63;  // 44131
inline constexpr uint8_t kPipeOut = 0x01;
inline constexpr uint8_t kPipeIn = 0x82;
inline constexpr uint32_t kWriteTimeoutMs = 15000;
inline constexpr uint32_t kReadTimeoutMs = 30000;
inline constexpr uint8_t kInterfaceNumber = 0;

inline constexpr std::size_t kPayloadArea = 514;
inline constexpr std::size_t kCommandHeaderSize = 8;
inline constexpr std::size_t kResponseHeaderSize = 12;

inline uint32_t getLe32(const uint8_t *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void putLe32(uint8_t *p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Host to device: u32 command code, u32 payload length N, N payload bytes.
// Header and payload go out as two writes; an empty payload is not written.
struct CommandFrame {
    uint8_t bytes[kCommandHeaderSize + kPayloadArea] = {};

    uint32_t code() const { return getLe32(bytes); }
    uint32_t length() const { return getLe32(bytes + 4); }
    uint8_t *payload() { return bytes + kCommandHeaderSize; }
    const uint8_t *payload() const { return bytes + kCommandHeaderSize; }
    void set(uint32_t code, const void *data = nullptr, uint32_t len = 0) {
        if (len > kPayloadArea) len = kPayloadArea;
        putLe32(bytes, code);
        putLe32(bytes + 4, len);
        if (len && data) std::memcpy(payload(), data, len);
    }
};
static_assert(sizeof(CommandFrame) == 522);

// Device to host: u32 (ignored), u32 payload length M, u32 (ignored), M bytes.
struct ResponseFrame {
    uint8_t bytes[kResponseHeaderSize + kPayloadArea] = {};

    uint32_t length() const { return getLe32(bytes + 4); }
    uint8_t *payload() { return bytes + kResponseHeaderSize; }
    const uint8_t *payload() const { return bytes + kResponseHeaderSize; }
};
static_assert(sizeof(ResponseFrame) == 526);

// Result of SendFrame / ReceiveFrame; 0 is success.
enum ExchangeResult : uint8_t {
    Ok = 0,
    HeaderWriteShort = 1,   // the 8-byte command header did not go out in full
    PayloadWriteShort = 2,  // the command payload did not go out in full
    HeaderReadShort = 3,    // the 12-byte reply header did not arrive in full
    PayloadReadShort = 4,   // fewer payload bytes than announced, or more than the frame holds
    Reentered = 5,          // refused: this thread is already inside an exchange; nothing moved
};

// LinkState values of the port.
enum LinkStateValue : uint8_t { LinkNone = 0, LinkOpen = 2 };

}  // namespace vt

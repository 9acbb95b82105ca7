// Reads on an IN pipe the way the Windows driver does by default: a read may ask
// for less than the device sends in one transfer; the rest is kept for the next
// read of the same pipe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vt::usbk {

// Every IN transfer asks for a whole buffer: a multiple of any bulk packet size
// (8 to 1024 bytes), so a device packet never overflows the request.
inline constexpr std::size_t kInTransferSize = 4096;

// One USB transfer into `buffer` of `length` bytes: returns 0 or a negative
// libusb error code and stores the bytes moved (also on an error).
using InTransfer = std::function<int(uint8_t *buffer, int length, int *moved)>;

class InPipeBuffer {
public:
    struct Result {
        std::size_t moved = 0;  // bytes given to the caller
        int status = 0;         // 0, or the libusb error that ended the read
    };

    // Gives up to `length` bytes: first the bytes kept back, then new transfers.
    // Like a USB read request it ends when `length` bytes are there, when a
    // transfer ends short (the device finished sending), or on an error. Bytes
    // beyond `length` are kept, in order; nothing is written past `length`.
    Result read(uint8_t *dst, std::size_t length, const InTransfer &transfer);

    // Drops the bytes kept back.
    void flush();
    std::size_t kept() const { return staged_.size() - pos_; }

private:
    std::size_t take(uint8_t *dst, std::size_t length);

    std::vector<uint8_t> staged_;
    std::size_t pos_ = 0;
    bool stagedEndedShort_ = true;  // the transfer the kept bytes came from ended short
};

}  // namespace vt::usbk

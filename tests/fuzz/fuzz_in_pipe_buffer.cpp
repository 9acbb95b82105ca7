// The libusb library's read splitting: reads of any length against a device
// whose transfers move any count (also more than asked, or negative), end with
// any status, and a flush now and then.
//
// What must hold: the caller gets the device's bytes in order, none twice, none
// lost except by a flush; never more than asked; nothing written past the
// caller's buffer (exact-size buffers); every transfer asks for whole buffers;
// a read ends only when it is full, a transfer ended short, or on an error.
#include <algorithm>
#include <memory>

#include "drivers/libusbk/in_pipe_buffer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using vt::usbk::InPipeBuffer;
using vt::usbk::kInTransferSize;

// Differs between positions 1, 256 and 65536 apart, so a lost or repeated
// stretch of any such length shows.
uint8_t streamByte(uint64_t n) { return uint8_t(n ^ (n >> 8) * 31 ^ (n >> 16) * 7); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vt::fuzz::Input in(data, size);
    InPipeBuffer buffer;
    // The device sends byte streamByte(n) at stream position n, so the bytes it
    // sent that the caller has not had are the positions [head, tail).
    uint64_t head = 0, tail = 0;

    for (int op = 0; op < 64 && !in.empty(); ++op) {
        const uint8_t kind = in.u8();
        if (kind % 16 == 0) {
            buffer.flush();
            head = tail;
            FUZZ_CHECK(buffer.kept() == 0);
            continue;
        }
        // Mostly small reads (headers, payloads), sometimes several buffers.
        std::size_t length = kind & 0x80 ? in.u16() % (3 * kInTransferSize + 7) : in.u16() % 600;
        auto dst = std::make_unique<uint8_t[]>(length ? length : 1);
        int transfers = 0;
        bool lastShortOrError = false;
        const auto transfer = [&](uint8_t *buf, int len, int *moved) -> int {
            FUZZ_CHECK(len > 0 && std::size_t(len) % kInTransferSize == 0);
            FUZZ_CHECK(transfers < 8);  // a read ends after a short transfer
            ++transfers;
            const uint8_t mode = in.u8() % 8;
            int count;
            int status = 0;
            switch (mode) {
            case 0: count = len; break;
            case 1: count = -int(in.u8()) - 1; break;  // a driver reporting garbage
            case 2: count = len + 1 + in.u8(); break;  // more than asked
            case 3:
                count = 0;
                status = -7;
                break;  // a timeout
            case 4:
                count = in.u16() % len;
                status = -4;
                break;  // device gone mid-way
            default: count = in.u16() % (len + 1); break;
            }
            const int written = std::clamp(count, 0, len);
            for (int i = 0; i < written; ++i) buf[i] = streamByte(tail++);
            *moved = count;
            lastShortOrError = status != 0 || written < len;
            return status;
        };
        const std::size_t keptBefore = buffer.kept();
        const InPipeBuffer::Result r = buffer.read(dst.get(), length, transfer);
        FUZZ_CHECK(r.moved <= length);
        FUZZ_CHECK(r.moved <= tail - head);
        for (std::size_t i = 0; i < r.moved; ++i) FUZZ_CHECK(dst[i] == streamByte(head + i));
        head += r.moved;
        FUZZ_CHECK(buffer.kept() == tail - head);
        FUZZ_CHECK(buffer.kept() < kInTransferSize);
        // It stopped for a reason.
        if (r.moved < length) FUZZ_CHECK(lastShortOrError || (transfers == 0 && keptBefore > 0));
        if (r.status != 0) FUZZ_CHECK(transfers > 0);
        if (length == 0) FUZZ_CHECK(transfers == 0 && r.moved == 0);
    }
    return 0;
}

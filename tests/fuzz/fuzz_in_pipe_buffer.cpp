// The libusb library's read splitting: reads of any length against a device
// whose transfers move any count (also more than asked, or negative), end with
// any status, and a flush now and then.
//
// What must hold: the caller gets the device's bytes in order, none twice, none
// lost except by a flush; never more than asked; nothing written past the
// caller's buffer (exact-size buffers); every transfer asks for whole buffers;
// a read ends only when it is full, a transfer ended short, or on an error.
#include <algorithm>
#include <deque>
#include <memory>

#include "drivers/libusbk/in_pipe_buffer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using vt::usbk::InPipeBuffer;
using vt::usbk::kInTransferSize;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    vt::fuzz::Input in(data, size);
    InPipeBuffer buffer;
    std::deque<uint8_t> pending;  // bytes the device sent that the caller has not had
    uint8_t next = 0;             // the device sends a running byte counter

    for (int op = 0; op < 64 && !in.empty(); ++op) {
        const uint8_t kind = in.u8();
        if (kind % 16 == 0) {
            buffer.flush();
            pending.clear();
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
            case 1: count = -int(in.u8()) - 1; break;     // a driver reporting garbage
            case 2: count = len + 1 + in.u8(); break;    // more than asked
            case 3: count = 0; status = -7; break;       // a timeout
            case 4: count = in.u16() % len; status = -4; break;  // device gone mid-way
            default: count = in.u16() % (len + 1); break;
            }
            const int written = std::clamp(count, 0, len);
            for (int i = 0; i < written; ++i) buf[i] = next++;
            for (int i = 0; i < written; ++i) pending.push_back(uint8_t(next - written + i));
            *moved = count;
            lastShortOrError = status != 0 || written < len;
            return status;
        };
        const std::size_t keptBefore = buffer.kept();
        const InPipeBuffer::Result r = buffer.read(dst.get(), length, transfer);
        FUZZ_CHECK(r.moved <= length);
        for (std::size_t i = 0; i < r.moved; ++i) {
            FUZZ_CHECK(!pending.empty());
            FUZZ_CHECK(dst[i] == pending.front());
            pending.pop_front();
        }
        FUZZ_CHECK(buffer.kept() == pending.size());
        FUZZ_CHECK(buffer.kept() < kInTransferSize);
        // It stopped for a reason.
        if (r.moved < length) FUZZ_CHECK(lastShortOrError || (transfers == 0 && keptBefore > 0));
        if (r.status != 0) FUZZ_CHECK(transfers > 0);
        if (length == 0) FUZZ_CHECK(transfers == 0 && r.moved == 0);
    }
    return 0;
}

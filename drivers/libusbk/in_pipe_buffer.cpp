// Buffered reads on an IN pipe.
#include "drivers/libusbk/in_pipe_buffer.h"

#include <algorithm>
#include <cstring>

namespace vt::usbk {

std::size_t InPipeBuffer::take(uint8_t *dst, std::size_t length) {
    const std::size_t n = std::min(length, kept());
    if (n) std::memcpy(dst, staged_.data() + pos_, n);
    pos_ += n;
    if (pos_ == staged_.size()) flush();
    return n;
}

void InPipeBuffer::flush() {
    staged_.clear();
    pos_ = 0;
    stagedEndedShort_ = true;
}

InPipeBuffer::Result InPipeBuffer::read(uint8_t *dst, std::size_t length, const InTransfer &transfer) {
    Result r;
    if (kept()) {
        const bool endedShort = stagedEndedShort_;
        r.moved = take(dst, length);
        if (r.moved == length || endedShort) return r;
    }
    while (r.moved < length) {
        const std::size_t need = length - r.moved;
        int got = 0;
        if (need >= kInTransferSize) {
            // Whole buffers straight into the caller's memory.
            const int chunk = int(need / kInTransferSize * kInTransferSize);
            r.status = transfer(dst + r.moved, chunk, &got);
            got = std::clamp(got, 0, chunk);
            r.moved += std::size_t(got);
            if (r.status != 0 || got < chunk) return r;
            continue;
        }
        staged_.resize(kInTransferSize);
        r.status = transfer(staged_.data(), int(kInTransferSize), &got);
        got = std::clamp(got, 0, int(kInTransferSize));
        staged_.resize(std::size_t(got));
        pos_ = 0;
        const bool endedShort = std::size_t(got) < kInTransferSize;
        stagedEndedShort_ = endedShort;
        r.moved += take(dst + r.moved, need);
        if (r.status != 0 || endedShort) return r;
    }
    return r;
}

}  // namespace vt::usbk

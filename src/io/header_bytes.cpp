/*
 * Serves header bytes from memory or a file descriptor through one checked read, on which the
 * integer readers and the buffered text reader are built. A read succeeds whole or returns false,
 * and what it asks for is charged to the budget shared by all readers of the same source.
 */
#include "header_bytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ocelo {

bool HeaderBytes::read(uint64_t offset, void* out, size_t count) {
    // The offset is tested first so that size_ - offset cannot wrap: with 100 bytes, 4 from offset
    // 98 fail because only 2 are left.
    if (offset > size_ || count > size_ - offset || count > kBudget - spent_) return false;
    spent_ += count;
    if (data_) {
        std::memcpy(out, data_ + offset, count);
        return true;
    }
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    // pread may return fewer bytes than asked or be interrupted by a signal, so it is repeated
    // until `count` is reached; 0 means the file ended early.
    while (done < count) {
        const ssize_t n = ::pread(fd_, bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool HeaderBytes::u8(uint64_t offset, uint32_t& value) {
    uint8_t b;
    if (!read(offset, &b, 1)) return false;
    value = b;
    return true;
}

bool HeaderBytes::u16(uint64_t offset, bool big_endian, uint32_t& value) {
    uint8_t b[2];
    if (!read(offset, b, 2)) return false;
    // Bytes 01 02 give 258 in big-endian order and 513 in little-endian.
    value = big_endian ? (uint32_t{b[0]} << 8 | b[1]) : (uint32_t{b[1]} << 8 | b[0]);
    return true;
}

bool HeaderBytes::u32(uint64_t offset, bool big_endian, uint32_t& value) {
    uint8_t b[4];
    if (!read(offset, b, 4)) return false;
    value = 0;
    // k is the byte's weight, lowest first; big-endian data holds that byte at 3 - k.
    for (int k = 0; k < 4; ++k) value |= uint32_t{b[big_endian ? 3 - k : k]} << (8 * k);
    return true;
}

bool HeaderBytes::u64(uint64_t offset, bool big_endian, uint64_t& value) {
    uint8_t b[8];
    if (!read(offset, b, 8)) return false;
    value = 0;
    for (int k = 0; k < 8; ++k) value |= uint64_t{b[big_endian ? 7 - k : k]} << (8 * k);
    return true;
}

bool HeaderText::fill() {
    const uint64_t left = in_.size() > offset_ ? in_.size() - offset_ : 0;
    // A file of 5000 bytes read from 0 comes as 4096, then 904, then a failure. The whole chunk is
    // charged to the budget, however little of it is used.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(left, sizeof buffer_));
    if (count == 0 || !in_.read(offset_, buffer_, count)) return false;
    offset_ += count;
    begin_ = 0;
    end_ = count;
    return true;
}

int HeaderText::next() {
    const int c = peek();
    if (c >= 0) ++begin_;
    return c;
}

int HeaderText::peek() {
    if (begin_ == end_ && !fill()) return -1;
    return buffer_[begin_];
}

}  // namespace ocelo

// Bounded reads of an image file's header: from a file by offset, or from a
// buffer (the fuzz harness). Every read is checked against the file's end
// and against a budget of bytes for the whole header, so that a hostile
// file costs a few reads at most; nothing is allocated from a claimed size.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ocelo {

class HeaderBytes {
public:
    /// The most bytes one header may read in all.
    static constexpr size_t kBudget = size_t{1} << 20;

    /// Over `size` bytes at `data`, which stand for the whole file.
    HeaderBytes(const uint8_t* data, size_t size) : data_(data), fd_(-1), size_(size) {}

    /// Over the open file `fd` of `size` bytes (not owned).
    HeaderBytes(int fd, uint64_t size) : data_(nullptr), fd_(fd), size_(size) {}

    uint64_t size() const { return size_; }

    /// Copies `count` bytes from `offset` into `out`: false past the end,
    /// past the budget, or when the file cannot be read.
    bool read(uint64_t offset, void* out, size_t count);

    /// Little- and big-endian integers at `offset`; false as read.
    bool u8(uint64_t offset, uint32_t& value);
    bool u16(uint64_t offset, bool big_endian, uint32_t& value);
    bool u32(uint64_t offset, bool big_endian, uint32_t& value);
    bool u64(uint64_t offset, bool big_endian, uint64_t& value);

private:
    const uint8_t* data_;
    int fd_;
    uint64_t size_;
    size_t spent_ = 0;
};

/// The bytes of a text header one at a time, through a small buffer.
class HeaderText {
public:
    HeaderText(HeaderBytes& in, uint64_t offset) : in_(in), offset_(offset) {}

    /// The next byte, or -1 at the end of the file or of the budget.
    int next();
    /// The next byte without taking it.
    int peek();

private:
    bool fill();
    HeaderBytes& in_;
    uint64_t offset_;
    uint8_t buffer_[4096];
    size_t begin_ = 0, end_ = 0;
};

}  // namespace ocelo

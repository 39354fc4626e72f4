/*
 * Keeps a binary image as 32-bit words, with the leftmost pixel in the highest bit and each row
 * starting a new word. The bits past a row's last column stay zero through resizing, filling and
 * conversion from grey.
 */
#include "vimbra/imgbin.h"

#include <algorithm>

#include "vimbra/images.h"
#include "vimbra/size.h"

IMGBIN::IMGBIN(int rows, int cols) { resize(rows, cols); }

IMGBIN::IMGBIN(const IMGGRY& source) { *this = source; }

IMGBIN& IMGBIN::operator=(const IMGGRY& source) {
    resize(source.rows(), source.cols());
    for (int i = 0; i < rows_; ++i) {
        const uint8_t* in = source.row(i);
        uint32_t* out = row(i);
        // resize() leaves the old bits in place when the size is unchanged, and the loop below
        // only sets bits.
        std::fill(out, out + words_, 0u);
        for (int j = 0; j < cols_; ++j) {
            if (in[j] >= 128) out[j >> 5] |= mask(j);
        }
    }
    return *this;
}

IMGBIN::IMGBIN(IMGBIN&& other) noexcept { *this = std::move(other); }

IMGBIN& IMGBIN::operator=(IMGBIN&& other) noexcept {
    if (this == &other) return *this;
    words_data_ = std::move(other.words_data_);
    other.words_data_.clear();
    rows_ = other.rows_;
    cols_ = other.cols_;
    words_ = other.words_;
    // The source's counts must match its emptied vector.
    other.rows_ = other.cols_ = other.words_ = 0;
    return *this;
}

void IMGBIN::resize(int rows, int cols) {
    if (rows == rows_ && cols == cols_) return;
    if (!vimbra::checkSize(rows, cols, "IMGBIN")) rows = cols = 0;
    // 40 columns need 2 words; the 64-bit sum keeps cols + 31 from overflowing.
    const int words = static_cast<int>((static_cast<long long>(cols) + 31) / 32);
    std::vector<uint32_t>(static_cast<size_t>(rows) * static_cast<size_t>(words)).swap(words_data_);
    rows_ = rows;
    cols_ = cols;
    words_ = words;
}

void IMGBIN::fill(bool value) {
    if (!value) {
        std::fill(words_data_.begin(), words_data_.end(), 0u);
        return;
    }
    // Whole words set, then the unused low bits of each row's last word cleared.
    const int tail_bits = cols_ & 31;
    // For 40 columns tail_bits is 8, giving 0xFF000000.
    const uint32_t last_word = tail_bits ? ~(0xFFFFFFFFu >> tail_bits) : 0xFFFFFFFFu;
    for (int i = 0; i < rows_; ++i) {
        uint32_t* words = row(i);
        std::fill(words, words + words_, 0xFFFFFFFFu);
        if (words_ > 0) words[words_ - 1] = last_word;
    }
}

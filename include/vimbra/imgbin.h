// The binary image: one bit per pixel, each row packed into 32-bit words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "export.h"

class IMGGRY;

/// Binary image. Row i starts a new word; pixel j lies in word j / 32 of the
/// row under the mask 0x80000000 >> (j % 32). The unused low bits of a row's
/// last word are always clear.
class VIMBRA_API IMGBIN {
public:
    IMGBIN() = default;

    /// rows × cols clear pixels; invalid sizes are reported through erro and
    /// give an empty image.
    IMGBIN(int rows, int cols);

    /// Set where the grey value is 128 or more.
    explicit IMGBIN(const IMGGRY& source);
    IMGBIN& operator=(const IMGGRY& source);

    IMGBIN(const IMGBIN&) = default;
    IMGBIN& operator=(const IMGBIN&) = default;
    IMGBIN(IMGBIN&& other) noexcept;
    IMGBIN& operator=(IMGBIN&& other) noexcept;

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    /// 32-bit words per row: (cols + 31) / 32.
    int words() const { return words_; }

    /// Pixel (i, j); false outside the image.
    bool get(int i, int j) const {
        if (!inside(i, j)) return false;
        return (words_data_[word_index(i, j)] & mask(j)) != 0;
    }

    /// Sets or clears pixel (i, j); nothing happens outside the image.
    void set(int i, int j, bool value) {
        if (!inside(i, j)) return;
        uint32_t& word = words_data_[word_index(i, j)];
        word = value ? (word | mask(j)) : (word & ~mask(j));
    }

    /// The words of row i; null when i is outside the image.
    uint32_t* row(int i) { return inside_row(i) ? words_data_.data() + static_cast<size_t>(i) * words_ : nullptr; }
    const uint32_t* row(int i) const {
        return inside_row(i) ? words_data_.data() + static_cast<size_t>(i) * words_ : nullptr;
    }

    /// The same size keeps the pixels; another size clears them all.
    void resize(int rows, int cols);

    /// Sets (true) or clears (false) every pixel.
    void fill(bool value);

    static uint32_t mask(int j) { return 0x80000000u >> (j & 31); }

private:
    bool inside_row(int i) const { return static_cast<unsigned>(i) < static_cast<unsigned>(rows_); }
    bool inside(int i, int j) const {
        return inside_row(i) && static_cast<unsigned>(j) < static_cast<unsigned>(cols_);
    }
    size_t word_index(int i, int j) const { return static_cast<size_t>(i) * words_ + (j >> 5); }

    std::vector<uint32_t> words_data_;
    int rows_ = 0;
    int cols_ = 0;
    int words_ = 0;
};

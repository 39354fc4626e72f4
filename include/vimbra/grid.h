// The dense 2-D image that the grey, short, float, complex and colour classes
// share: rows × cols elements in one row-major block without gaps.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "default_init.h"
#include "size.h"

namespace vimbra {

/// Name of the image class for element type T, used in error messages.
template <class T>
struct ImageKind;

template <class T>
class Grid {
public:
    Grid() = default;

    /// rows × cols elements, all zero. Negative sizes, or more than INT_MAX
    /// elements, are reported through erro and give an empty image.
    Grid(int rows, int cols) { resize(rows, cols); }

    Grid(const Grid&) = default;
    Grid& operator=(const Grid&) = default;
    Grid(Grid&& other) noexcept { take(other); }
    Grid& operator=(Grid&& other) noexcept {
        if (this != &other) take(other);
        return *this;
    }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    int total() const { return rows_ * cols_; }

    /// All elements, row-major without gaps; may be null when the image is empty.
    T* data() { return elements_.data(); }
    const T* data() const { return elements_.data(); }

    /// Pointer to the first element of row i; null when i is outside the image.
    T* row(int i) { return inside_row(i) ? elements_.data() + static_cast<size_t>(i) * cols_ : nullptr; }
    const T* row(int i) const {
        return inside_row(i) ? elements_.data() + static_cast<size_t>(i) * cols_ : nullptr;
    }

    /// Element (i, j). Outside the image this is a spare element owned by the
    /// object, so a stray access never reaches memory outside it.
    T& operator()(int i, int j) { return inside(i, j) ? elements_[index(i, j)] : spare_; }
    const T& operator()(int i, int j) const { return inside(i, j) ? elements_[index(i, j)] : spare_; }

    /// Gives the image rows × cols elements. The same size keeps the content;
    /// another size gives zeros. Invalid sizes are reported (see the constructor).
    void resize(int rows, int cols) {
        if (rows == rows_ && cols == cols_) return;
        resizeUninitialised(rows, cols);
        std::fill(elements_.begin(), elements_.end(), T{});
    }

    /// As resize, but a new size leaves the elements undefined: for a caller
    /// that writes every element right after.
    void resizeUninitialised(int rows, int cols) {
        if (rows == rows_ && cols == cols_) return;
        if (!checkSize(rows, cols, ImageKind<T>::name)) {
            rows = 0;
            cols = 0;
        }
        Storage fresh(static_cast<size_t>(rows) * static_cast<size_t>(cols));
        elements_.swap(fresh);
        rows_ = rows;
        cols_ = cols;
    }

    void fill(const T& value) { std::fill(elements_.begin(), elements_.end(), value); }

private:
    bool inside_row(int i) const { return static_cast<unsigned>(i) < static_cast<unsigned>(rows_); }
    bool inside(int i, int j) const {
        return inside_row(i) && static_cast<unsigned>(j) < static_cast<unsigned>(cols_);
    }
    size_t index(int i, int j) const { return static_cast<size_t>(i) * cols_ + j; }
    void take(Grid& other) {
        elements_ = std::move(other.elements_);
        other.elements_.clear();
        rows_ = other.rows_;
        cols_ = other.cols_;
        other.rows_ = 0;
        other.cols_ = 0;
    }

    using Storage = std::vector<T, DefaultInitAllocator<T>>;
    Storage elements_;
    int rows_ = 0;
    int cols_ = 0;
    T spare_{};
};

}  // namespace vimbra

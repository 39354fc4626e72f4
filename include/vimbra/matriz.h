// MATRIZ<T>: a plain rows × cols block of numbers, as the summed-area tables use.
#pragma once

#include <algorithm>
#include <vector>

#include "default_init.h"
#include "size.h"

template <class T>
class MATRIZ {
public:
    MATRIZ() = default;

    /// rows × cols zeros; invalid sizes are reported through erro and give an
    /// empty matrix.
    MATRIZ(int rows, int cols) : MATRIZ(rows, cols, Uninitialised{}) { std::fill(elements_.begin(), elements_.end(), T{}); }

    /// rows × cols elements of undefined value, for a caller that writes
    /// every element; invalid sizes as above.
    static MATRIZ uninitialised(int rows, int cols) { return MATRIZ(rows, cols, Uninitialised{}); }

    int rows() const { return rows_; }
    int cols() const { return cols_; }

    /// Row-major elements without gaps; null once released.
    T* data() { return elements_.empty() ? nullptr : elements_.data(); }
    const T* data() const { return elements_.empty() ? nullptr : elements_.data(); }

    /// Element (i, j); outside the matrix a spare element owned by the object.
    T& operator()(int i, int j) { return inside(i, j) ? elements_[index(i, j)] : spare_; }
    const T& operator()(int i, int j) const { return inside(i, j) ? elements_[index(i, j)] : spare_; }

    /// Frees the elements and leaves a 0 × 0 matrix; a second release does nothing.
    void release() {
        Storage().swap(elements_);
        rows_ = 0;
        cols_ = 0;
    }

private:
    struct Uninitialised {};
    MATRIZ(int rows, int cols, Uninitialised) {
        if (!vimbra::checkSize(rows, cols, "MATRIZ")) return;
        elements_.resize(static_cast<size_t>(rows) * static_cast<size_t>(cols));
        rows_ = rows;
        cols_ = cols;
    }

    bool inside(int i, int j) const {
        return static_cast<unsigned>(i) < static_cast<unsigned>(rows_) &&
               static_cast<unsigned>(j) < static_cast<unsigned>(cols_);
    }
    size_t index(int i, int j) const { return static_cast<size_t>(i) * cols_ + j; }

    using Storage = std::vector<T, vimbra::DefaultInitAllocator<T>>;
    Storage elements_;
    int rows_ = 0;
    int cols_ = 0;
    T spare_{};
};

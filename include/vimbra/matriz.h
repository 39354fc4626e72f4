// MATRIZ<T>: a plain rows × cols block of numbers, as the summed-area tables use.
#pragma once

#include <vector>

#include "size.h"

template <class T>
class MATRIZ {
public:
    MATRIZ() = default;

    /// rows × cols zeros; invalid sizes are reported through erro and give an
    /// empty matrix.
    MATRIZ(int rows, int cols) {
        if (!vimbra::checkSize(rows, cols, "MATRIZ")) return;
        elements_.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), T{});
        rows_ = rows;
        cols_ = cols;
    }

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
        std::vector<T>().swap(elements_);
        rows_ = 0;
        cols_ = 0;
    }

private:
    bool inside(int i, int j) const {
        return static_cast<unsigned>(i) < static_cast<unsigned>(rows_) &&
               static_cast<unsigned>(j) < static_cast<unsigned>(cols_);
    }
    size_t index(int i, int j) const { return static_cast<size_t>(i) * cols_ + j; }

    std::vector<T> elements_;
    int rows_ = 0;
    int cols_ = 0;
    T spare_{};
};

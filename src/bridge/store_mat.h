// A CvMat header over a block from the store: the work matrices of the
// frequency-domain operations and cross-correlations. The guard owns the
// block; OpenCV sees a header whose data it never frees.
#pragma once

#include <opencv2/core/core_c.h>

#include <cstddef>
#include <utility>

#include "block_store.h"

namespace ocelo {

class StoreMat {
public:
    StoreMat() noexcept : header_() {}
    /// A rows x cols matrix of `type`, rows without gaps; its elements are
    /// whatever the block's last owner left.
    StoreMat(int rows, int cols, int type)
        : block_(static_cast<size_t>(rows) * static_cast<size_t>(cols) * CV_ELEM_SIZE(type)),
          header_(cvMat(rows, cols, type, block_.data())) {}
    StoreMat(StoreMat&& other) noexcept : block_(std::move(other.block_)), header_(other.header_) {
        other.header_ = CvMat();
    }
    StoreMat& operator=(StoreMat&& other) noexcept {
        block_ = std::move(other.block_);
        header_ = other.header_;
        other.header_ = CvMat();
        return *this;
    }

    CvMat* get() noexcept { return &header_; }
    const CvMat* get() const noexcept { return &header_; }
    CvMat* operator->() noexcept { return &header_; }
    const CvMat* operator->() const noexcept { return &header_; }
    explicit operator bool() const noexcept { return block_.data() != nullptr; }

    /// True when the block came fresh from the system (StoreBlock::fresh).
    bool fresh() const noexcept { return block_.fresh(); }

private:
    StoreBlock block_;
    CvMat header_;
};

}  // namespace ocelo

// Where a Tr x Tc template lies over an Ir x Ic image when its pixel
// ((Tr - 1) / 2, (Tc - 1) / 2) lies over result pixel (i, j), which of its
// pixels fall inside the image, and sums over those pixels: what the float
// and masked cross-correlations need at the windows that reach past the
// image's edges.
#pragma once

#include <algorithm>
#include <vector>

namespace ocelo {

/// Inclusive ranges of template rows and columns.
struct TemplateSpan {
    int first;
    int last;
    int count() const { return last - first + 1; }
};

class TemplatePlacement {
public:
    TemplatePlacement(int image_rows, int image_cols, int template_rows, int template_cols)
        : ir_(image_rows),
          ic_(image_cols),
          tr_(template_rows),
          tc_(template_cols),
          anchor_row_((template_rows - 1) / 2),
          anchor_col_((template_cols - 1) / 2) {}

    /// The template rows that lie over image rows when its anchor is over
    /// row i (never empty: the anchor's own row is inside).
    TemplateSpan rowsInside(int i) const {
        return {std::max(0, anchor_row_ - i), std::min(tr_ - 1, ir_ - 1 - i + anchor_row_)};
    }
    TemplateSpan colsInside(int j) const {
        return {std::max(0, anchor_col_ - j), std::min(tc_ - 1, ic_ - 1 - j + anchor_col_)};
    }

    /// True when every template row lies over the image at row i.
    bool wholeRows(int i) const { return i >= anchor_row_ && i - anchor_row_ + tr_ <= ir_; }

    /// The result columns [first, end) where every template column lies
    /// over the image (empty when the template is wider than the image).
    int firstWholeColumn() const { return std::min(anchor_col_, ic_); }
    int endWholeColumns() const { return std::max(firstWholeColumn(), ic_ - tc_ + anchor_col_ + 1); }

    int anchorRow() const { return anchor_row_; }
    int anchorCol() const { return anchor_col_; }

private:
    int ir_, ic_, tr_, tc_;
    int anchor_row_, anchor_col_;
};

/// Sums of a template-sized array over rectangles of its pixels, from a
/// summed-area table of (rows + 1) x (cols + 1) elements.
template <class T>
class RectSums {
public:
    RectSums(const T* values, int rows, int cols) : cols_(cols + 1), table_(static_cast<size_t>(rows + 1) * (cols + 1)) {
        for (int u = 0; u < rows; ++u) {
            T along = T(0);
            for (int v = 0; v < cols; ++v) {
                along += values[static_cast<size_t>(u) * cols + v];
                at(u + 1, v + 1) = at(u, v + 1) + along;
            }
        }
    }

    T sum(const TemplateSpan& rows, const TemplateSpan& cols) const {
        return at(rows.last + 1, cols.last + 1) - at(rows.first, cols.last + 1) - at(rows.last + 1, cols.first) +
               at(rows.first, cols.first);
    }

private:
    T& at(int u, int v) { return table_[static_cast<size_t>(u) * cols_ + v]; }
    const T& at(int u, int v) const { return table_[static_cast<size_t>(u) * cols_ + v]; }

    size_t cols_;
    std::vector<T> table_;
};

}  // namespace ocelo

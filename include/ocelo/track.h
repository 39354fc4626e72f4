// Support for a pyramidal Lucas-Kanade feature tracker: the buffers it works
// in, and the removal of points whose motion disagrees with the median one.
// The tracking step itself (which fills npts, status, trackerr, pts0 and
// pts1) belongs to the caller.
#pragma once

#include <opencv2/core/core_c.h>

#include <vector>

#include "ocelo/export.h"

/// The working state of a tracker of up to `maxpts` points. The object owns
/// every image and array; it is not copyable.
class OCELO_API LK {
public:
    /// Frames of nlin rows x ncol columns (height first): cor0, cor1 8-bit
    /// with 3 channels; gry0, gry1 8-bit with 1 channel; flt0, flt1 32-bit
    /// float with 1 channel; pyr0, pyr1 32-bit float with 1 channel of
    /// nlin / 3 rows x ncol + 8 columns; status, trackerr, pts0, pts1 of
    /// maxpts entries each. npts is 0 and the lists are empty. If a creation throws
    /// (OpenCV refusing a size, an allocation failing), what was created
    /// before it is released and the exception passes on.
    LK(int nlin, int ncol, int maxpts, int option);
    ~LK();
    LK(const LK&) = delete;
    LK& operator=(const LK&) = delete;

    /// Rebuilds px, py, dx, dy from the first min(npts, maxpts) points and
    /// sets mdx, mdy to the median motions. Nothing is kept (and the medians
    /// keep their values) when npts < minimum. A point is kept when its
    /// status is not 0, its trackerr is not above maxerr, and its rounded
    /// positions (halves to even) lie more than mindist apart in city-block
    /// distance; then every point whose motion is an outlier against the
    /// medians (see outlier) is removed. If fewer than minimum points remain,
    /// the lists are emptied; the medians stay.
    void EliminaOutliers(int minimum, double maxerr, int mindist, double rel, double abs);

    /// True when |dx - mdx| > abs + rel |mdx| or |dy - mdy| > abs + rel |mdy|:
    /// a motion exactly at the limit, or one compared with NaN, is not an
    /// outlier.
    static bool outlier(float dx, float dy, double mdx, double mdy, double rel, double abs);

    int maxpts = 0;
    int option = 0;  ///< Kept for the tracking step.
    int npts = 0;
    int ncol = 0;
    int nlin = 0;
    IplImage* cor0 = nullptr;
    IplImage* cor1 = nullptr;
    IplImage* gry0 = nullptr;
    IplImage* gry1 = nullptr;
    char* status = nullptr;  ///< Per point: 0 not tracked, else tracked.
    float* trackerr = nullptr;
    IplImage* flt0 = nullptr;
    IplImage* flt1 = nullptr;
    CvPoint2D32f* pts0 = nullptr;  ///< x along the columns, y down the rows.
    CvPoint2D32f* pts1 = nullptr;
    int aux0 = 0;  ///< For the tracking step; not used here.
    int aux1 = 0;
    IplImage* pyr0 = nullptr;
    IplImage* pyr1 = nullptr;
    int flag = 0;
    std::vector<int> px;    ///< Per kept point: its pts0 position, rounded.
    std::vector<int> py;
    std::vector<float> dx;  ///< Per kept point: its motion pts1 - pts0.
    std::vector<float> dy;
    double mdx = 0.0;  ///< Median motion along x and y.
    double mdy = 0.0;
};

/// The value of rank (n - 1) / 2 of `values` in ascending order (the lower
/// middle one for an even count), 0 for an empty list. Found in place by
/// Hoare's selection: afterwards every value before that position is at most
/// the result, and every value after it at least the result.
OCELO_API float mediana(std::vector<float>& values);

// The 2-D discrete Fourier transform of every frequency-domain operation:
// OpenCV's 1-D transforms over bands of rows and over transposed blocks of
// columns, spread over OpenCV's thread pool. The layouts are those of
// cvDFT: the packed spectrum for real buffers (CV_32FC1, CV_64FC1),
// interleaved complex for CV_32FC2 and CV_64FC2, so that cvMulSpectrums and
// everything after it are unchanged.
#pragma once

#include <cstdint>
#include <functional>
#include <opencv2/core/core_c.h>

namespace ocelo {

/// Forward transform of `buffer` (CV_32FC1, CV_32FC2, or their double
/// forms CV_64FC1, CV_64FC2; M x N) in place.
/// Rows from `nonzero_rows` on count as zero and are never read (0: every
/// row holds data); a one-column buffer must hold its zeros, as for cvDFT.
/// The decomposition depends on M and N only, never on the thread count, so
/// the values are the same whatever cv::setNumThreads says; small buffers
/// are one cvDFT call.
void forwardDft(CvMat* buffer, int nonzero_rows);

/// Inverse transform of `buffer` in place, scaled by 1 / (M * N); only the
/// first `needed_rows` rows of the result are computed (0: all), the rest
/// is left undefined (for real and complex buffers alike). A real (one
/// channel) buffer holds a packed spectrum and gets real values.
void inverseDft(CvMat* buffer, int needed_rows);

/// dst <- the bin-by-bin product of spectra a and b (cvMulSpectrums with
/// flags 0, the same layouts; dst may be a or b), in bands of rows over the
/// pool for buffers worth it.
void multiplySpectra(const CvMat* a, const CvMat* b, CvMat* dst);

/// Calls rows_body(first, end) for bands of the rows 0 ... rows - 1 that
/// together cover them, over the pool when the work (`elements` in all) is
/// worth it. The bands depend on `rows` and `elements` only; rows_body must
/// write nothing that another band writes.
void forRowBands(int rows, int64_t elements, const std::function<void(int, int)>& rows_body);

/// forwardDft, inverseDft and multiplySpectra as they run above the size
/// where they split, whatever the buffer's size (the row and column passes,
/// the products in bands); they are what the tests check at every size.
void forwardDftInPasses(CvMat* buffer, int nonzero_rows);
void inverseDftInPasses(CvMat* buffer, int needed_rows);
void multiplySpectraInBands(const CvMat* a, const CvMat* b, CvMat* dst);

/// How many workers a stack of `planes` planes should be spread over, each
/// with work buffers of `bytes_per_worker` bytes: one per thread of the
/// pool when there are at least as many planes as threads and the buffers
/// of all of them fit in a fixed budget; otherwise 1, and the planes go in
/// order with the transforms split instead. A plane's values are the same
/// either way (a transform inside a worker runs its passes in the worker),
/// so this choice may follow the thread count.
int stackWorkers(int planes, size_t bytes_per_worker);

}  // namespace ocelo

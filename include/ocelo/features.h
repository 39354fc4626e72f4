// Filters and features on image-library images: gradients, Gaussian
// smoothing, Canny edges, Gaussian pyramids laid out in one image, and a
// Hough transform for circles.
//
// Gradients are complex images: element (i, j) is Gx - i Gy, with Gx the
// Sobel derivative across the columns and Gy the one down the rows, so the
// real axis runs along the columns and the imaginary axis up the image.
//
// Apertures go to OpenCV unchanged: OpenCV refuses the ones it cannot use
// with cv::Exception, and so it does most images without pixels, sigmas of
// 0 or below and NaN sigmas. What OpenCV would take to a runaway or a wrong
// result is refused here first through erro: a sigma above zkSigmaMaximo, a
// NaN Canny threshold, a circle radius below 1.
#pragma once

#include <vector>

#include "ocelo/export.h"
#include "vimbra/vimbra.h"

/// The largest sigma that zkConvGauss takes. OpenCV's kernel grows with
/// sigma (about 8 sigma taps) and its smoothing cannot be interrupted.
inline constexpr double zkSigmaMaximo = 1000.0;

/// The Sobel gradient of `image` with OpenCV's `aperture` (1, 3, 5 or 7, or
/// -1 for Scharr's 3 x 3 kernel), borders replicated: a complex image of the
/// image's rows x cols holding (Gx, -Gy). The derivatives are computed in
/// float and exact for every aperture (the 7 x 7 ones reach 163,200); a zero
/// derivative is +0. Bands of rows are shared out among OpenCV's threads,
/// with the same values for any thread count.
OCELO_API IMGCPX zkGradiente(IMGGRY image, int aperture);

/// Gaussian smoothing with standard deviation `sigma` in both directions,
/// the kernel size derived from sigma by OpenCV, borders replicated. Result
/// of the image's rows x cols; the float form keeps unrounded values. A
/// sigma above zkSigmaMaximo (infinity included) reports "Erro zkConvGauss:
/// sigma acima de 1000" before any work and gives an empty 0 x 0 image; one
/// of 0 or below, or NaN, OpenCV refuses (cv::Exception).
OCELO_API IMGFLT zkConvGauss(IMGFLT image, double sigma);

/// The same on a grey image; OpenCV rounds the smoothed values to 0 ... 255.
OCELO_API IMGGRY zkConvGauss(IMGGRY image, double sigma);

/// Canny edges with the hysteresis thresholds and Sobel aperture given to
/// OpenCV: a binary image of the image's rows x cols, set on edges.
/// Thresholds beyond +-2^30 (infinities included), which OpenCV's integer
/// conversion would overflow, are clipped to it: no gradient of an 8-bit
/// image comes near, so they keep their meaning. A NaN threshold reports
/// "Erro zkCanny: limiar invalido" before any work and gives an empty 0 x 0
/// image; an aperture other than 3, 5 or 7 OpenCV refuses (cv::Exception).
OCELO_API IMGBIN zkCanny(IMGGRY image, double threshold1, double threshold2, int aperture);

/// The rectangle of one pyramid level in a pyramid layout: first and last
/// row, first and last column, all inclusive.
struct BOX {
    int lin0;
    int col0;
    int lin1;
    int col1;
};

/// OpenCV's Gaussian halving: an image of rows / 2 x cols / 2. An image with
/// fewer than 2 rows or 2 columns gives an empty 0 x 0 image.
OCELO_API IMGGRY pyrdown(IMGGRY image);
OCELO_API IMGCOR pyrdown(IMGCOR image);

/// Lays out the Gaussian pyramid of an R x C image in `layout`, resized to
/// R x (C + C / 2) with background 255 (white for colour): level 0 at the
/// top-left, levels 1, 2, ... (each the pyrdown of the one before) stacked
/// downwards from row 0 in the columns from C on. Levels are laid out while
/// they have at least 2 rows and 2 columns. `boxes` is emptied, then gets
/// one box per level laid out, level 0 first; an image too small to halve
/// gives only level 0.
OCELO_API void piramide(IMGGRY image, IMGGRY& layout, std::vector<BOX>& boxes);
OCELO_API void piramide(IMGCOR image, IMGCOR& layout, std::vector<BOX>& boxes);

/// Maps the layout point (row, col) through the boxes of piramide: `level`
/// is the first box that holds it (box 0 tried first), and (fullRow,
/// fullCol) the last full-size pixel of the 2^level x 2^level block that the
/// point covers. A point in no box (or an empty list) gives found = false
/// and zeros.
OCELO_API void p2i(const std::vector<BOX>& boxes, int row, int col, int& fullRow, int& fullCol, int& level,
                   bool& found);

/// Hough votes for circles of the radii rmin, rmin + step, ... in
/// `accumulator`, resized to P = (rmax - rmin) / step + 1 planes (plane k
/// of radius rmin + step k, the last one at most rmax) of (R / step) x
/// (C / step) cells and cleared. Every pixel (i, j) of the image
/// whose mask pixel is set votes, for each plane k of radius r, at the cell
/// (round((i - r uy) / step), round((j + r ux) / step)), rounded half away from
/// zero, with (ux, uy) its unit gradient (zkGradiente with `aperture`, then
/// versor): 2.0 is added to every cell of the (2 spread + 1)^2 square around
/// it that lies in the plane. The mask may be larger than the image; only
/// its first R x C pixels are read. rmin below 1, step below 1, rmax below
/// rmin, more planes than an int counts or a mask smaller than the image
/// report "Erro zkHouCir: argumentos invalidos" and leave the accumulator
/// as it was, and so does an aperture that OpenCV refuses (cv::Exception).
/// A spread below 0 covers no cell: every plane stays 0. The
/// planes are shared out among OpenCV's threads (cv::setNumThreads); the
/// votes are the same to the bit for any thread count.
OCELO_API void zkHouCir(IMGGRY image, IMGBIN mask, I3DFLT& accumulator, int aperture, int rmin, int rmax, int step,
                        int spread);

// Convolution through the discrete Fourier transform.
//
// Every operation here computes the plain linear convolution sum
//     C(i, j) = sum over (m, n) of A(m, n) * B(i - m, j - n),
// elements outside either operand counting as zero: B is neither flipped
// nor conjugated, and nothing is normalised (the inverse transform is scaled
// by 1 / (M * N), so the values are the sums themselves, to single
// precision). The mode letter picks a window of that full result:
//
//   letter  result rows x cols                     origin (column, row) in the full result
//   'f'     (Ar + Br - 1) x (Ac + Bc - 1)          (0, 0)
//   's'     Ar x Ac                                (Bc / 2, Br / 2)
//   'v'     (|Ar - Br| + 1) x (|Ac - Bc| + 1)      (min(Ac, Bc) - 1, min(Ar, Br) - 1)
//
// Letters are case-sensitive. Operands are CV_32FC1 (real) or CV_32FC2
// (complex, real part first) matrices, or the float and complex images.
// Transform sizes come from cvGetOptimalDFTSize; real data uses OpenCV's
// packed real transform and is never widened to complex.
#pragma once

#include <opencv2/core/core_c.h>

#include "ocelo/export.h"
#include "vimbra/vimbra.h"

/// Convolution of two matrices, both CV_32FC1 or both CV_32FC2, in mode 'f',
/// 's' or 'v' (B may be larger than A in 'v'). Returns a new matrix of A's
/// type, owned by the caller (cvReleaseMat), or null after a report:
/// "Erro zkConv: tipo de matriz invalido" (checked first), "Erro: Modo
/// invalido", "Erro zkConv: matriz vazia" (an operand without elements).
OCELO_API CvMat* zkConv(const CvMat* a, const CvMat* b, char mode);

/// Convolution of two float images. 'f' and 's' as above; 'v' goes to zkConvV
/// and so needs A at least as large as B. Reports "Erro: zkConv modo
/// invalido" for another letter and the reports of zkConv and zkConvV; after
/// a report the result is an empty 0 x 0 image.
OCELO_API IMGFLT zkConv(IMGFLT a, IMGFLT b, char mode);

/// The same for complex images.
OCELO_API IMGCPX zkConv(IMGCPX a, IMGCPX b, char mode);

/// The convolution of two float images by direct sums: the same geometry,
/// modes and reports as zkConv(IMGFLT, IMGFLT, char) ('v' needs A at least
/// as large as B), the same values to single-precision rounding. Each result
/// pixel sums its products in float (OpenCV's filter2D with B turned by 180
/// degrees, zeros outside A), so its error is a few units in the last place
/// of sum |A| |B| over the pixel's window. Spread over OpenCV's pool, with
/// values that do not depend on the thread count. Reports "Erro: zkConv
/// modo invalido", the reports of zkConv and zkConvV, and the memory
/// refusal under the name zkConv; after a report an empty 0 x 0 image.
OCELO_API IMGFLT zkConvDireta(IMGFLT a, IMGFLT b, char mode);

/// The same sums between matrices, written into a result the caller has
/// made: nothing is copied in or out, so a caller holding its pixels in its
/// own buffers (an array of another library) wraps them in headers. A, B
/// and `result` are CV_32FC1 with any row step; `result` has the window's
/// rows x cols for the mode (the table above; 'v' needs A at least as large
/// as B) and lies wholly outside the bytes from A's first element to its
/// last, and B's (a view between an operand's rows counts as over it). The
/// values are zkConvDireta's to the bit. Returns true, or false after a
/// report: "Erro zkConv: tipo de matriz invalido" (checked first, also for
/// a null operand), then the reports of zkConvDireta, "Erro zkConvDireta:
/// resultado de tamanho ou tipo invalido", "Erro zkConvDireta: resultado
/// sobre um operando", and the memory refusal under the name zkConv (the
/// result, already made, is not counted); `result` is left unwritten after
/// any report.
OCELO_API bool zkConvDireta(const CvMat* a, const CvMat* b, char mode, CvMat* result);

/// The convolution of two float images by direct sums (zkConvDireta) or by
/// transforms (zkConv), whichever a cost model measured on this library
/// expects to be faster for the operands' sizes and the mode: direct for
/// small kernels, transforms for large ones (zkConvAutoDireta tells which).
/// Geometry, reports and the empty result after a report as zkConv.
OCELO_API IMGFLT zkConvAuto(IMGFLT a, IMGFLT b, char mode);

/// The complex form: always the transforms of zkConv.
OCELO_API IMGCPX zkConvAuto(IMGCPX a, IMGCPX b, char mode);

/// True when zkConvAuto on float images of Ar x Ac and Br x Bc in `mode`
/// takes the direct sums; false when it takes the transforms, and for sizes
/// or a mode that it would refuse.
OCELO_API bool zkConvAutoDireta(int ar, int ac, int br, int bc, char mode);

/// The valid part of the convolution, (Ar - Br + 1) x (Ac - Bc + 1) from
/// origin (Bc - 1, Br - 1), with transforms sized by A alone. Both CV_32FC1 or
/// both CV_32FC2. Returns a new matrix owned by the caller, or null after
/// "Erro zkConvV: A menor que B" (checked first), "Erro zkConv: tipo de
/// matriz invalido" or "Erro zkConv: matriz vazia".
OCELO_API CvMat* zkConvV(const CvMat* a, const CvMat* b);

/// Convolves the complex image `a` with every plane of `kernels` (planes of
/// the stack's own rows x cols) in mode 'f' or 's' ('v' goes to zkMultConvV).
/// `results` is resized to (planes, window rows, window cols) of the table
/// and plane k receives a * kernels(k). A's spectrum is computed once.
/// Reports "Erro: Modo invalido", or "Erro zkMultConv: pilha ou imagem
/// invalida" (an empty image or kernel, or a plane whose size differs from
/// the stack's), leaving `results` unchanged. A stack without planes gives a
/// result without planes.
OCELO_API void zkMultConv(const IMGCPX& a, const I3DCPX& kernels, I3DCPX& results, char mode);

/// The valid form of zkMultConv: planes of (Ar - Kr + 1) x (Ac - Kc + 1), with
/// transforms sized by A. Reports "Erro zkMultConvV: A menor que B" (checked
/// first) or the stack message of zkMultConv, leaving `results` unchanged.
OCELO_API void zkMultConvV(const IMGCPX& a, const I3DCPX& kernels, I3DCPX& results);

/// Symmetric phase-only filtering of two CV_32FC2 matrices: transformed as in
/// zkConv, each bin of the product replaced by (cos phi, sin phi) with phi the
/// sum of the two bins' phases (a zero bin has phase 0), transformed back
/// and cut to the window of the mode ('v' by the matrix rule). Returns a new
/// matrix owned by the caller, or null after "Erro zkSpomf: tipo de matriz
/// invalido" (checked first), "Erro: Modo invalido" or "Erro zkSpomf: matriz
/// vazia". Positive scaling of either operand leaves the result unchanged.
OCELO_API CvMat* zkSpomf(const CvMat* a, const CvMat* b, char mode);

/// The same for complex images; another letter reports "Erro: zkSpomf modo
/// invalido". After a report the result is an empty 0 x 0 image.
OCELO_API IMGCPX zkSpomf(IMGCPX a, IMGCPX b, char mode);

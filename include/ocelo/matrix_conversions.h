// Conversions between the float, complex and grey images and OpenCV's CvMat,
// and the text form of a matrix.
//
// Float and grey data travel as CV_32FC1 (type 5), complex data as CV_32FC2
// (type 13, real part first). Matrices are read row by row through their
// `step`, so a view made by cvGetSubRect converts like a whole matrix.
#pragma once

#include <opencv2/core/core_c.h>

#include "ocelo/export.h"
#include "vimbra/vimbra.h"

/// New rows × cols CV_32FC1 matrix with the image's values. The caller owns
/// it (cvReleaseMat).
OCELO_API CvMat* IMGFLT2zk(const IMGFLT& image);

/// New rows × cols CV_32FC2 matrix with the image's values. The caller owns it.
OCELO_API CvMat* IMGCPX2zk(const IMGCPX& image);

/// New rows × cols CV_32FC1 matrix: each byte as a float of the same value
/// (0 to 255). The caller owns it.
OCELO_API CvMat* IMGGRY2CvMat(const IMGGRY& image);

/// Fill `image` from a CV_32FC1 (zk2IMGCPX: CV_32FC2) matrix, resizing it to
/// rows × cols. Another element type (or a null matrix) reports
/// "Erro: Tipo de matriz invalido" and leaves the image unchanged.
OCELO_API void zk2IMGFLT(const CvMat* matrix, IMGFLT& image);
OCELO_API void zk2IMGCPX(const CvMat* matrix, IMGCPX& image);

/// Prints a CV_32FC1 or CV_32FC2 matrix on standard output: "rows cols",
/// an empty line, one line per row ("%8.3f " per element, or
/// "(%8.3f,%8.3f) " for complex ones) and a final empty line. Any other type
/// prints "tipo==0x%08x" with the type word and reports
/// "Erro: Tipo nao implementado".
OCELO_API void zkImp(const CvMat* matrix);

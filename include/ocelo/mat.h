// The image classes as OpenCV 4 cv::Mat: views over their pixels, and
// copies back from a cv::Mat.
//
//   image    cv::Mat type   channels of a pixel
//   IMGGRY   CV_8UC1
//   IMGSHT   CV_16SC1
//   IMGFLT   CV_32FC1
//   IMGCPX   CV_32FC2       real, imaginary
//   IMGCOR   CV_8UC3        red, green, blue (not OpenCV's blue, green, red)
//   IMGBIN   CV_8UC1        255 for a set pixel, 0 for a clear one (a copy)
//
// A view is a cv::Mat header over the image's own pixel block: no pixel is
// copied, writes through the view change the image, and the view does not
// own the pixels. It stays valid while the image lives and keeps the same
// pixel block: resizing the image to another size, assigning or moving
// another image into it, moving from it or destroying it leaves every view
// (and every copy of the view's header) dangling; clone() a view to keep
// the pixels. Given as an output to an OpenCV function, a view is
// written in place only when the function's result has the view's size and
// type; otherwise OpenCV gives the header new storage and the image is left
// as it was.
#pragma once

#include <opencv2/core/mat.hpp>

#include "ocelo/export.h"
#include "vimbra/vimbra.h"

/// A rows x cols view of the image's pixels, of the type in the table above;
/// an empty image gives an empty matrix. The const forms are views too and
/// must only be read.
OCELO_API cv::Mat zkMatView(IMGGRY& image);
OCELO_API cv::Mat zkMatView(IMGSHT& image);
OCELO_API cv::Mat zkMatView(IMGFLT& image);
OCELO_API cv::Mat zkMatView(IMGCPX& image);
OCELO_API cv::Mat zkMatView(IMGCOR& image);
OCELO_API cv::Mat zkMatView(const IMGGRY& image);
OCELO_API cv::Mat zkMatView(const IMGSHT& image);
OCELO_API cv::Mat zkMatView(const IMGFLT& image);
OCELO_API cv::Mat zkMatView(const IMGCPX& image);
OCELO_API cv::Mat zkMatView(const IMGCOR& image);

/// A view of plane `plane` of a stack (the stack's rows x cols), valid while
/// the stack lives and keeps its planes and sizes. A plane outside the stack
/// is reported by the stack ("Erro I3DGRY::operator() - Indice invalido", or
/// I3DFLT, I3DCPX) and gives an empty matrix.
OCELO_API cv::Mat zkMatView(I3DGRY& stack, int plane);
OCELO_API cv::Mat zkMatView(I3DFLT& stack, int plane);
OCELO_API cv::Mat zkMatView(I3DCPX& stack, int plane);

/// A new rows x cols CV_8UC1 matrix holding 255 for every set pixel and 0 for
/// every clear one: binary images are packed, so they are copied.
OCELO_API cv::Mat zkMatCopy(const IMGBIN& image);

/// Fill `image` from a 2-D matrix of the table's type, resizing it to the
/// matrix's rows x cols: a copy, read row by row through the matrix's step,
/// so a sub-matrix (a step larger than a row) converts like a whole one, and
/// a matrix that views part of `image` itself is read before the image
/// changes. Any other type or channel count, or a matrix of more than two
/// dimensions, reports "Erro: zk2IMGGRY formato invalido" (zk2IMGSHT,
/// zk2IMGCOR, zk2IMGBIN), or "Erro: Tipo de matriz invalido" for zk2IMGFLT
/// and zk2IMGCPX as their CvMat forms do, and leaves the image unchanged.
/// zk2IMGBIN takes a CV_8UC1 matrix and sets a pixel for every byte that is
/// not 0; zk2IMGCOR takes the channels as red, green, blue.
OCELO_API void zk2IMGGRY(const cv::Mat& source, IMGGRY& image);
OCELO_API void zk2IMGSHT(const cv::Mat& source, IMGSHT& image);
OCELO_API void zk2IMGFLT(const cv::Mat& source, IMGFLT& image);
OCELO_API void zk2IMGCPX(const cv::Mat& source, IMGCPX& image);
OCELO_API void zk2IMGCOR(const cv::Mat& source, IMGCOR& image);
OCELO_API void zk2IMGBIN(const cv::Mat& source, IMGBIN& image);

// Conversions between the 8-bit image classes and OpenCV's IplImage.
//
// Every IplImage handled here is 8-bit unsigned: one channel for grey and
// binary images, three for colour in OpenCV's blue, green, red order. Row i
// begins at imageData + i * widthStep; the spare bytes at the end of a row
// are never read or written, and `origin` is not consulted.
#pragma once

#include <opencv2/core/core_c.h>

#include "ocelo/export.h"
#include "vimbra/vimbra.h"

/// New 1-channel IplImage holding the grey image's bytes. The caller owns it
/// (cvReleaseImage).
OCELO_API IplImage* IMGGRY2zk(const IMGGRY& image);

/// New 3-channel IplImage: OpenCV bytes 0, 1, 2 are the pixel's blue, green,
/// red. The caller owns it.
OCELO_API IplImage* IMGCOR2zk(const IMGCOR& image);

/// New 1-channel IplImage: 255 for a set pixel, 0 for a clear one. The
/// caller owns it.
OCELO_API IplImage* IMGBIN2zk(const IMGBIN& image);

/// Fill `destination`, which must be 8-bit with 1 channel (3 for colour) and
/// the image's height and width; otherwise "Erro: IMGGRY2zk" (IMGCOR2zk,
/// IMGBIN2zk) is reported and no pixel is written. Other fields and the
/// spare row bytes of `destination` stay as they were.
OCELO_API void IMGGRY2zk(const IMGGRY& image, IplImage* destination);
OCELO_API void IMGCOR2zk(const IMGCOR& image, IplImage* destination);
OCELO_API void IMGBIN2zk(const IMGBIN& image, IplImage* destination);

/// Fill `destination` from an 8-bit IplImage with 1 channel (3 for colour),
/// resizing it to height × width. Any other format (or a null image) reports
/// "Erro: zk2IMGGRY formato invalido" (zk2IMGCOR, zk2IMGBIN) and leaves the
/// destination unchanged. zk2IMGBIN sets a pixel for every byte that is not 0.
OCELO_API void zk2IMGGRY(const IplImage* source, IMGGRY& destination);
OCELO_API void zk2IMGCOR(const IplImage* source, IMGCOR& destination);
OCELO_API void zk2IMGBIN(const IplImage* source, IMGBIN& destination);

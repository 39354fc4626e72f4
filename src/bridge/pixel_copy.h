// Pixel loops between the 8-bit image classes and IplImage rows, shared by
// the conversions and the owned images. The caller has checked that the
// IplImage is 8-bit with the right channel count and the image's size.
#pragma once

#include <opencv2/core/core_c.h>

#include "vimbra/vimbra.h"

namespace ocelo {

void copyToIpl(const IMGGRY& source, IplImage* destination);
void copyToIpl(const IMGCOR& source, IplImage* destination);
void copyToIpl(const IMGBIN& source, IplImage* destination);

void copyFromIpl(const IplImage* source, IMGGRY& destination);
void copyFromIpl(const IplImage* source, IMGCOR& destination);
void copyFromIpl(const IplImage* source, IMGBIN& destination);

}  // namespace ocelo

// What the command's writes (image_output.h) hold while they run, beside the
// image written: the conversions on the way (a threshold for .pbm, grey for
// formats that take only grey, an IplImage for OpenCV's encoders) and the
// whole file, encoded in memory before it replaces the old one.
#pragma once

#include <cstdint>
#include <string>

#include "image_output.h"
#include "picture.h"

namespace cli {

/// writeImage of an image of `kind`, rows x cols, to `name` (the format of
/// "-" from `how`).
uint64_t imageWriteBytes(Kind kind, int64_t rows, int64_t cols, const std::string& name, const PictureOutput& how);

/// writeValues of rows x cols float values: exact in the float formats,
/// stretched to grey in pictures.
uint64_t valuesWriteBytes(int64_t rows, int64_t cols, const std::string& name, const PictureOutput& how);

}  // namespace cli

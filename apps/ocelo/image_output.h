// Images written to the files a run names, by one rule for every
// subcommand: a .pbm file holds black and white only, so grey and colour
// pixels go there only with --threshold N (pixels above N white, as
// ImageMagick's -threshold), never through a threshold of the writer's own;
// binary images go as they are. "-" writes to standard output in the
// --format given.
#pragma once

#include <string>
#include <vector>

#include "args.h"
#include "output_plan.h"
#include "ocelo.h"
#include "picture.h"

namespace cli {

/// How the pictures of a run are written: the format of "-" and the
/// threshold for .pbm files (-1: none given).
struct PictureOutput {
    std::string format;
    int threshold = -1;
};

/// --format and --threshold (0 ... 255) of a subcommand's arguments.
PictureOutput pictureOutputOf(const Args& args);

/// Whether the suffix writes a PBM file: its first three letters are pbm,
/// in any case.
bool isBitmapSuffix(const std::string& suffix);

/// UsageError with a hint when `name` (with the format for "-") is a .pbm
/// file and no threshold was given.
void requireThreshold(const std::string& name, const PictureOutput& how);

/// Refuses (UsageError), before any work: "-" without --format, and unless
/// the pictures are binary, a .pbm output without --threshold.
void checkPictures(const std::vector<PlannedOutput>& outputs, const PictureOutput& how, bool binary_pixels);

/// The binary image of the grey pixels above `threshold`.
IMGBIN thresholded(const IMGGRY& grey, int threshold);

/// Writes the image to `name` through zkImp (see streams.h for "-"); grey
/// and colour to a .pbm file through the threshold, refused without one.
void writeImage(const IMGGRY& image, const std::string& name, const PictureOutput& how);
void writeImage(const IMGCOR& image, const std::string& name, const PictureOutput& how);
void writeImage(const IMGBIN& image, const std::string& name, const PictureOutput& how);
void writeImage(const Picture& picture, const std::string& name, const PictureOutput& how);

/// Float values: exact in .img, .txt and .mat files, stretched from their
/// min ... max to 0 ... 255 in pictures.
void writeValues(const IMGFLT& values, const std::string& name, const PictureOutput& how);

}  // namespace cli

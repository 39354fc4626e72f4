// Pictures of results: colour scales for score maps and accumulators, and
// marks drawn over an image (circles, rectangles, crosses).
#pragma once

#include "ocelo.h"

namespace cli {

/// A correlation score on a diverging scale: -1 dark blue, 0 white, +1 dark
/// red, clamped outside; NaN (a template without contrast) is black.
COR scoreColour(float value);

/// A non-negative amount relative to `top` on a heat scale of its square
/// root: 0 black, then red, yellow, and white at `top` and above.
COR heatColour(float value, float top);

/// A whole score map, or one accumulator plane scaled to its own maximum.
IMGCOR scoreMap(const IMGFLT& scores);
IMGCOR heatMap(const IMGFLT& amounts);

/// Grey to colour and back (luma, rounded).
IMGCOR toColour(const IMGGRY& grey);
IMGGRY toGrey(const IMGCOR& colour);

/// An image's values scaled linearly from their own min ... max to 0 ... 255.
IMGGRY stretched(const IMGFLT& values);

/// Marks; pixels outside the image are skipped.
void drawCircle(IMGCOR& image, double row, double col, double radius, COR colour, double thickness = 2.0);
void drawRectangle(IMGCOR& image, int top, int left, int bottom, int right, COR colour);
void drawCross(IMGCOR& image, int row, int col, int half, COR colour);

}  // namespace cli

namespace cli {

/// A number written with its top-left corner near (row, col), in a small
/// font, with a dark outline so that it reads on any ground.
void drawNumber(IMGCOR& image, int row, int col, int number, COR colour);

}  // namespace cli

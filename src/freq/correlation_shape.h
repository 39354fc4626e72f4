// The transform size of the 8-bit cross-correlations. They need only the
// window of mode 's' of the image's convolution with the turned template,
// and a circular convolution gives that window unaliased from a size well
// below the full linear one: M >= Ir + Tr / 2 rows (and likewise columns).
// Among the sizes OpenCV's transform handles fast (products of 2, 3 and 5)
// the shape chosen is the cheapest by a count of the 1-D transforms' work,
// since an odd row length, which OpenCV's real transform takes as a complex
// one, or many factors of 3 and 5 cost more than a few elements more.
#pragma once

namespace ocelo {

struct TransformShape {
    int rows;
    int cols;
};

/// The transform shape for a Tr x Tc template over an Ir x Ic image (all
/// positive): at least Ir + Tr / 2 by Ic + Tc / 2, and at least the
/// template; {0, 0} when no such size fits in an int. A function of the
/// four sizes alone, never of the thread count.
/// The window of the convolution with the turned template lies at
/// (Tc / 2, Tr / 2) of the inverse transform, as in the full transform.
TransformShape correlationShape(int image_rows, int image_cols, int template_rows, int template_cols);

/// The estimated work of the correlation's transforms at `shape` (arbitrary
/// units): the forward row transforms of Ir + Tr rows and the inverse ones
/// of Ir rows, and three column transforms of every column. What
/// correlationShape minimises.
double correlationWork(TransformShape shape, int image_rows, int template_rows);

}  // namespace ocelo

// OpenCV images owned by an object, refilled from image-library images
// without allocating when the size stays; the library's empty global object.
#pragma once

#include <opencv2/core/core_c.h>

#include "ocelo/export.h"
#include "vimbra/vimbra.h"

/// Owns one 8-bit 1-channel IplImage in `img` (null when empty), released by
/// the destructor. Not copyable: the pointer must not outlive the object.
class OCELO_API zkGRY {
public:
    /// An image of rows × cols when both are positive, else empty.
    zkGRY(int rows, int cols);
    ~zkGRY();
    zkGRY(const zkGRY&) = delete;
    zkGRY& operator=(const zkGRY&) = delete;

    /// Keeps the image (and its pixels) when it already has this size; else
    /// releases it and creates one of rows × cols with undefined pixels.
    /// The size goes to cvCreateImage unchecked, so OpenCV reports a bad one.
    void resize(int rows, int cols);

    IplImage* img = nullptr;
};

/// The same with a 3-channel image (blue, green, red).
class OCELO_API zkCOR {
public:
    zkCOR(int rows, int cols);
    ~zkCOR();
    zkCOR(const zkCOR&) = delete;
    zkCOR& operator=(const zkCOR&) = delete;

    void resize(int rows, int cols);

    IplImage* img = nullptr;
};

/// Sizes `target` to the source as zkGRY::resize does, then copies every
/// pixel; a target of the source's size is refilled without allocating.
OCELO_API void IMGGRY2zkGRY(const IMGGRY& source, zkGRY& target);

/// The same for colour: OpenCV bytes 0, 1, 2 are blue, green, red.
OCELO_API void IMGCOR2zkCOR(const IMGCOR& source, zkCOR& target);

/// A class that holds nothing; `__zkimg` is its one instance.
class OCELO_API __zkIMG {
public:
    __zkIMG();
    ~__zkIMG();
};

OCELO_API extern __zkIMG __zkimg;

// Canny edges into a binary image.
#include <opencv2/imgproc/imgproc_c.h>

#include "features/image_headers.h"
#include "ocelo/features.h"
#include "ocelo/image_conversions.h"

IMGBIN zkCanny(IMGGRY image, double threshold1, double threshold2, int aperture) {
    // The edge map (255 on edges, 0 elsewhere) replaces the by-value image's
    // own pixels.
    IplImage pixels = ocelo::headerOf(image);
    cvCanny(&pixels, &pixels, threshold1, threshold2, aperture);
    IMGBIN edges;
    zk2IMGBIN(&pixels, edges);
    return edges;
}

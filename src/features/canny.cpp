// Canny edges into a binary image.
#include <opencv2/imgproc/imgproc_c.h>

#include "bridge/cv_owned.h"
#include "ocelo/features.h"
#include "ocelo/image_conversions.h"

IMGBIN zkCanny(IMGGRY image, double threshold1, double threshold2, int aperture) {
    ocelo::OwnedImage converted(IMGGRY2zk(image));
    // The edge map (255 on edges, 0 elsewhere) replaces the converted pixels.
    cvCanny(converted.get(), converted.get(), threshold1, threshold2, aperture);
    IMGBIN edges;
    zk2IMGBIN(converted.get(), edges);
    return edges;
}

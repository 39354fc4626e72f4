// Copies between cv::Mat and the image classes: the binary image both ways,
// and every image type filled from a matrix.
#include <opencv2/core.hpp>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "ocelo/mat.h"
#include "mat_types.h"

namespace {

bool isPlainMatrix(const cv::Mat& source, int type) { return source.dims <= 2 && source.type() == type; }

// True when the matrix's rows lie anywhere in the image's pixel block, as for
// a view of the image or of a part of it.
template <class T>
bool overlaps(const cv::Mat& source, const vimbra::Grid<T>& image) {
    if (source.empty() || image.total() == 0) return false;
    const uint8_t* block = reinterpret_cast<const uint8_t*>(image.data());
    const uint8_t* block_end = block + static_cast<size_t>(image.total()) * sizeof(T);
    return source.datastart < block_end && block < source.dataend;
}

template <class T, class Image>
void copyRows(const cv::Mat& source, Image& image) {
    image.resizeUninitialised(source.rows, source.cols);
    const size_t row_bytes = static_cast<size_t>(source.cols) * sizeof(T);
    for (int i = 0; i < source.rows; ++i) std::memcpy(image.row(i), source.ptr(i), row_bytes);
}

template <class Image>
void fill(const cv::Mat& source, Image& image, const char* message) {
    using T = std::remove_reference_t<decltype(*image.data())>;
    if (!isPlainMatrix(source, ocelo::MatType<T>::value)) {
        erro(message, "");
        return;
    }
    if (overlaps(source, image)) {
        // Resizing would free the rows that are still to be read.
        Image copy;
        copyRows<T>(source, copy);
        image = std::move(copy);
        return;
    }
    copyRows<T>(source, image);
}

}  // namespace

cv::Mat zkMatCopy(const IMGBIN& image) {
    cv::Mat bytes(image.rows(), image.cols(), CV_8UC1);
    for (int i = 0; i < image.rows(); ++i) {
        const uint32_t* words = image.row(i);
        uint8_t* out = bytes.ptr<uint8_t>(i);
        for (int j = 0; j < image.cols(); ++j) out[j] = (words[j >> 5] & IMGBIN::mask(j)) ? 255 : 0;
    }
    return bytes;
}

void zk2IMGGRY(const cv::Mat& source, IMGGRY& image) { fill(source, image, "Erro: zk2IMGGRY formato invalido"); }
void zk2IMGSHT(const cv::Mat& source, IMGSHT& image) { fill(source, image, "Erro: zk2IMGSHT formato invalido"); }
void zk2IMGFLT(const cv::Mat& source, IMGFLT& image) { fill(source, image, "Erro: Tipo de matriz invalido"); }
void zk2IMGCPX(const cv::Mat& source, IMGCPX& image) { fill(source, image, "Erro: Tipo de matriz invalido"); }
void zk2IMGCOR(const cv::Mat& source, IMGCOR& image) { fill(source, image, "Erro: zk2IMGCOR formato invalido"); }

void zk2IMGBIN(const cv::Mat& source, IMGBIN& image) {
    if (!isPlainMatrix(source, CV_8UC1)) {
        erro("Erro: zk2IMGBIN formato invalido", "");
        return;
    }
    // Built apart and moved in: nothing of the image's earlier bits survives.
    IMGBIN bits(source.rows, source.cols);
    for (int i = 0; i < source.rows; ++i) {
        const uint8_t* in = source.ptr<uint8_t>(i);
        uint32_t* words = bits.row(i);
        for (int j = 0; j < source.cols; ++j) {
            if (in[j] != 0) words[j >> 5] |= IMGBIN::mask(j);
        }
    }
    image = std::move(bits);
}

// zkLeValores: a file's grey values at their own depth. 8-bit files take
// the grey read of zkLe; deeper and float files are decoded by OpenCV in
// their own depth and channels and made grey here, or read by the image
// library's leValores.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "legacy_files.h"
#include "misread_files.h"
#include "ocelo/io.h"
#include "ocelo/memory.h"
#include "read_claim.h"

namespace {

constexpr const char* kOperation = "zkLeValores";

// The file as OpenCV decodes it in its own depth and channels (alpha
// dropped); empty when OpenCV cannot read it or would read it wrongly, as
// for decodeImage.
cv::Mat decodeAtDepth(const std::string& name) {
    try {
        if (!cv::haveImageReader(name)) return {};
        if (ocelo::howOpenCvReads(name.c_str()) == ocelo::OpenCvReading::Wrongly) return {};
        return cv::imread(name, cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
    } catch (const cv::Exception&) {
        return {};
    }
}

// A double as the nearest float, beyond float's range the infinity of its
// sign (a plain conversion of such a value is undefined).
float nearestFloat(double v) {
    constexpr double kLargest = std::numeric_limits<float>::max();
    if (v > kLargest) return std::numeric_limits<float>::infinity();
    if (v < -kLargest) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// One channel as it is (a second one, alpha, left out); three or four in
// blue, green, red order as the luma 0.299 R + 0.587 G + 0.114 B, summed
// in double and rounded once, as the image library does for its files.
template <class T>
void greyValues(const cv::Mat& pixels, IMGFLT& out) {
    const int channels = pixels.channels();
    for (int i = 0; i < pixels.rows; ++i) {
        const T* in = pixels.ptr<T>(i);
        float* row = out.row(i);
        for (int j = 0; j < pixels.cols; ++j, in += channels) {
            const double v = channels < 3 ? static_cast<double>(in[0])
                                          : 0.299 * static_cast<double>(in[2]) + 0.587 * static_cast<double>(in[1]) +
                                                0.114 * static_cast<double>(in[0]);
            row[j] = nearestFloat(v);
        }
    }
}

// False for a depth that OpenCV does not decode to.
bool greyValuesOf(const cv::Mat& pixels, IMGFLT& out) {
    switch (pixels.depth()) {
        case CV_16U: greyValues<uint16_t>(pixels, out); return true;
        case CV_16S: greyValues<int16_t>(pixels, out); return true;
        case CV_32S: greyValues<int32_t>(pixels, out); return true;
        case CV_32F: greyValues<float>(pixels, out); return true;
        case CV_64F: greyValues<double>(pixels, out); return true;
        default: return false;
    }
}

// What OpenCV's read at the file's own depth gave.
enum class DeepRead { Values, EightBits, NotRead };

// Fills `image` from OpenCV's decoding of the file at its own depth, when
// that holds more than 8 bits a sample.
DeepRead readAtDepth(const std::string& name, IMGFLT& image) {
    const cv::Mat pixels = decodeAtDepth(name);
    if (pixels.empty()) return DeepRead::NotRead;
    if (pixels.depth() == CV_8U || pixels.depth() == CV_8S) return DeepRead::EightBits;
    IMGFLT values(pixels.rows, pixels.cols);
    if (!greyValuesOf(pixels, values)) return DeepRead::EightBits;
    image = std::move(values);
    return DeepRead::Values;
}

// The 8-bit path: zkLe's grey read; a file of one bit a sample gives 1
// where the grey read gives 128 or more (its set, white pixels), else 0.
bool readEightBit(const std::string& name, bool binary, IMGFLT& image) {
    const cv::Mat grey = ocelo::decodeImage(name.c_str(), ocelo::kLoadGrey);
    if (grey.empty()) return false;
    IMGFLT values(grey.rows, grey.cols);
    for (int i = 0; i < grey.rows; ++i) {
        const uint8_t* in = grey.ptr<uint8_t>(i);
        float* row = values.row(i);
        for (int j = 0; j < grey.cols; ++j) row[j] = binary ? (in[j] >= 128 ? 1.0f : 0.0f) : in[j];
    }
    image = std::move(values);
    return true;
}

}  // namespace

void zkLeValores(IMGFLT& image, std::string name) {
    CABECALHO header;
    bool known = false;
    if (!ocelo::readClaimFits(name, 'v', kOperation, header, known)) return;
    if (ocelo::isLibraryFloatSuffix(name)) {
        leValores(image, name);
        return;
    }
    // The header tells the 8-bit files, which need no read at their depth.
    if (!known || header.bits > 8) {
        switch (readAtDepth(name, image)) {
            case DeepRead::Values: return;
            case DeepRead::NotRead: leValores(image, name); return;
            case DeepRead::EightBits: break;
        }
        // A file that claims deeper samples than OpenCV gives (a 16-bit
        // grey TIFF with alpha comes back in 8 bits) is refused rather than
        // read at a depth it does not have. Without a header, OpenCV's 8
        // bits are taken for the file's own.
        if (known) {
            erro(std::string("Erro ") + kOperation + ": profundidade nao suportada (" + std::to_string(header.bits) +
                     " bits): " + name,
                 "");
            return;
        }
    }
    if (!readEightBit(name, known && header.bits == 1 && header.channels == 1, image)) leValores(image, name);
}

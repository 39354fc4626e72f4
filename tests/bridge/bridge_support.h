// Shared pieces of the bridge tests: owners for the OpenCV objects a test
// creates, IplImage headers over a test's own buffer, and running a call
// under either mode of erro.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ocelo.h"

namespace bridge_test {

/// Same size and the same element at every position.
template <class Image>
bool samePixels(const Image& a, const Image& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    for (int i = 0; i < a.rows(); ++i)
        for (int j = 0; j < a.cols(); ++j)
            if (a(i, j) != b(i, j)) return false;
    return true;
}

/// Owns an IplImage (cvReleaseImage) or a CvMat (cvReleaseMat).
class Ipl {
public:
    explicit Ipl(IplImage* image = nullptr) : image_(image) {}
    ~Ipl() { cvReleaseImage(&image_); }
    Ipl(const Ipl&) = delete;
    Ipl& operator=(const Ipl&) = delete;
    IplImage* get() const { return image_; }
    IplImage* operator->() const { return image_; }

private:
    IplImage* image_;
};

class Mat {
public:
    explicit Mat(CvMat* matrix = nullptr) : matrix_(matrix) {}
    ~Mat() { cvReleaseMat(&matrix_); }
    Mat(const Mat&) = delete;
    Mat& operator=(const Mat&) = delete;
    CvMat* get() const { return matrix_; }
    CvMat* operator->() const { return matrix_; }

private:
    CvMat* matrix_;
};

/// An IplImage header over a buffer of the test's own, with a row step
/// chosen by the test; every byte starts as `fill`, so bytes that nothing
/// should touch can be checked afterwards.
class BufferImage {
public:
    BufferImage(int rows, int cols, int depth, int channels, int step, uint8_t fill)
        : header_(cvCreateImageHeader(cvSize(cols, rows), depth, channels)),
          bytes_(static_cast<size_t>(step) * (rows > 0 ? rows : 1), fill) {
        cvSetData(header_, bytes_.data(), step);
    }
    ~BufferImage() { cvReleaseImageHeader(&header_); }
    BufferImage(const BufferImage&) = delete;
    BufferImage& operator=(const BufferImage&) = delete;

    IplImage* get() const { return header_; }
    IplImage* operator->() const { return header_; }
    uint8_t* row(int i) { return bytes_.data() + static_cast<size_t>(i) * header_->widthStep; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    IplImage* header_;
    std::vector<uint8_t> bytes_;
};

/// The two behaviours of erro: the default handler throws Erro, a recording
/// handler notes the report and returns.
enum class ErroMode { Throwing, Returning };
inline const ErroMode kBothModes[] = {ErroMode::Throwing, ErroMode::Returning};

inline const char* modeName(ErroMode mode) {
    return mode == ErroMode::Throwing ? "default handler (throws)" : "recording handler (returns)";
}

/// Reports seen by the recording handler.
struct Recorded {
    std::vector<std::string> messages;
    std::vector<std::string> details;
};

inline Recorded& recorded() {
    static Recorded r;
    return r;
}

inline void recordingHandler(const std::string& message, const std::string& detail) {
    recorded().messages.push_back(message);
    recorded().details.push_back(detail);
}

/// Installs `handler` (null: the default one) for its lifetime and puts back
/// whatever handler was in place before; the record starts empty.
class HandlerScope {
public:
    explicit HandlerScope(ErroHandler handler) : previous_(setErroHandler(handler)) { recorded() = Recorded{}; }
    ~HandlerScope() { setErroHandler(previous_); }
    HandlerScope(const HandlerScope&) = delete;
    HandlerScope& operator=(const HandlerScope&) = delete;

private:
    ErroHandler previous_;
};

/// Runs `call` in `mode` and checks that it makes exactly one report,
/// `message` with an empty detail: thrown as Erro by the default handler, or
/// recorded (and the call returning normally) by the recording handler.
template <class Call>
void expectReport(ErroMode mode, const std::string& message, Call&& call) {
    if (mode == ErroMode::Throwing) {
        HandlerScope scope(nullptr);
        try {
            call();
            ADD_FAILURE() << "no Erro thrown; expected \"" << message << "\"";
        } catch (const Erro& e) {
            EXPECT_EQ(std::string(e.what()), message);
            EXPECT_EQ(e.detail(), "");
        }
        return;
    }
    HandlerScope scope(&recordingHandler);
    try {
        call();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "threw under a returning handler: " << e.what();
        return;
    }
    ASSERT_EQ(recorded().messages.size(), 1u) << "expected one report \"" << message << "\"";
    EXPECT_EQ(recorded().messages[0], message);
    EXPECT_EQ(recorded().details[0], "");
}

}  // namespace bridge_test

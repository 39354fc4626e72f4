// Shared pieces of the bridge tests: IplImage headers over a test's own
// buffer, and running a call under either mode of erro.
#pragma once

#include <gtest/gtest.h>

#include <opencv2/core/core_c.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/cv_owners.h"
#include "common/erro_scopes.h"
#include "common/same_pixels.h"
#include "ocelo.h"

namespace bridge_test {

using testcommon::OwnedIpl;
using testcommon::OwnedMat;
using testcommon::RecordErros;
using testcommon::ThrowErros;
using testcommon::samePixels;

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

/// Runs `call` in `mode` and checks that it makes exactly one report,
/// `message` with an empty detail: thrown as Erro by the default handler, or
/// recorded (and the call returning normally) by the recording handler.
template <class Call>
void expectReport(ErroMode mode, const std::string& message, Call&& call) {
    if (mode == ErroMode::Throwing) {
        ThrowErros throwing;
        try {
            call();
            ADD_FAILURE() << "no Erro thrown; expected \"" << message << "\"";
        } catch (const Erro& e) {
            EXPECT_EQ(std::string(e.what()), message);
            EXPECT_EQ(e.detail(), "");
        }
        return;
    }
    RecordErros recording;
    try {
        call();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "threw under a returning handler: " << e.what();
        return;
    }
    ASSERT_EQ(RecordErros::messages().size(), 1u) << "expected one report \"" << message << "\"";
    EXPECT_EQ(RecordErros::messages()[0], message);
    EXPECT_EQ(RecordErros::details()[0], "");
}

}  // namespace bridge_test

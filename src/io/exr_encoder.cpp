// OpenEXR into memory through the OpenEXR library: float channels (Y, or B,
// G, R and A), ZIP compressed scanlines, as OpenCV's writer makes them.
#include <ImfChannelList.h>
#include <ImfCompression.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>

#include <cstring>
#include <exception>
#include <string>

#include "own_encoders.h"

namespace ocelo {

namespace {

// The stream that the writer fills; it seeks back to fill in the offsets
// of the scanline blocks.
class MemoryStream : public Imf::OStream {
public:
    MemoryStream() : Imf::OStream("memory") {}
    void write(const char c[], int n) override {
        const size_t end = at_ + static_cast<size_t>(n);
        if (end > bytes.size()) bytes.resize(end);
        std::memcpy(bytes.data() + at_, c, static_cast<size_t>(n));
        at_ = end;
    }
    uint64_t tellp() override { return at_; }
    void seekp(uint64_t position) override { at_ = static_cast<size_t>(position); }

    std::vector<uint8_t> bytes;

private:
    size_t at_ = 0;
};

}  // namespace

void encodeExr(const cv::Mat& pixels, std::vector<uint8_t>& out) {
    const int channels = pixels.channels();
    if (channels != 1 && channels != 3 && channels != 4) CV_Error(cv::Error::StsBadArg, "EXR holds 1, 3 or 4 channels");
    if (pixels.depth() != CV_32F) CV_Error(cv::Error::StsBadArg, "EXR is written from float data only");
    // The channels in the matrix's order: grey, or blue, green, red, alpha.
    static const char* const kNames[2][4] = {{"Y"}, {"B", "G", "R", "A"}};
    const char* const* names = kNames[channels == 1 ? 0 : 1];
    try {
        Imf::Header header(pixels.cols, pixels.rows);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::FrameBuffer frame;
        const size_t pixel_bytes = sizeof(float) * channels;
        char* base = const_cast<char*>(reinterpret_cast<const char*>(pixels.data));
        for (int c = 0; c < channels; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
            frame.insert(names[c], Imf::Slice(Imf::FLOAT, base + c * sizeof(float), pixel_bytes, pixels.step[0]));
        }
        MemoryStream stream;
        {
            Imf::OutputFile file(stream, header);
            file.setFrameBuffer(frame);
            file.writePixels(pixels.rows);
        }  // the file is complete once the writer is closed
        out.insert(out.end(), stream.bytes.begin(), stream.bytes.end());
    } catch (const std::exception& e) {
        CV_Error(cv::Error::StsError, std::string("EXR encoding failed: ") + e.what());
    }
}

}  // namespace ocelo

// JPEG 2000 into memory through libopenjp2: its stream calls write into a
// growing buffer, which the JP2 writer also seeks back into to fill in box
// lengths.
#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "own_encoders.h"

namespace ocelo {

namespace {

// The buffer that the stream writes into, and where the next write goes.
struct MemoryStream {
    std::vector<uint8_t> bytes;
    // Between calls this is at most bytes.size(): a skip or seek past the end grows the buffer to
    // match.
    size_t at = 0;
};

// Overwrites what lies at the position and grows the buffer only for what passes its end. With 100
// bytes held, 8 bytes written at 40 leave the size at 100, while 8 written at 98 make it 106.
OPJ_SIZE_T writeBytes(void* from, OPJ_SIZE_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    const size_t end = s->at + count;
    if (end > s->bytes.size()) s->bytes.resize(end);
    std::memcpy(s->bytes.data() + s->at, from, count);
    s->at += count;
    return count;
}

// Moves relative to the current position, backwards for a negative count. A move before the start
// returns -1 and changes nothing; one past the end fills the gap with zeros.
OPJ_OFF_T skipBytes(OPJ_OFF_T count, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (count < 0 && static_cast<size_t>(-count) > s->at) return -1;
    s->at = static_cast<size_t>(static_cast<OPJ_OFF_T>(s->at) + count);
    if (s->at > s->bytes.size()) s->bytes.resize(s->at);
    return count;
}

// Unlike skipBytes, this takes an absolute position. The bytes after it are kept, so a length can
// be filled in without losing the data that follows.
OPJ_BOOL seekTo(OPJ_OFF_T position, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (position < 0) return OPJ_FALSE;
    s->at = static_cast<size_t>(position);
    if (s->at > s->bytes.size()) s->bytes.resize(s->at);
    return OPJ_TRUE;
}

// The library's messages, kept for the exception.
void keepMessage(const char* message, void* user) {
    auto* kept = static_cast<std::string*>(user);
    // The first message stays and later ones are ignored; the trailing newline goes because the
    // text ends an exception's message.
    if (kept->empty()) {
        *kept = message;
        while (!kept->empty() && kept->back() == '\n') kept->pop_back();
    }
}
void dropMessage(const char*, void*) {}

struct CodecCloser {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct StreamCloser {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct ImageCloser {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// OpenCV's writer keeps the default six resolution levels, which need a
// side of 32 pixels; smaller images get as many as their sides allow.
int resolutionLevels(int rows, int cols) {
    // A smaller side of 5 gives 3 levels: 5 >> 1 = 2 and 5 >> 2 = 1 each add one, and 5 >> 3 = 0
    // stops. A side of 1 gives 1.
    int levels = 1;
    while (levels < 6 && (std::min(rows, cols) >> levels) > 0) ++levels;
    return levels;
}

// Component c of the file: red, green, blue (then alpha) from OpenCV's blue, green, red order.
int sourceChannel(int c, int channels) { return channels >= 3 && c < 3 ? 2 - c : c; }

// Splits OpenCV's interleaved pixels into one plane per component. Sample must match the matrix's
// depth, since ptr reinterprets the row's bytes without converting them.
template <class Sample>
void fillComponents(const cv::Mat& pixels, opj_image_t* image) {
    const int channels = pixels.channels();
    for (int c = 0; c < channels; ++c) {
        OPJ_INT32* to = image->comps[c].data;
        const int from = sourceChannel(c, channels);
        for (int i = 0; i < pixels.rows; ++i) {
            // The row is looked up each time because a matrix may have gaps between rows, while
            // the component's plane has none and `to` simply runs on.
            const Sample* row = pixels.ptr<Sample>(i);
            for (int j = 0; j < pixels.cols; ++j) *to++ = row[j * channels + from];
        }
    }
}

}  // namespace

// Appends the finished file to `out` and keeps what was there; nothing is added when encoding
// throws.
void encodeJpeg2000(const cv::Mat& pixels, std::vector<uint8_t>& out) {
    const int channels = pixels.channels();
    // This also keeps the component index within the array of four below.
    if (channels != 1 && channels != 3 && channels != 4) {
        CV_Error(cv::Error::StsBadArg, "JPEG 2000 holds 1, 3 or 4 channels");
    }
    if (pixels.depth() != CV_8U && pixels.depth() != CV_16U) {
        CV_Error(cv::Error::StsBadArg, "JPEG 2000 is written from 8- or 16-bit data");
    }
    const OPJ_UINT32 precision = pixels.depth() == CV_8U ? 8 : 16;

    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.tcp_numlayers = 1;
    // The rate is a compression ratio, used because cp_disto_alloc is set: the single layer aims
    // at a quarter of the raw size. A 100 x 100 image of three 8-bit channels, 30000 bytes raw,
    // aims at about 7500, so detail may be lost.
    parameters.tcp_rates[0] = 4;
    parameters.cp_disto_alloc = 1;
    parameters.tcp_mct = 0;  // no colour transform, as OpenCV's writer
    parameters.numresolution = resolutionLevels(pixels.rows, pixels.cols);

    opj_image_cmptparm_t components[4];
    // Fields not set in the loop, such as the component offsets, must be zero.
    std::memset(components, 0, sizeof components);
    for (int c = 0; c < channels; ++c) {
        components[c].dx = components[c].dy = 1;
        components[c].w = static_cast<OPJ_UINT32>(pixels.cols);
        components[c].h = static_cast<OPJ_UINT32>(pixels.rows);
        components[c].prec = precision;
        components[c].sgnd = 0;
    }
    const OPJ_COLOR_SPACE space = channels >= 3 ? OPJ_CLRSPC_SRGB : OPJ_CLRSPC_GRAY;
    std::unique_ptr<opj_image_t, ImageCloser> image(
        opj_image_create(static_cast<OPJ_UINT32>(channels), components, space));
    if (!image) throw std::bad_alloc();
    image->x0 = image->y0 = 0;
    // With the origin at 0 and a sampling step of 1, the far corner of the image's grid equals its
    // width and height.
    image->x1 = static_cast<OPJ_UINT32>(pixels.cols);
    image->y1 = static_cast<OPJ_UINT32>(pixels.rows);
    // Marks the fourth component as opacity, not a further colour; sourceChannel leaves it in
    // fourth place.
    if (channels == 4) image->comps[3].alpha = 1;
    if (precision == 8) {
        fillComponents<uint8_t>(pixels, image.get());
    } else {
        fillComponents<uint16_t>(pixels, image.get());
    }

    std::unique_ptr<opj_codec_t, CodecCloser> codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec) throw std::bad_alloc();
    std::string message;
    // The handlers are set before the encoder's set-up so that a failure there already has its
    // reason in `message`.
    opj_set_error_handler(codec.get(), keepMessage, &message);
    opj_set_warning_handler(codec.get(), dropMessage, nullptr);
    opj_set_info_handler(codec.get(), dropMessage, nullptr);
    if (!opj_setup_encoder(codec.get(), &parameters, image.get())) {
        CV_Error(cv::Error::StsError, "JPEG 2000 encoder set-up failed: " + message);
    }

    // Declared before the stream, so it is destroyed after it: the stream holds a pointer to it.
    MemoryStream sink;
    std::unique_ptr<opj_stream_t, StreamCloser> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) throw std::bad_alloc();
    // There is no function to free the user data, because the sink is a local variable and not the
    // stream's to release.
    opj_stream_set_user_data(stream.get(), &sink, nullptr);
    opj_stream_set_write_function(stream.get(), writeBytes);
    opj_stream_set_skip_function(stream.get(), skipBytes);
    opj_stream_set_seek_function(stream.get(), seekTo);
    // The three steps must run in this order, and the first failure skips the rest, so a partly
    // written sink never reaches `out`.
    const bool encoded = opj_start_compress(codec.get(), image.get(), stream.get()) &&
                         opj_encode(codec.get(), stream.get()) && opj_end_compress(codec.get(), stream.get());
    if (!encoded) CV_Error(cv::Error::StsError, "JPEG 2000 encoding failed: " + message);
    // Ending the compression has flushed every byte into the buffer.
    out.insert(out.end(), sink.bytes.begin(), sink.bytes.end());
}

}  // namespace ocelo

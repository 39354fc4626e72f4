// JPEG through libjpeg, written at quality 95 as grey or RGB, read into grey
// (one-component files) or RGB (libjpeg converts the others, as far as it can).
//
// libjpeg reports errors by calling a function that must not return; here it
// longjmps back into the small functions below, which own only C state, so
// no C++ destructor is ever jumped over. Its messages are kept quiet. Warnings
// about corrupt or missing data count as errors, so a damaged file is never
// handed back half decoded.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

#include "bytes.h"
#include "formats.h"
#include "read_caps.h"
#include "vimbra/io.h"

namespace vimbra::io {

namespace {

// More progressive scans than any real file carries; past this a file is refused.
constexpr int kMaxScans = 1000;

// Decoded rows are gathered in bands of about this many bytes.
constexpr size_t kBandBytes = size_t{8} << 20;

struct ErrorManager {
    jpeg_error_mgr pub;  // first, so the libjpeg pointer converts back
    std::jmp_buf jump;
    Fail reason;
};

ErrorManager* managerOf(j_common_ptr cinfo) { return reinterpret_cast<ErrorManager*>(cinfo->err); }

Fail reasonOf(int code) {
    switch (code) {
        case JERR_INPUT_EOF:
        case JERR_INPUT_EMPTY:
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER: return why::truncated;
        case JERR_IMAGE_TOO_BIG:
        case JERR_WIDTH_OVERFLOW:
        case JERR_EMPTY_IMAGE:
        case JERR_NO_BACKING_STORE:
        case JERR_OUT_OF_MEMORY: return why::dimensions;
        case JERR_CONVERSION_NOTIMPL:
        case JERR_NOT_COMPILED: return why::unsupported;
        default: return why::content;
    }
}

[[noreturn]] void fail(j_common_ptr cinfo, Fail reason) {
    ErrorManager* manager = managerOf(cinfo);
    if (!manager->reason) manager->reason = reason;
    std::longjmp(manager->jump, 1);
}

void onError(j_common_ptr cinfo) { fail(cinfo, reasonOf(cinfo->err->msg_code)); }

void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    switch (cinfo->err->msg_code) {
        case JWRN_ADOBE_XFORM:
        case JWRN_EXTRANEOUS_DATA:
        case JWRN_JFIF_MAJOR:
        case JWRN_BOGUS_ICC: ++cinfo->err->num_warnings; return;  // harmless to the pixels
        default: fail(cinfo, reasonOf(cinfo->err->msg_code));
    }
}

void onOutput(j_common_ptr) {}

void onProgress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans) {
        fail(cinfo, why::content);
    }
}

void installErrors(ErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = onError;
    manager.pub.emit_message = onMessage;
    manager.pub.output_message = onOutput;
    manager.reason = nullptr;
}

struct Reader {
    jpeg_decompress_struct cinfo;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    bool created;
};

// Creates the decompressor and reads the header; the output is grey or RGB.
Fail readerOpen(Reader* r, const uint8_t* data, size_t size) {
    installErrors(r->errors);
    r->cinfo.err = &r->errors.pub;
    if (setjmp(r->errors.jump)) return r->errors.reason;
    jpeg_create_decompress(&r->cinfo);
    r->created = true;
    r->cinfo.mem->max_memory_to_use = static_cast<long>(2 * kMaxImageBytes);
    r->progress.progress_monitor = onProgress;
    r->cinfo.progress = &r->progress;
    jpeg_mem_src(&r->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&r->cinfo, TRUE);
    r->cinfo.out_color_space = r->cinfo.jpeg_color_space == JCS_GRAYSCALE ? JCS_GRAYSCALE : JCS_RGB;
    return nullptr;
}

Fail readerStart(Reader* r) {
    if (setjmp(r->errors.jump)) return r->errors.reason;
    jpeg_start_decompress(&r->cinfo);
    return nullptr;
}

// Decodes the next `count` rows into `pixels`, `stride` bytes apart.
Fail readerRows(Reader* r, uint8_t* pixels, size_t count, size_t stride) {
    if (setjmp(r->errors.jump)) return r->errors.reason;
    for (size_t k = 0; k < count; ++k) {
        JSAMPROW row = pixels + k * stride;
        if (jpeg_read_scanlines(&r->cinfo, &row, 1) != 1) return why::truncated;
    }
    return nullptr;
}

Fail readerFinish(Reader* r) {
    if (setjmp(r->errors.jump)) return r->errors.reason;
    jpeg_finish_decompress(&r->cinfo);
    return nullptr;
}

void readerClose(Reader* r) {
    if (r->created) jpeg_destroy_decompress(&r->cinfo);
}

struct Writer {
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    unsigned char* buffer;  // malloc'ed by libjpeg; the caller frees it
    unsigned long size;
    bool created;
};

Fail writerEncode(Writer* w, const uint8_t* pixels, int rows, int cols, int components) {
    installErrors(w->errors);
    w->cinfo.err = &w->errors.pub;
    if (setjmp(w->errors.jump)) {
        if (w->created) jpeg_destroy_compress(&w->cinfo);
        return w->errors.reason;
    }
    jpeg_create_compress(&w->cinfo);
    w->created = true;
    jpeg_mem_dest(&w->cinfo, &w->buffer, &w->size);
    w->cinfo.image_width = static_cast<JDIMENSION>(cols);
    w->cinfo.image_height = static_cast<JDIMENSION>(rows);
    w->cinfo.input_components = components;
    w->cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&w->cinfo);
    jpeg_set_quality(&w->cinfo, 95, TRUE);
    jpeg_start_compress(&w->cinfo, TRUE);
    const size_t stride = static_cast<size_t>(cols) * components;
    while (w->cinfo.next_scanline < w->cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(pixels) + w->cinfo.next_scanline * stride;
        jpeg_write_scanlines(&w->cinfo, &row, 1);
    }
    jpeg_finish_compress(&w->cinfo);
    jpeg_destroy_compress(&w->cinfo);
    w->created = false;
    return nullptr;
}

Fail encode(const uint8_t* pixels, int rows, int cols, int components, std::vector<uint8_t>& out) {
    if (rows > JPEG_MAX_DIMENSION || cols > JPEG_MAX_DIMENSION) return why::dimensions;
    Writer w{};
    const Fail f = writerEncode(&w, pixels, rows, cols, components);
    if (!f) out.insert(out.end(), w.buffer, w.buffer + w.size);
    std::free(w.buffer);
    return f ? why::unwritable : nullptr;
}

// Rows are decoded into bands first and the image is made only when all
// of them are in, so a short file that claims a large image costs little.
template <class Image>
Fail decodeInto(Reader* r, Kind kind, DecodedImage& out) {
    const int64_t rows = r->cinfo.image_height, cols = r->cinfo.image_width;
    if (Fail f = checkDims(rows, cols, kind)) return f;
    if (Fail f = readerStart(r)) return f;
    const size_t stride = static_cast<size_t>(cols) * (kind == Kind::Grey ? 1 : 3);
    const size_t band_rows = std::max<size_t>(1, kBandBytes / stride);
    std::vector<std::vector<uint8_t>> bands;
    for (size_t done = 0; done < static_cast<size_t>(rows);) {
        const size_t count = std::min(band_rows, static_cast<size_t>(rows) - done);
        bands.emplace_back(count * stride);
        if (Fail f = readerRows(r, bands.back().data(), count, stride)) return f;
        done += count;
    }
    if (Fail f = readerFinish(r)) return f;
    Image image(static_cast<int>(rows), static_cast<int>(cols));
    uint8_t* to = reinterpret_cast<uint8_t*>(image.data());
    for (std::vector<uint8_t>& band : bands) {
        std::copy(band.begin(), band.end(), to);
        to += band.size();
        std::vector<uint8_t>().swap(band);
    }
    out.kind = kind;
    if constexpr (std::is_same_v<Image, IMGGRY>) {
        out.grey = std::move(image);
    } else {
        out.colour = std::move(image);
    }
    return nullptr;
}

}  // namespace

Fail readJpeg(const uint8_t* data, size_t size, DecodedImage& out) {
    if (size < 3 || data[0] != 0xFF || data[1] != 0xD8 || data[2] != 0xFF) return why::unknown;
    Reader r{};
    Fail f = readerOpen(&r, data, size);
    if (!f) {
        f = r.cinfo.out_color_space == JCS_GRAYSCALE ? decodeInto<IMGGRY>(&r, Kind::Grey, out)
                                                      : decodeInto<IMGCOR>(&r, Kind::Colour, out);
    }
    readerClose(&r);
    return f;
}

// Walks the markers up to the first frame header and reads its sides and
// component count there.
int probeJpeg(const uint8_t* d, size_t size) {
    if (size < 3 || d[0] != 0xFF || d[1] != 0xD8 || d[2] != 0xFF) return 0;
    size_t at = 2;
    for (;;) {
        if (at >= size || d[at] != 0xFF) return 0;
        while (at < size && d[at] == 0xFF) ++at;  // fill bytes
        if (at >= size) return 0;
        const uint8_t marker = d[at++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
        if (marker == 0xD9 || marker == 0xDA) return 0;                       // no frame header first
        if (size - at < 2) return 0;
        const size_t length = u16be(d + at);
        if (length < 2 || size - at < length) return 0;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (length < 8) return 0;
            const int64_t rows = u16be(d + at + 3), cols = u16be(d + at + 5);
            const int components = d[at + 7];
            if (components != 1 && components != 3) return 0;
            if (checkDims(rows, cols, components == 1 ? Kind::Grey : Kind::Colour)) return 0;
            return components == 1 ? kJpegGrey : kJpegColour;
        }
        at += length;
    }
}

Fail encodeJpeg(const IMGGRY& image, std::vector<uint8_t>& out) {
    return encode(image.data(), image.rows(), image.cols(), 1, out);
}

Fail encodeJpeg(const IMGCOR& image, std::vector<uint8_t>& out) {
    return encode(reinterpret_cast<const uint8_t*>(image.data()), image.rows(), image.cols(), 3, out);
}

}  // namespace vimbra::io

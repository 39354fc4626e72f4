// Headers of the image library's own formats: its binary form (img), its
// text form (txt), level-4 MAT-files and TGA, read as its readers read them.
#include <cstring>
#include <string>

#include "header_claim.h"

namespace ocelo {

bool nativeHeader(HeaderBytes& in, CABECALHO& header) {
    // "VIMBRAIMG", a kind byte (1 grey, 2 colour, 3 float), rows, cols.
    uint32_t kind, rows, cols;
    if (!in.u8(9, kind) || !in.u32(10, false, rows) || !in.u32(14, false, cols)) return false;
    if (kind < 1 || kind > 3) return false;
    return setClaim(header, "img", rows, cols, kind == 2 ? 3 : 1, kind == 3 ? 32 : 8, false);
}

bool textHeader(HeaderBytes& in, CABECALHO& header) {
    // "IMGxxx rows cols" on the first line.
    char kind[6];
    if (!in.read(0, kind, 6)) return false;
    HeaderText text(in, 6);
    int64_t rows, cols;
    if (!textNumber(text, false, rows) || !textNumber(text, false, cols)) return false;
    const std::string name(kind, 6);
    const int channels = name == "IMGCOR" ? 3 : 1;
    const int bits = name == "IMGBIN" ? 1 : name == "IMGFLT" ? 32 : 8;
    return setClaim(header, "txt", rows, cols, channels, bits, false);
}

bool matHeader(HeaderBytes& in, CABECALHO& header) {
    // type (M O P T digits), rows, cols, imagf, name length, name. The
    // matrix name tells the image kind; others are grey for uint8 data
    // (precision 5) and float for the rest, whose bits the precision gives.
    uint32_t type, rows, cols, name_length;
    if (!in.u32(0, false, type) || !in.u32(4, false, rows) || !in.u32(8, false, cols) ||
        !in.u32(16, false, name_length))
        return false;
    uint32_t imagf;
    if (!in.u32(12, false, imagf)) return false;
    // Little-endian full matrices of real numbers only, as the reader takes.
    if (type >= 1000 || type / 100 % 10 != 0 || type % 10 != 0 || imagf != 0) return false;
    if (name_length < 1 || name_length > 4096) return false;
    const int precision = static_cast<int>(type / 10 % 10);
    if (precision > 5) return false;
    char name[8] = {};
    const size_t read = name_length < 7 ? name_length : 7;
    if (!in.read(20, name, read)) return false;
    const std::string matrix(name, strnlen(name, read));
    static const int kBits[6] = {64, 32, 32, 16, 16, 8};
    int channels = 1, bits = kBits[precision];
    if (matrix == "imgbin") bits = 1;
    if (matrix == "imgcor") channels = 3, bits = 8;
    if (matrix == "imggry") bits = 8;
    if (matrix == "imgflt") bits = 32;
    return setClaim(header, "mat", static_cast<int32_t>(rows), static_cast<int32_t>(cols), channels, bits, false);
}

bool tgaHeader(HeaderBytes& in, CABECALHO& header) {
    // No magic: a plausible header (as the image library's reader judges
    // one) and a file long enough for its pixels or its run-length packets.
    uint8_t h[18];
    if (!in.read(0, h, sizeof h)) return false;
    const int id_length = h[0], map_type = h[1], type = h[2], depth = h[16], descriptor = h[17];
    if (map_type != 0 || (type != 2 && type != 3 && type != 10 && type != 11)) return false;
    const bool grey = type == 3 || type == 11;
    if (grey ? depth != 8 : depth != 24 && depth != 32) return false;
    if ((descriptor & 0xC0) != 0 || (descriptor & 0x0F) > 8) return false;
    const uint64_t cols = h[12] | uint64_t{h[13]} << 8;
    const uint64_t rows = h[14] | uint64_t{h[15]} << 8;
    if (rows == 0 || cols == 0) return false;
    const uint64_t data = 18 + static_cast<uint64_t>(id_length);
    if (in.size() < data) return false;
    const uint64_t room = in.size() - data, pixels = rows * cols, bytes = static_cast<uint64_t>(depth / 8);
    const bool fits = type >= 10 ? room / (1 + bytes) >= (pixels + 127) / 128 : room / bytes >= pixels;
    if (!fits) return false;
    return setClaim(header, "tga", static_cast<int64_t>(rows), static_cast<int64_t>(cols), grey ? 1 : 3, 8, false);
}

}  // namespace ocelo

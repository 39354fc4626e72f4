// Headers of OpenEXR, JPEG 2000 (jp2 boxes and bare j2k codestreams) and
// DICOM files, whose sides lie among attributes, boxes or data elements.
#include <algorithm>
#include <cstring>
#include <string>

#include "header_claim.h"

namespace ocelo {

namespace {

// A NUL-terminated name of at most `longest` characters at `at`; false when
// it is longer or cut short. `at` moves past the NUL.
bool readName(HeaderBytes& in, uint64_t& at, size_t longest, std::string& name) {
    name.clear();
    for (size_t k = 0; k <= longest; ++k) {
        uint32_t c;
        if (!in.u8(at++, c)) return false;
        if (c == 0) return true;
        name += static_cast<char>(c);
    }
    return false;
}

}  // namespace

bool exrHeader(HeaderBytes& in, CABECALHO& header) {
    // Magic, version word, then attributes: name, type name, size, value,
    // up to an empty name. The data window gives the sides, the channel
    // list the channels and their bits (1 half: 16, 0 uint and 2 float: 32).
    uint64_t at = 8;
    int64_t rows = 0, cols = 0;
    int channels = 0, bits = 0;
    std::string name, type;
    for (int attributes = 0; attributes < 1024; ++attributes) {
        if (!readName(in, at, 255, name)) return false;
        if (name.empty()) return setClaim(header, "exr", rows, cols, channels, bits, true);
        uint32_t size;
        if (!readName(in, at, 255, type) || !in.u32(at, false, size)) return false;
        at += 4;
        if (name == "dataWindow" && type == "box2i" && size == 16) {
            uint32_t box[4];
            for (int k = 0; k < 4; ++k) {
                if (!in.u32(at + 4 * k, false, box[k])) return false;
            }
            cols = int64_t{static_cast<int32_t>(box[2])} - static_cast<int32_t>(box[0]) + 1;
            rows = int64_t{static_cast<int32_t>(box[3])} - static_cast<int32_t>(box[1]) + 1;
        } else if (name == "channels" && type == "chlist") {
            uint64_t entry = at;
            channels = 0;
            while (entry < at + size && channels < 1024) {
                std::string channel;
                if (!readName(in, entry, 255, channel)) return false;
                if (channel.empty()) break;
                uint32_t pixel_type;
                if (!in.u32(entry, false, pixel_type)) return false;
                bits = std::max(bits, pixel_type == 1 ? 16 : 32);
                entry += 16;
                ++channels;
            }
        }
        at += size;
    }
    return false;
}

bool jp2Header(HeaderBytes& in, CABECALHO& header) {
    // Boxes: length, type (a length of 1 gives an 8-byte one after the
    // type, 0 runs to the end). The jp2h box holds ihdr: height, width,
    // components, bits per component less one (255: they differ).
    uint64_t at = 0;
    uint64_t end = in.size();
    for (int boxes = 0; boxes < 1024 && at + 8 <= end; ++boxes) {
        uint32_t length32;
        uint8_t type[4];
        if (!in.u32(at, true, length32) || !in.read(at + 4, type, 4)) return false;
        uint64_t length = length32, body = at + 8;
        if (length32 == 1) {
            if (!in.u64(at + 8, true, length)) return false;
            body = at + 16;
        } else if (length32 == 0) {
            length = end - at;
        }
        if (length < body - at || length > end - at) return false;
        if (std::memcmp(type, "jp2h", 4) == 0) {
            // Into the header box.
            end = at + length;
            at = body;
            continue;
        }
        if (std::memcmp(type, "ihdr", 4) == 0) {
            uint32_t rows, cols, components, depth;
            if (!in.u32(body, true, rows) || !in.u32(body + 4, true, cols) || !in.u16(body + 8, true, components) ||
                !in.u8(body + 10, depth))
                return false;
            const int bits = depth == 255 ? 16 : static_cast<int>(depth & 0x7F) + 1;
            return setClaim(header, "jp2", rows, cols, static_cast<int>(components), bits, true);
        }
        at += length;
    }
    return false;
}

bool j2kHeader(HeaderBytes& in, CABECALHO& header) {
    // SOC, SIZ: length, capabilities, the reference grid's size and the
    // image's offset in it, the tiles', then the components, each with its
    // bits less one (and a sign bit) and its subsampling.
    uint32_t xsiz, ysiz, xosiz, yosiz, components, depth;
    if (!in.u32(8, true, xsiz) || !in.u32(12, true, ysiz) || !in.u32(16, true, xosiz) || !in.u32(20, true, yosiz) ||
        !in.u16(40, true, components) || !in.u8(42, depth))
        return false;
    if (xosiz >= xsiz || yosiz >= ysiz) return false;
    return setClaim(header, "j2k", int64_t{ysiz} - yosiz, int64_t{xsiz} - xosiz, static_cast<int>(components),
                    static_cast<int>(depth & 0x7F) + 1, true);
}

bool dicomHeader(HeaderBytes& in, CABECALHO& header) {
    // After the 128-byte preamble and "DICM", data elements: group,
    // element, then in explicit VR form two letters and a 16-bit length
    // (or, for OB, OW, OF, SQ, UT, UN and the like, two zero bytes and a
    // 32-bit length), in implicit form a 32-bit length. The file meta
    // elements (group 2) are explicit little-endian; their transfer syntax
    // tells the rest's form. Samples per pixel (0028,0002), rows
    // (0028,0010), columns (0028,0011), bits allocated (0028,0100).
    uint64_t at = 132;
    bool implicit = false, big = false;
    uint32_t samples = 1, rows = 0, cols = 0, bits = 0;
    for (int elements = 0; elements < 4096; ++elements) {
        uint32_t group, element;
        const bool meta = [&] {
            uint32_t g;
            return in.u16(at, false, g) && g == 2;
        }();
        const bool e_big = meta ? false : big;
        if (!in.u16(at, e_big, group) || !in.u16(at + 2, e_big, element)) return false;
        if (group > 0x0028 || (group == 0x7FE0)) break;
        uint64_t length;
        uint64_t value;
        if (!meta && implicit) {
            uint32_t l;
            if (!in.u32(at + 4, e_big, l)) return false;
            length = l;
            value = at + 8;
        } else {
            uint8_t vr[2];
            if (!in.read(at + 4, vr, 2)) return false;
            const std::string v(reinterpret_cast<const char*>(vr), 2);
            if (v == "OB" || v == "OW" || v == "OF" || v == "OD" || v == "OL" || v == "SQ" || v == "UT" ||
                v == "UN" || v == "UC" || v == "UR" || v == "OV" || v == "SV" || v == "UV") {
                uint32_t l;
                if (!in.u32(at + 8, e_big, l)) return false;
                length = l;
                value = at + 12;
            } else {
                uint32_t l;
                if (!in.u16(at + 6, e_big, l)) return false;
                length = l;
                value = at + 8;
            }
        }
        // A sequence of undefined length cannot be stepped over here.
        if (length == 0xFFFFFFFFu) return false;
        if (group == 2 && element == 0x0010) {
            char uid[65] = {};
            if (length > 64 || !in.read(value, uid, static_cast<size_t>(length))) return false;
            std::string syntax(uid);
            while (!syntax.empty() && (syntax.back() == ' ' || syntax.back() == '\0')) syntax.pop_back();
            implicit = syntax == "1.2.840.10008.1.2";
            big = syntax == "1.2.840.10008.1.2.2";
        }
        if (group == 0x0028 && length == 2) {
            uint32_t v;
            if (!in.u16(value, e_big, v)) return false;
            if (element == 0x0002) samples = v;
            if (element == 0x0010) rows = v;
            if (element == 0x0011) cols = v;
            if (element == 0x0100) bits = v;
        }
        at = value + length;
    }
    return setClaim(header, "dicom", rows, cols, static_cast<int>(samples), static_cast<int>(bits), true);
}

}  // namespace ocelo

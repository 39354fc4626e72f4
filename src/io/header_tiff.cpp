// Headers of TIFF and BigTIFF files: the first directory's sides, samples
// and bits.
#include <algorithm>

#include "bridge/memory_budget.h"
#include "header_claim.h"

namespace ocelo {

namespace {

// Tags of the first directory that the claim needs.
constexpr uint32_t kWidth = 256, kLength = 257, kBitsPerSample = 258, kSamplesPerPixel = 277;

// The first value of a directory entry of type SHORT (3), LONG (4) or LONG8
// (16), whose value lies in the entry when it fits there.
bool entryValue(HeaderBytes& in, uint64_t entry, bool big, bool big_tiff, uint64_t& value) {
    uint32_t type;
    if (!in.u16(entry + 2, big, type)) return false;
    const uint64_t at = entry + (big_tiff ? 12 : 8);
    // Only the first value is read; for SHORT and LONG it is at the entry's
    // value field whether or not the others fit there, if count fits too.
    uint64_t count;
    uint32_t count32;
    if (big_tiff ? !in.u64(entry + 4, big, count) : !in.u32(entry + 4, big, count32)) return false;
    if (!big_tiff) count = count32;
    const uint64_t size = type == 3 ? 2 : type == 4 ? 4 : type == 16 ? 8 : 0;
    if (size == 0 || count == 0) return false;
    uint64_t where = at;
    if (count * size > (big_tiff ? 8u : 4u)) {
        uint32_t offset32;
        if (big_tiff ? !in.u64(at, big, where) : !in.u32(at, big, offset32)) return false;
        if (!big_tiff) where = offset32;
    }
    if (size == 2) {
        uint32_t v;
        if (!in.u16(where, big, v)) return false;
        value = v;
    } else if (size == 4) {
        uint32_t v;
        if (!in.u32(where, big, v)) return false;
        value = v;
    } else if (!in.u64(where, big, value)) {
        return false;
    }
    return true;
}

}  // namespace

bool tiffHeader(HeaderBytes& in, CABECALHO& header) {
    uint8_t order[2];
    uint32_t version;
    if (!in.read(0, order, 2)) return false;
    const bool big = order[0] == 'M';
    if (!in.u16(2, big, version)) return false;
    const bool big_tiff = version == 43;
    uint64_t directory;
    if (big_tiff) {
        if (!in.u64(8, big, directory)) return false;
    } else {
        uint32_t d;
        if (!in.u32(4, big, d)) return false;
        directory = d;
    }
    uint64_t entries;
    if (big_tiff) {
        if (!in.u64(directory, big, entries)) return false;
    } else {
        uint32_t e;
        if (!in.u16(directory, big, e)) return false;
        entries = e;
    }
    if (entries == 0 || entries > 4096) return false;
    uint64_t cols = 0, rows = 0, bits = 1, samples = 1;
    const uint64_t first = directory + (big_tiff ? 8 : 2);
    const uint64_t size = big_tiff ? 20 : 12;
    for (uint64_t k = 0; k < entries; ++k) {
        const uint64_t entry = first + k * size;
        uint32_t tag;
        if (!in.u16(entry, big, tag)) return false;
        uint64_t* field = tag == kWidth ? &cols : tag == kLength ? &rows : tag == kBitsPerSample ? &bits
                          : tag == kSamplesPerPixel ? &samples : nullptr;
        if (field && !entryValue(in, entry, big, big_tiff, *field)) return false;
    }
    if (rows > (uint64_t{1} << 40) || cols > (uint64_t{1} << 40) || samples > 64 || bits > 64) return false;
    CABECALHO claim;
    if (!setClaim(claim, "tiff", static_cast<int64_t>(rows), static_cast<int64_t>(cols), static_cast<int>(samples),
                  static_cast<int>(bits), true))
        return false;
    // OpenCV's decoder holds a whole image beside its matrix: 8-bit colour
    // as 32-bit RGBA (measured: three bytes a pixel uncompressed, four
    // compressed), 8-bit grey in its bytes, deeper samples as they are.
    const uint64_t pixels = times(rows, cols);
    const uint64_t per_pixel = bits <= 8 ? (samples == 1 ? 1 : 4) : samples * ((bits + 7) / 8);
    claim.decoder_bytes = times(pixels, per_pixel);
    header = claim;
    return true;
}

}  // namespace ocelo

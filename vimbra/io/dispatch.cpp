// le, imp, sufixo and TipoImg: the format is told by the header when
// reading and by the name's suffix when writing.
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "bytes.h"
#include "file_bytes.h"
#include "formats.h"
#include "pixel_kinds.h"
#include "read_caps.h"
#include "replace_file.h"
#include "system_reason.h"
#include "vimbra/erro.h"
#include "vimbra/io.h"

namespace vimbra::io {

// Error 0 stands for a refusal that no system call caused, so both overloads share one report.
bool readOk(Fail reason, const std::string& name) { return readOk(FileFail{reason, 0}, name); }

bool readOk(const FileFail& failure, const std::string& name) {
    if (!failure) return true;
    erro("Erro le: " + withSystemReason(failure.reason, failure.error) + ": " + name, "");
    return false;
}

bool decode(FormatReader reader, const uint8_t* data, size_t size, const std::string& name, DecodedImage& out) {
    // A reader may have filled part of its image when it gives up; the
    // caller's image changes only on success.
    DecodedImage image;
    if (!readOk(reader(data, size, image), name)) return false;
    out = std::move(image);
    return true;
}

namespace {

// The length is compared first, so memcmp never reads past a short buffer: the single byte "B"
// fails against "BM".
bool startsWith(const uint8_t* data, size_t size, const char* magic) {
    const size_t n = std::strlen(magic);
    return size >= n && std::memcmp(data, magic, n) == 0;
}

// The kind word must stand alone: "IMGGRY 4 4" passes, while "IMGGRYX" is refused at once, since
// no other kind can match the same six letters.
bool isTextKind(const uint8_t* data, size_t size) {
    for (const char* kind : {"IMGBIN", "IMGGRY", "IMGCOR", "IMGFLT"}) {
        if (!startsWith(data, size, kind)) continue;
        // A buffer of just the six letters has no data[6]; it counts as if a line end followed, so
        // the bare word is still told as text.
        const uint8_t next = size > 6 ? data[6] : '\n';
        return next == ' ' || next == '\t' || next == '\r' || next == '\n';
    }
    return false;
}

// A level-4 MAT-file header: type below 5000 with O = 0, imagf 0 or 1 and a
// name length of 1…4096.
bool isMat(const uint8_t* data, size_t size) {
    // The header is five 32-bit fields, 20 bytes; this test must come before the reads at offsets
    // 12 and 16.
    if (size < 20) return false;
    const uint32_t type = u32le(data), imagf = u32le(data + 12), name_length = u32le(data + 16);
    // The hundreds digit of the type is O: 1050 / 100 % 10 is 0 and passes, 1150 / 100 % 10 is 1
    // and fails.
    return type < 5000 && type / 100 % 10 == 0 && imagf <= 1 && name_length >= 1 && name_length <= 4096;
}

std::string lowered(std::string text) {
    // ASCII only: in some locales tolower maps 'I' to a letter of their own.
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

// The order matters. Fixed signatures are tried first; the MAT-file test, which only checks that
// numbers lie in range, comes after them, and TGA is last.
Format sniff(const uint8_t* data, size_t size, uint64_t file_size) {
    if (startsWith(data, size, "VIMBRAIMG")) return Format::Native;
    if (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '6') {
        // The digit must end the magic: "P5\n" and "P5#" match, while "P5x" falls through to the
        // tests below.
        if (size == 2 || isAsciiSpace(data[2]) || data[2] == '#') return Format::Netpbm;
    }
    if (startsWith(data, size, "BM")) return Format::Bmp;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return Format::Jpeg;
    if (isTextKind(data, size)) return Format::Text;
    if (isMat(data, size)) return Format::Mat;
    // Any code but 0 counts as a match. The file's whole length goes along because `data` may hold
    // only its start.
    if (probeTga(data, size, file_size)) return Format::Tga;
    return Format::Unknown;
}

namespace {

// Null for Unknown, which decodeAs turns into a report. With no default case, a compiler can warn
// when a new Format is not listed here.
FormatReader readerOf(Format format) {
    switch (format) {
        case Format::Netpbm: return &readNetpbm;
        case Format::Bmp: return &readBmp;
        case Format::Tga: return &readTga;
        case Format::Jpeg: return &readJpeg;
        case Format::Mat: return &readMat;
        case Format::Text: return &readText;
        case Format::Native: return &readNative;
        case Format::Unknown: break;
    }
    return nullptr;
}

}  // namespace

bool decodeAs(Format format, const uint8_t* data, size_t size, const std::string& name, DecodedImage& out) {
    const FormatReader reader = readerOf(format);
    if (!reader) return readOk(why::unknown, name);
    return decode(reader, data, size, name, out);
}

namespace {

template <class Image>
constexpr Kind kindOf() {
    // A type that is none of the three named here counts as Float, so a new image type needs its
    // own line.
    if constexpr (std::is_same_v<Image, IMGGRY>) return Kind::Grey;
    if constexpr (std::is_same_v<Image, IMGCOR>) return Kind::Colour;
    if constexpr (std::is_same_v<Image, IMGBIN>) return Kind::Binary;
    return Kind::Float;
}

// Rows come before columns, the order in which checkDims takes them.
struct Dims {
    int rows;
    int cols;
};

template <class Image>
Dims dimsOf(const Image& image) {
    return {image.rows(), image.cols()};
}

Dims dimsOf(const DecodedImage& d) {
    // Only the member that `kind` names is asked, as the others hold no pixels.
    switch (d.kind) {
        case Kind::Grey: return dimsOf(d.grey);
        case Kind::Colour: return dimsOf(d.colour);
        case Kind::Binary: return dimsOf(d.binary);
        case Kind::Float: return dimsOf(d.real);
    }
    return {0, 0};
}

// The reader that the suffix names, if any.
Format formatOfSuffix(const std::string& suffix) {
    // The whole suffix must match, unlike in targetOf: "jpgx" is Unknown here but is written as
    // JPEG there.
    const std::string s = lowered(suffix);
    if (s == "pgm" || s == "ppm" || s == "pbm") return Format::Netpbm;
    if (s == "bmp") return Format::Bmp;
    if (s == "tga") return Format::Tga;
    if (s == "jpg" || s == "jpeg") return Format::Jpeg;
    if (s == "mat") return Format::Mat;
    if (s == "txt") return Format::Text;
    if (s == "img") return Format::Native;
    return Format::Unknown;
}

// Reads the named file into `image` through its format's reader; with
// `samples`, a float image gets the file's values at their own depth
// (leValores). The image changes only when the whole read succeeds.
template <class Image>
void readInto(Image& image, const std::string& name, bool samples = false) {
    // Declared outside the block below so that it outlives the file's bytes, which are released
    // before the conversion needs memory of its own.
    DecodedImage decoded;
    {
        FileBytes bytes;
        if (!readOk(readWholeFile(name, bytes), name)) return;
        // The whole file is in memory, so the buffer's length serves as the file's length too.
        Format format = sniff(bytes.data(), bytes.size(), bytes.size());
        // When no header is recognised, the reader of the name's format tells what is wrong.
        if (format == Format::Unknown) format = formatOfSuffix(sufixo(name));
        // Only Netpbm has a separate reader for samples; for the other formats `samples` matters
        // first at the conversion below.
        const bool decoded_ok = samples && format == Format::Netpbm
                                    ? decode(&readNetpbmSamples, bytes.data(), bytes.size(), name, decoded)
                                    : decodeAs(format, bytes.data(), bytes.size(), name, decoded);
        if (!decoded_ok) return;
    }
    const Dims dims = dimsOf(decoded);
    // Checked for the kind of the caller's image, not the file's: a grey file read into an IMGCOR
    // must pass as Colour before it is converted.
    if (!readOk(checkDims(dims.rows, dims.cols, kindOf<Image>()), name)) return;
    Image result;
    // For the other image types `samples` has no effect here, and the call to takeValuesInto is
    // not compiled.
    if constexpr (std::is_same_v<Image, IMGFLT>) {
        samples ? takeValuesInto(decoded, result) : takeInto(decoded, result);
    } else {
        takeInto(decoded, result);
    }
    // Assigned last, so an exception during the conversion also leaves the caller's image as it
    // was.
    image = std::move(result);
}

// The formats that imp writes, by lower-case suffix.
enum class Target { Unknown, Pgm, Ppm, Pbm, Bmp, Tga, Jpeg, Mat, Text, Native };

Target targetOf(const std::string& suffix) {
    const std::string full = lowered(suffix);
    // Tested before the cut to three letters, which would turn "jpeg" into "jpe" and match
    // nothing.
    if (full == "jpeg") return Target::Jpeg;
    // A longer suffix counts by its first three letters ("jpgx" as jpg), as
    // the names that reach imp are chosen.
    const std::string s = full.substr(0, 3);
    if (s == "pgm") return Target::Pgm;
    if (s == "ppm") return Target::Ppm;
    if (s == "pbm") return Target::Pbm;
    if (s == "bmp") return Target::Bmp;
    if (s == "tga") return Target::Tga;
    if (s == "jpg") return Target::Jpeg;
    if (s == "mat") return Target::Mat;
    if (s == "txt") return Target::Text;
    if (s == "img") return Target::Native;
    return Target::Unknown;
}

// The pixel kind that the file receives from an image of kind `from`.
Kind storedKind(Target target, Kind from) {
    // This must agree with the conversions in encodeAs, because writeFrom checks the dimensions
    // for the kind given here before anything is encoded.
    switch (target) {
        case Target::Pgm: return Kind::Grey;
        case Target::Ppm: return Kind::Colour;
        case Target::Pbm: return Kind::Binary;
        case Target::Bmp: return from == Kind::Float ? Kind::Grey : from;
        case Target::Tga:
        case Target::Jpeg: return from == Kind::Colour ? Kind::Colour : Kind::Grey;
        case Target::Native: return from == Kind::Binary ? Kind::Grey : from;
        // MAT-files and text have an encoder for each of the four kinds, so the image keeps its
        // own.
        default: return from;
    }
}

template <class Image>
Fail encodeAs(Target target, const Image& image, std::vector<uint8_t>& out) {
    // A compile-time constant, so that the branches below drop encoder calls that have no overload
    // for this image type.
    constexpr Kind kind = kindOf<Image>();
    // Handed to the conversions below; declared at this level, they live until the encoder has
    // returned.
    IMGGRY grey;
    IMGCOR colour;
    IMGBIN binary;
    switch (target) {
        case Target::Pgm: return encodePgm(asGrey(image, grey), out);
        case Target::Ppm: return encodePpm(asColour(image, colour), out);
        case Target::Pbm: return encodePbm(asBinary(image, binary), out);
        case Target::Bmp:
            // Grey and float images take the next line, where asGrey supplies the IMGGRY that
            // encodeBmp accepts.
            if constexpr (kind == Kind::Binary || kind == Kind::Colour) return encodeBmp(image, out);
            return encodeBmp(asGrey(image, grey), out);
        case Target::Tga:
            if constexpr (kind == Kind::Colour) return encodeTga(image, out);
            return encodeTga(asGrey(image, grey), out);
        case Target::Jpeg:
            if constexpr (kind == Kind::Colour) return encodeJpeg(image, out);
            return encodeJpeg(asGrey(image, grey), out);
        case Target::Mat: return encodeMat(image, out);
        case Target::Text: return encodeText(image, out);
        case Target::Native:
            // The else is needed: encodeNative has no overload for IMGBIN, and without it the
            // second call would still be compiled for that type.
            if constexpr (kind == Kind::Binary) return encodeNative(asGrey(image, grey), out);
            else return encodeNative(image, out);
        case Target::Unknown: break;
    }
    return why::unknown;
}

template <class Image>
void writeFrom(const Image& image, const std::string& name) {
    // Error 0 is for refusals made before any system call; only replaceFile supplies an errno.
    auto report = [&](Fail reason, int error = 0) {
        erro("Erro imp: " + withSystemReason(reason, error) + ": " + name, "");
    };
    const Target target = targetOf(sufixo(name));
    if (target == Target::Unknown) return report(why::unknown);
    // Comes before checkDims so that an empty image gets a reason of its own.
    if (image.rows() == 0 || image.cols() == 0) return report(why::empty);
    // Both the image's kind and the stored kind must pass: an IMGBIN written as "ppm" is checked
    // as Binary and as Colour.
    if (checkDims(image.rows(), image.cols(), kindOf<Image>()) ||
        checkDims(image.rows(), image.cols(), storedKind(target, kindOf<Image>()))) {
        return report(why::dimensions);
    }
    std::vector<uint8_t> bytes;
    // The whole file is built in memory first, so an image that its encoder refuses never reaches
    // replaceFile.
    if (Fail f = encodeAs(target, image, bytes)) return report(f);
    if (FileFail f = replaceFile(name, bytes)) return report(f.reason, f.error);
}

// Enough of a file's start for every header that TipoImg reads.
constexpr size_t kProbeBytes = size_t{1} << 20;

}  // namespace

}  // namespace vimbra::io

// The overload fixes the kind the caller receives, whatever kind the file holds. A failure is
// reported through erro and the image stays as it was.
void le(IMGGRY& image, const std::string& name) { vimbra::io::readInto(image, name); }
void le(IMGCOR& image, const std::string& name) { vimbra::io::readInto(image, name); }
void le(IMGBIN& image, const std::string& name) { vimbra::io::readInto(image, name); }
void le(IMGFLT& image, const std::string& name) { vimbra::io::readInto(image, name); }
void leValores(IMGFLT& image, const std::string& name) { vimbra::io::readInto(image, name, true); }

// The name's suffix picks the format, and the overload tells whether the pixels must be converted
// for it.
void imp(const IMGGRY& image, const std::string& name) { vimbra::io::writeFrom(image, name); }
void imp(const IMGCOR& image, const std::string& name) { vimbra::io::writeFrom(image, name); }
void imp(const IMGBIN& image, const std::string& name) { vimbra::io::writeFrom(image, name); }
void imp(const IMGFLT& image, const std::string& name) { vimbra::io::writeFrom(image, name); }

std::string sufixo(const std::string& name) {
    const size_t slash = name.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.find_last_of('.');
    // A dot before the last slash belongs to a directory: in "a.b/c" the dot is at 1 and the name
    // starts at 4, so the suffix is empty. ".img" gives "img".
    if (dot == std::string::npos || dot < start) return "";
    // The case is kept, so callers must lower it before comparing. A name ending in a dot gives an
    // empty suffix.
    return name.substr(dot + 1);
}

int TipoImg(const std::string& name) {
    using namespace vimbra::io;
    try {
        std::vector<uint8_t> head;
        uint64_t file_size = 0;
        if (!readFilePrefix(name, kProbeBytes, head, file_size)) return 0;
        const uint8_t* d = head.data();
        const size_t n = head.size();
        // Only the content decides here; unlike readInto, an unrecognised header does not fall
        // back on the name's suffix.
        switch (sniff(d, n, file_size)) {
            case Format::Netpbm: return probeNetpbm(d, n);
            case Format::Bmp: return probeBmp(d, n);
            // The header is probed a second time, as sniff used the code only as a yes or no.
            case Format::Tga: return probeTga(d, n, file_size);
            case Format::Jpeg: return probeJpeg(d, n);
            case Format::Mat: return probeMat(d, n);
            case Format::Text: return probeText(d, n);
            case Format::Native: return probeNative(d, n);
            case Format::Unknown: return 0;
        }
    } catch (...) {  // TipoImg never reports; running out of memory gives 0 too
    }
    return 0;
}

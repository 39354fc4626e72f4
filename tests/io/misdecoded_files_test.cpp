// Files that OpenCV decodes wrongly without an error, read through every
// zkLe overload: the pixels are the exact scaling of a Netpbm maxval or what
// Pillow reads from a run-length bitmap, and a JPEG cut short is reported.
// No case may give other pixels and say nothing.
#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/cv_owners.h"
#include "io/io_support.h"

namespace {

using iotest::RecordErros;
using iotest::ScratchDir;
using Bytes = std::vector<uint8_t>;

void writeFile(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as zero bytes, not as an error. pillowReads relies on that: a
// missing .rgb file fails its size check there.
Bytes readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put(Bytes& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }
// Low byte first, the order of a bitmap header: 0x1234 is stored as 34 12. The casts drop whatever
// lies above the low 16 bits.
void put16le(Bytes& to, uint32_t v) {
    to.push_back(static_cast<uint8_t>(v));
    to.push_back(static_cast<uint8_t>(v >> 8));
}
// The low half goes first, so the four bytes rise in weight: 40 is stored as 28 00 00 00.
void put32le(Bytes& to, uint32_t v) {
    put16le(to, v & 0xFFFF);
    put16le(to, v >> 16);
}

// Integer luma with weights that sum to 1000, where the added 500 rounds to the nearest value.
// Pure red 255 gives (76245 + 500) / 1000 = 76, and a grey (v, v, v) gives v back. The largest sum
// is 255500, far inside 32 bits.
uint8_t lumaOf(const COR& c) { return static_cast<uint8_t>((299u * c.r + 587u * c.g + 114u * c.b + 500u) / 1000u); }

// What a correct reader gives: the file's pixels as colour, or a report.
struct Expected {
    // This decides which half of checkEveryOverload applies: with a value the pixels are compared
    // and a report counts as wrong, without one each overload must report and return no pixels.
    std::optional<IMGCOR> colour;  // empty: the read is reported
    bool grey_file = false;        // grey pixels: the grey read is the value itself
    // Compared as the whole message, path included, so it must be built from the same name that is
    // passed to zkLe.
    std::string report;            // the report when there is no image
};

// --- Netpbm with a maxval other than 255: value v reads as round(255 v / maxval).

uint8_t scaled(uint32_t v, uint32_t maxval) { return static_cast<uint8_t>(std::lround(255.0 * v / maxval)); }

// A rows x cols raw PGM or PPM whose samples walk through 0 … maxval.
std::pair<Bytes, Expected> netpbm(bool colour, uint32_t maxval, int rows, int cols) {
    Bytes file;
    put(file, std::string(colour ? "P6" : "P5") + "\n" + std::to_string(cols) + " " + std::to_string(rows) + "\n" +
                  std::to_string(maxval) + "\n");
    IMGCOR expected(rows, cols);
    const int channels = colour ? 3 : 1;
    // Counted in samples, not pixels, and widened before the product so that it is not formed in
    // int.
    const long long samples = static_cast<long long>(rows) * cols * channels;
    for (long long k = 0; k < samples; ++k) {
        // The step 7919 is prime and divides none of the moduli used, so the samples jump about
        // and repeat only after maxval + 1 of them. For maxval 15 they run 0, 15, 14, 13 and so
        // on, and the 117 samples of the 9 x 13 file cover all 16 values.
        const uint32_t v = static_cast<uint32_t>((k * 7919) % (maxval + 1));
        // Netpbm stores a sample in two bytes, high byte first, once maxval exceeds 255: 1000
        // becomes 03 E8. At 255 or less a second byte would shift each later sample.
        if (maxval > 255) file.push_back(static_cast<uint8_t>(v >> 8));
        file.push_back(static_cast<uint8_t>(v));
        // In a PPM three successive samples share one pixel. With 11 columns, k = 34 gives pixel
        // 11, which is row 1, column 0, and 34 % 3 = 1 selects green.
        const long long pixel = k / channels;
        COR& c = expected(static_cast<int>(pixel / cols), static_cast<int>(pixel % cols));
        // The expectation comes from the sample itself, never from a decoder. For maxval 15 the
        // value 7 becomes 119; for maxval 1000 the value 500 gives 127.5, which lround takes up to
        // 128.
        const uint8_t s = scaled(v, maxval);
        if (!colour) {
            c = COR{s, s, s};
        } else {
            (k % 3 == 0 ? c.r : k % 3 == 1 ? c.g : c.b) = s;
        }
    }
    Expected e;
    e.colour = expected;
    e.grey_file = !colour;
    return {file, e};
}

// --- Run-length bitmaps, bottom row first; the pixels are Pillow's.

Bytes rleBitmap(int rows, int cols, int bits, const std::vector<uint32_t>& palette, const Bytes& runs) {
    // The info header is built apart from the file because the pixel offset, written before it,
    // depends on its size.
    Bytes info;
    put32le(info, 40);
    put32le(info, static_cast<uint32_t>(cols));
    // A positive height means that the bottom row is stored first, which is the order the run
    // tables are written in.
    put32le(info, static_cast<uint32_t>(rows));
    put16le(info, 1);
    put16le(info, static_cast<uint32_t>(bits));
    // The compression field must agree with the bit depth: 1 is RLE8 and 2 is RLE4. Any depth
    // other than 8 is taken as 4 here, so callers pass 4 or 8.
    put32le(info, bits == 8 ? 1 : 2);
    put32le(info, static_cast<uint32_t>(runs.size()));
    put32le(info, 2835);
    put32le(info, 2835);
    put32le(info, static_cast<uint32_t>(palette.size()));
    put32le(info, 0);
    // Where the runs begin: 14 bytes of file header, 40 of info header and 4 for each palette
    // entry. With 256 entries that is 14 + 40 + 1024 = 1078. The file size below adds the length
    // of the runs to it.
    const uint32_t offset = static_cast<uint32_t>(14 + info.size() + 4 * palette.size());
    Bytes file;
    put(file, "BM");
    put32le(file, offset + static_cast<uint32_t>(runs.size()));
    put32le(file, 0);
    put32le(file, offset);
    file.insert(file.end(), info.begin(), info.end());
    for (uint32_t c : palette) put32le(file, c);  // blue, green, red, 0 in the file's order
    file.insert(file.end(), runs.begin(), runs.end());
    return file;
}

// Entry v is the grey v, for example 0x101010 for 16, so a palette index is also the pixel's grey
// value. Its 256 entries are what the test later recognises a grey file by.
std::vector<uint32_t> greyPalette() {
    std::vector<uint32_t> p;
    for (uint32_t v = 0; v < 256; ++v) p.push_back(v | (v << 8) | (v << 16));
    return p;
}

// Blue sits in the low byte, then green, then red. Entry 1 has blue 0x35, green 0x71 and red 255 -
// 13 = 242, which makes 0xF27135. Red stays positive up to entry 19, beyond the 16 entries asked
// for here.
std::vector<uint32_t> colourPalette(int entries) {
    std::vector<uint32_t> p;
    for (int k = 0; k < entries; ++k) p.push_back(static_cast<uint32_t>((k * 0x35) & 0xFF) | ((k * 0x71 & 0xFF) << 8) | ((255 - 13 * k) & 0xFF) << 16);
    return p;
}

// Encoded runs, literal runs with and without padding, ends of rows.
const Bytes kRle8Runs = {
    0x03, 0x10, 0x03, 0x20, 0x00, 0x00,                          // row 3: 3 x 16, 3 x 32
    0x00, 0x03, 0x30, 0x40, 0x50, 0x00, 0x02, 0x60, 0x01, 0x70,  // literal 3 (padded), runs
    0x00, 0x00,                                                  //
    0x06, 0x80, 0x00, 0x00,                                      // one run fills the row
    0x00, 0x06, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x00, 0x00,  // literal 6
    0x00, 0x01,                                                  // end of the image
};
// Each run table belongs to the rows, columns, bit depth and palette given beside it in the test's
// list; a change to one needs a matching change to the others.
const Bytes kRle8ColourRuns = {
    0x02, 0x01, 0x00, 0x03, 0x02, 0x03, 0x04, 0x00, 0x01, 0x00, 0x00, 0x00,  // row 2
    0x06, 0x04, 0x00, 0x00,                                                  // row 1
    0x00, 0x04, 0x04, 0x03, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00,              // row 0
    0x00, 0x01,
};
const Bytes kRle4Runs = {
    0x05, 0x12, 0x00, 0x00,                          // 1 2 1 2 1
    0x00, 0x04, 0x34, 0x56, 0x01, 0x70, 0x00, 0x00,  // literal 3 4 5 6, then 7
    0x02, 0x89, 0x03, 0xAB, 0x00, 0x00,              // 8 9 A B A
    0x00, 0x04, 0xCD, 0xEF, 0x01, 0xF0, 0x00, 0x00,  // literal C D E F, then F
    0x00, 0x01,
};

// Pillow's reading of every bitmap, as RGB bytes in a file beside it.
std::optional<IMGCOR> pillowReads(const std::string& name, int rows, int cols) {
    // The script and its output take the bitmap's full path plus a suffix, so files of different
    // cases do not collide in the scratch directory.
    const std::string script = name + ".py";
    {
        std::ofstream out(script);
        out << "from PIL import Image\n"
            << "im = Image.open('" << name << "')\n"
            << "open('" << name << ".rgb', 'wb').write(im.convert('RGB').tobytes())\n";
    }
    // The build's interpreter, the one that python3-pil installs Pillow for.
    const std::string command = std::string(OCELO_PYTHON) + " " + script + " 2>/dev/null";
    // A missing interpreter, a missing Pillow and a bitmap that Pillow rejects all end here as
    // nullopt, which the test turns into a failure and not into a skipped case.
    if (std::system(command.c_str()) != 0) return std::nullopt;
    const Bytes rgb = readFile(name + ".rgb");
    // The loop below indexes by the caller's rows and columns, so the byte count must match first:
    // 4 x 6 pixels need 72 bytes.
    if (rgb.size() != static_cast<size_t>(rows) * cols * 3) return std::nullopt;
    IMGCOR image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // Pillow's bytes are packed from the top row down with no padding. In a 6-column
            // image, pixel (1, 2) starts at byte 3 * (6 + 2) = 24.
            const uint8_t* p = rgb.data() + 3 * (static_cast<size_t>(i) * cols + j);
            image(i, j) = COR{p[0], p[1], p[2]};
        }
    return image;
}

// --- JPEG files cut short.

Bytes jpegOf(int rows, int cols) {
    // Smooth gradients in blue and green and a product pattern in red. At 48 x 64 the first two
    // stay within 129 ... 255 and 0 ... 204, so neither wraps around.
    cv::Mat bgr(rows, cols, CV_8UC3);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            bgr.at<cv::Vec3b>(i, j) = cv::Vec3b(uint8_t(3 * i + j), uint8_t(255 - 2 * j), uint8_t((i * j) % 251));
    std::vector<uint8_t> bytes;
    // Encoded in memory, so that the test can cut the byte vector before anything reaches the
    // disk.
    cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, 92});
    return bytes;
}

struct Case {
    std::string what;
    std::string file;  // name in the scratch directory
    Bytes bytes;
    Expected expected;
};

// --- Every zkLe overload against the expectation.

IMGGRY expectedGrey(const Expected& e) {
    // Requires an expectation that holds an image; checkEveryOverload calls this only after it has
    // dealt with the reported cases.
    const IMGCOR& c = *e.colour;
    IMGGRY grey(c.rows(), c.cols());
    for (int i = 0; i < c.rows(); ++i)
        for (int j = 0; j < c.cols(); ++j) grey(i, j) = e.grey_file ? c(i, j).r : lumaOf(c(i, j));
    return grey;
}

// Empty when the reads agree; otherwise what went wrong, per overload.
std::string checkEveryOverload(const std::string& name, const Expected& e) {
    std::string wrong;
    auto note = [&](const std::string& overload, const std::string& what) { wrong += overload + ": " + what + "\n"; };
    auto reportedAsExpected = [&](const std::string& overload) {
        // The whole list is compared, so a second report fails as surely as a missing or
        // differently worded one.
        const auto& seen = RecordErros::messages();
        if (seen != std::vector<std::string>{e.report}) {
            note(overload, "reports " + std::to_string(seen.size()) + (seen.empty() ? "" : ", first " + seen[0]));
        }
        // The list is shared by all reads, so it is emptied for the next overload to start from
        // nothing.
        RecordErros::messages().clear();
    };
    // Declared ahead of the first zkLe, so that the reports of both groups of overloads below are
    // recorded.
    RecordErros recording;

    // Flag 0 asks for one grey channel and flag 1 for three colour channels, which is what the
    // nChannels test below checks.
    for (int flags : {0, 1}) {
        const std::string overload = "zkLe(name, " + std::to_string(flags) + ")";
        testcommon::OwnedIpl held(zkLe(name, flags));
        if (!e.colour) {
            if (held.get()) note(overload, "an image instead of a report");
            reportedAsExpected(overload);
            continue;
        }
        if (!held.get()) {
            note(overload, "no image");
            continue;
        }
        const IMGCOR& c = *e.colour;
        const IMGGRY g = expectedGrey(e);
        // Size and channel count are settled first, and both loops run only while `same` holds, so
        // an image of another shape is never indexed.
        bool same = held.get()->width == c.cols() && held.get()->height == c.rows() &&
                    held.get()->nChannels == (flags == 0 ? 1 : 3);
        for (int i = 0; same && i < c.rows(); ++i) {
            // Rows may be padded, so a row is found by widthStep and not by columns times
            // channels: 13 colour pixels take 39 bytes, and the next row may start later than
            // that.
            const uint8_t* row = reinterpret_cast<const uint8_t*>(held.get()->imageData + i * held.get()->widthStep);
            for (int j = 0; same && j < c.cols(); ++j) {
                if (flags == 0) {
                    same = row[j] == g(i, j);
                } else {
                    // The image holds blue first and red last. For a grey file the colour read
                    // must repeat the grey value in all three channels.
                    const COR want = e.grey_file ? COR{g(i, j), g(i, j), g(i, j)} : c(i, j);
                    same = row[3 * j] == want.b && row[3 * j + 1] == want.g && row[3 * j + 2] == want.r;
                }
            }
        }
        if (!same) note(overload, "other pixels");
        // Right pixels are not enough: a read that succeeds must also be silent.
        if (!RecordErros::messages().empty()) note(overload, "a report: " + RecordErros::messages()[0]);
        RecordErros::messages().clear();
    }

    // The reference overloads leave the caller's image when they report.
    const IMGGRY sentinel_grey = iotest::greyRamp(2, 3);
    IMGGRY grey = sentinel_grey;
    // The four reads run back to back with no clearing between them, so their reports add up in
    // one list and are judged together at the end.
    zkLe(grey, name);
    IMGCOR colour = iotest::colourRamp(2, 3);
    const IMGCOR sentinel_colour = colour;
    zkLe(colour, name);
    IMGFLT real(2, 3);
    // No 8-bit read can produce -1, which marks the image as untouched.
    real.fill(-1);
    zkLe(real, name);
    IMGBIN binary = iotest::checkerboard(2, 3);
    const IMGBIN sentinel_binary = binary;
    zkLe(binary, name);
    if (!e.colour) {
        if (!iotest::samePixels(grey, sentinel_grey)) note("zkLe(IMGGRY&)", "image changed");
        if (!iotest::samePixels(colour, sentinel_colour)) note("zkLe(IMGCOR&)", "image changed");
        if (real.rows() != 2 || real(0, 0) != -1) note("zkLe(IMGFLT&)", "image changed");
        if (!iotest::samePixels(binary, sentinel_binary)) note("zkLe(IMGBIN&)", "image changed");
        const auto& seen = RecordErros::messages();
        // One identical report from each of the four reads, in a list of exactly four.
        if (seen != std::vector<std::string>(4, e.report)) note("zkLe(image&, name)", std::to_string(seen.size()) + " reports");
        return wrong;
    }
    const IMGGRY g = expectedGrey(e);
    IMGCOR c = *e.colour;
    if (e.grey_file)
        for (int i = 0; i < c.rows(); ++i)
            for (int j = 0; j < c.cols(); ++j) c(i, j) = COR{g(i, j), g(i, j), g(i, j)};
    if (!iotest::samePixels(grey, g)) note("zkLe(IMGGRY&)", "other pixels");
    if (!iotest::samePixels(colour, c)) note("zkLe(IMGCOR&)", "other pixels");
    // The float read keeps the 0 ... 255 scale, so 200 must come back as exactly 200.0 and no
    // tolerance is needed.
    bool same_real = real.rows() == g.rows() && real.cols() == g.cols();
    for (int i = 0; same_real && i < g.rows(); ++i)
        for (int j = 0; same_real && j < g.cols(); ++j) same_real = real(i, j) == g(i, j);
    if (!same_real) note("zkLe(IMGFLT&)", "other pixels");
    bool same_binary = binary.rows() == g.rows() && binary.cols() == g.cols();
    // The binary read splits the grey value at 128: 127 is false and 128 is true.
    for (int i = 0; same_binary && i < g.rows(); ++i)
        for (int j = 0; same_binary && j < g.cols(); ++j) same_binary = binary.get(i, j) == (g(i, j) >= 128);
    if (!same_binary) note("zkLe(IMGBIN&)", "other pixels");
    if (!RecordErros::messages().empty()) note("zkLe(image&, name)", "a report: " + RecordErros::messages()[0]);
    return wrong;
}

TEST(MisdecodedFiles, EveryOverloadReadsThemRightOrReportsThem) {
    ScratchDir dir;
    std::vector<Case> cases;
    // 15 gives one-byte samples that must be stretched, the others two-byte samples that must be
    // reduced; 65535 is the largest maxval that Netpbm allows.
    for (uint32_t maxval : {15u, 1000u, 4095u, 65535u}) {
        auto [bytes, e] = netpbm(false, maxval, 9, 13);
        cases.push_back({"PGM maxval " + std::to_string(maxval), "g" + std::to_string(maxval) + ".pgm", bytes, e});
    }
    for (uint32_t maxval : {100u, 4095u}) {
        auto [bytes, e] = netpbm(true, maxval, 7, 11);
        cases.push_back({"PPM maxval " + std::to_string(maxval), "c" + std::to_string(maxval) + ".ppm", bytes, e});
    }
    struct Rle {
        const char* what;
        const char* file;
        int rows, cols, bits;
        std::vector<uint32_t> palette;
        // Only a reference, which is sound because the run tables are globals that outlive this
        // list.
        const Bytes& runs;
    };
    const Rle rles[] = {
        {"RLE8, grey palette", "grey_rle8.bmp", 4, 6, 8, greyPalette(), kRle8Runs},
        {"RLE8, colour palette", "colour_rle8.bmp", 3, 6, 8, colourPalette(5), kRle8ColourRuns},
        {"RLE4, colour palette", "colour_rle4.bmp", 4, 5, 4, colourPalette(16), kRle4Runs},
    };
    for (const Rle& r : rles) {
        Case c{r.what, r.file, rleBitmap(r.rows, r.cols, r.bits, r.palette, r.runs), {}};
        // Pillow opens the file by name, so it must be on disk before its reading can become the
        // expectation. The last loop writes the same bytes again.
        writeFile(dir.file(c.file), c.bytes);
        c.expected.colour = pillowReads(dir.file(c.file), r.rows, r.cols);
        ASSERT_TRUE(c.expected.colour) << r.what << ": Pillow could not read it";
        // Only greyPalette has 256 entries; the colour palettes have 5 and 16.
        c.expected.grey_file = r.palette.size() == 256;
        cases.push_back(c);
    }
    const Bytes jpeg = jpegOf(48, 64);
    // The product is formed before the division, so a file of 1000 bytes would keep 500 and 900.
    // Either cut loses the end of the stream.
    for (int percent : {50, 90}) {
        Case c{"JPEG cut to " + std::to_string(percent) + " %", "cut" + std::to_string(percent) + ".jpg",
               Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() * percent / 100)), {}};
        // The colour stays empty, which is what makes this a case that must be reported.
        c.expected.report = "Erro le: arquivo truncado: " + dir.file(c.file);
        cases.push_back(c);
    }

    for (const Case& c : cases) {
        writeFile(dir.file(c.file), c.bytes);
        // An EXPECT and not an ASSERT, so one bad case does not hide those after it; the text
        // lists each overload that went wrong.
        EXPECT_EQ(checkEveryOverload(dir.file(c.file), c.expected), "") << c.what;
    }
}

}  // namespace

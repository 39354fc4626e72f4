// The estimates against the peaks that the operations reach: each case runs
// in a probe process of its own (memory_probe), which samples its resident
// size while the operation runs. The peak must lie within 1.5 times of the
// estimate either way. docs/performance.md holds the table these produce.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <random>
#include <string>
#include <vector>

#include "common/random_images.h"
#include "common/scratch_dir.h"
#include "ocelo.h"
#include "probe_runner.h"

namespace {

// One row of the table: a test name and the words that are handed to the probe process. Operation
// cases pass their words through as they stand; read cases are rewritten first, since the probe
// takes a path and not the sizes.
struct PeakCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    std::vector<std::string> args;  // threads, operation, sizes; for reads the file's making below
};

// GoogleTest finds this overload by the argument's namespace and prints the short name for a
// parameter; without it the struct would show as a dump of its bytes.
void PrintTo(const PeakCase& c, std::ostream* os) { *os << c.name; }

// For "read" cases, args are threads, "read", a file name whose suffix
// chooses the format (and in which "16bit" asks for 16-bit samples,
// "float" for float ones), rows, cols, channels and the zkLe target ('v'
// for zkLeValores).
std::string makeFile(const testcommon::ScratchDir& dir, const std::vector<std::string>& args) {
    // Returns the full path of the file, or an empty string when OpenCV fails to write it, which
    // the caller checks. The markers below are looked for in args[2] and not in this path, so that
    // nothing in the scratch directory's own name can match them.
    const std::string name = dir.file(args[2]);
    const int rows = std::stoi(args[3]), cols = std::stoi(args[4]), channels = std::stoi(args[5]);
    std::mt19937 rng(7);
    const bool deep = args[2].find("16bit") != std::string::npos;
    const bool real = args[2].find("float") != std::string::npos;
    // The 16-bit marker wins over the float one if a name holds both; a name with neither gives
    // 8-bit samples.
    cv::Mat pixels(rows, cols, deep ? CV_16UC(channels) : real ? CV_32FC(channels) : CV_8UC(channels));
    // The upper bound is exclusive, so 256 and 65536 let the integer samples take their whole
    // range, while float samples stay between 0 and 1. Noise also keeps the files from compressing
    // down to almost nothing, as a flat image would.
    cv::randu(pixels, 0, deep ? 65536 : real ? 1 : 256);
    // Deep and float samples are written just as they were made, so the scaling further down
    // applies to 8-bit samples alone.
    if (deep || real) return cv::imwrite(name, pixels) ? name : "";
    const std::string suffix = name.substr(name.rfind('.') + 1);
    if (suffix == "tga" || suffix == "img") {
        // The image library's own formats.
        if (channels == 1) {
            IMGGRY grey(rows, cols);
            // One copy of rows x cols bytes works because a matrix allocated here has no padding
            // between its rows. The cast comes first so that the product is formed in size_t and
            // not in int.
            std::memcpy(grey.data(), pixels.data, static_cast<size_t>(rows) * cols);
            // An img file is given float samples and a tga file 8-bit ones, so the two grey cases
            // read back different sample sizes from the same pixels.
            suffix == "img" ? imp(IMGFLT(grey), name) : imp(grey, name);
        } else {
            IMGCOR colour(rows, cols);
            // Three bytes per pixel are assumed, so a case that comes here must ask for 3
            // channels: any count other than 1 takes this branch. For 3000 x 4000 the copy is
            // 36,000,000 bytes.
            std::memcpy(static_cast<void*>(colour.data()), pixels.data, static_cast<size_t>(rows) * cols * 3);
            imp(colour, name);
        }
        return name;
    }
    std::vector<int> flags;
    // OpenCV takes its flags as pairs of identifier and value. An empty list leaves the encoder at
    // its defaults.
    if (args[2].find("progressive") != std::string::npos) flags = {cv::IMWRITE_JPEG_PROGRESSIVE, 1};
    // These formats hold floating-point samples, so the bytes are scaled to the range 0 to 1
    // first: 255 becomes 1.0 and 51 becomes 0.2.
    if (suffix == "pfm" || suffix == "hdr" || suffix == "exr") pixels.convertTo(pixels, CV_32F, 1.0 / 255);
    return cv::imwrite(name, pixels, flags) ? name : "";
}

class EstimatePeak : public ::testing::TestWithParam<PeakCase> {};

TEST_P(EstimatePeak, WithinOneAndAHalfTimesEitherWay) {
#ifdef OCELO_SANITIZED
    // The skip returns from the test at once, so no file is made and no probe is started in a
    // sanitized build.
    GTEST_SKIP() << "the sanitizers' allocator holds memory of its own";
#endif
    const PeakCase& c = GetParam();
    // A copy, because the parameter is const and a read case replaces its words below.
    std::vector<std::string> args = c.args;
    testcommon::ScratchDir dir;
    if (args[1] == "read") {
        // The file is made in this process, before the probe starts, so the memory spent on
        // generating and encoding it is not part of the peak that the probe samples.
        const std::string name = makeFile(dir, args);
        ASSERT_FALSE(name.empty());
        // The sizes and channels have done their work in the file. For example 4, read, g.png,
        // 3000, 4000, 1, g becomes 4, read, the full path, g.
        args = {args[0], "read", name, args[6]};
    }
    unsigned long long estimate = 0, peak = 0;
    // The probe gives the estimate first and the peak second. Without both numbers there is
    // nothing to compare, so the test stops here.
    ASSERT_TRUE(memtest::twoNumbers(memtest::runProbe(args), estimate, peak));
    // The estimate is the divisor below, so zero has to end the test first.
    ASSERT_GT(estimate, 0u);
    // Both are made double before dividing; whole-number division would turn 1.9 into 1 and hide
    // an excess.
    const double ratio = static_cast<double>(peak) / static_cast<double>(estimate);
    // With an estimate of 300 MiB, a peak from 200 to 450 MiB passes. These are expectations and
    // not assertions, so that the figures below are recorded for a failing case too.
    EXPECT_LE(ratio, 1.5) << "estimate " << estimate << ", peak " << peak;
    EXPECT_GE(ratio, 1 / 1.5) << "estimate " << estimate << ", peak " << peak;
    // Recorded properties go into GoogleTest's XML or JSON report, under the case that set them.
    RecordProperty("estimate_bytes", std::to_string(estimate));
    RecordProperty("peak_bytes", std::to_string(peak));
}

// The words follow the order that each operation expects. The houcir rows give the image sides,
// then the smallest radius, the largest and the step: 10, 40, 1 makes 31 radii and 10, 13, 1 makes
// 4. In the read rows the file name matters as well, since makeFile takes the format and sample
// type from it.
const PeakCase kCases[] = {
    {"ncc_768_t31_1thread", {"1", "ncc", "768", "768", "31", "31"}},
    {"ncc_2048_t31_1thread", {"1", "ncc", "2048", "2048", "31", "31"}},
    {"ncc_2048_t31_8threads", {"8", "ncc", "2048", "2048", "31", "31"}},
    {"ncc_4096_t101_4threads", {"4", "ncc", "4096", "4096", "101", "101"}},
    {"ncc_1000x3000_t15_8threads", {"8", "ncc", "1000", "3000", "15", "15"}},
    {"ncc_3000x1000_t301_2threads", {"2", "ncc", "3000", "1000", "301", "301"}},
    {"ncc_4096_t513_8threads", {"8", "ncc", "4096", "4096", "513", "513"}},
    // Templates too tall for a band per thread: the bands are cut shorter.
    {"ncc_600x1500_t257_4threads", {"4", "ncc", "600", "1500", "257", "257"}},
    {"ncc_700x2000_t301_4threads", {"4", "ncc", "700", "2000", "301", "301"}},
    {"multncc_1024_16x31_1thread", {"1", "multncc", "1024", "1024", "16", "31", "31"}},
    {"multncc_1024_16x31_2threads", {"2", "multncc", "1024", "1024", "16", "31", "31"}},
    {"multncc_2048_8x63_4threads", {"4", "multncc", "2048", "2048", "8", "63", "63"}},
    {"multncc_512x768_40x21_8threads", {"8", "multncc", "512", "768", "40", "21", "21"}},
    {"multncc_2048x1024_1x31_8threads", {"8", "multncc", "2048", "1024", "1", "31", "31"}},
    {"multncc_1500_12x101_4threads", {"4", "multncc", "1500", "1500", "12", "101", "101"}},
    {"multncc_1024_3x201_8threads", {"8", "multncc", "1024", "1024", "3", "201", "201"}},
    {"nccf_768_t31_1thread", {"1", "nccf", "768", "768", "31", "31"}},
    {"nccf_2048_t31_8threads", {"8", "nccf", "2048", "2048", "31", "31"}},
    {"nccf_4096_t101_4threads", {"4", "nccf", "4096", "4096", "101", "101"}},
    {"nccf_3000x1000_t301_2threads", {"2", "nccf", "3000", "1000", "301", "301"}},
    {"nccf_1024x2048_t257_8threads", {"8", "nccf", "1024", "2048", "257", "257"}},
    {"multnccf_1024_16x31_2threads", {"2", "multnccf", "1024", "1024", "16", "31", "31"}},
    {"multnccf_2048x1024_1x31_8threads", {"8", "multnccf", "2048", "1024", "1", "31", "31"}},
    {"multnccf_1500_12x101_4threads", {"4", "multnccf", "1500", "1500", "12", "101", "101"}},
    {"multnccf_1024_5x201_8threads", {"8", "multnccf", "1024", "1024", "5", "201", "201"}},
    {"nccmask_1024_t64_8threads", {"8", "nccmask", "1024", "1024", "64", "64"}},
    {"nccmask_2048_t31_1thread", {"1", "nccmask", "2048", "2048", "31", "31"}},
    {"nccmaskf_2048_t101_4threads", {"4", "nccmaskf", "2048", "2048", "101", "101"}},
    {"nccmaskf_3000x1000_t301_8threads", {"8", "nccmaskf", "3000", "1000", "301", "301"}},
    {"multnccmask_1024_3x31_2threads", {"2", "multnccmask", "1024", "1024", "3", "31", "31"}},
    {"multnccmaskf_1024_12x31_8threads", {"8", "multnccmaskf", "1024", "1024", "12", "31", "31"}},
    {"prepared_2048_t31_8threads", {"8", "prepared", "2048", "2048", "31", "31"}},
    {"prepared_call_2048_t31_8threads", {"8", "preparedcall", "2048", "2048", "31", "31"}},
    {"prepared_call_1024_t64_1thread", {"1", "preparedcall", "1024", "1024", "64", "64"}},
    {"preparedf_2048_t101_4threads", {"4", "preparedf", "2048", "2048", "101", "101"}},
    {"preparedf_call_2048_t101_4threads", {"4", "preparedfcall", "2048", "2048", "101", "101"}},
    {"preparedmask_1024_t64_8threads", {"8", "preparedmask", "1024", "1024", "64", "64"}},
    {"preparedmask_call_1024_t64_8threads", {"8", "preparedmaskcall", "1024", "1024", "64", "64"}},
    {"preparedmaskf_call_2048_t31_2threads", {"2", "preparedmaskfcall", "2048", "2048", "31", "31"}},
    {"conv_1024_f_real_1thread", {"1", "conv", "1024", "1024", "31", "31", "f", "real"}},
    {"conv_2048_s_real_8threads", {"8", "conv", "2048", "2048", "64", "64", "s", "real"}},
    {"conv_2048x1024_s_complex_4threads", {"4", "conv", "2048", "1024", "100", "100", "s", "complex"}},
    {"conv_3000_v_real_8threads", {"8", "conv", "3000", "3000", "301", "301", "v", "real"}},
    {"conv_1000_by_1000_f_complex_2threads", {"2", "conv", "1000", "1000", "1000", "1000", "f", "complex"}},
    {"conv_600x800_s_real_8threads", {"8", "conv", "600", "800", "9", "9", "s", "real"}},
    // The direct sums (small kernels) and, for the large one, the transforms.
    {"convauto_2048_s_k7_8threads", {"8", "convauto", "2048", "2048", "7", "7", "s"}},
    {"convauto_1500x2500_f_k15_4threads", {"4", "convauto", "1500", "2500", "15", "15", "f"}},
    {"convauto_3000_v_k3_1thread", {"1", "convauto", "3000", "3000", "3", "3", "v"}},
    {"convauto_1024_f_k101_8threads", {"8", "convauto", "1024", "1024", "101", "101", "f"}},
    {"houcir_1024_31radii_1thread", {"1", "houcir", "1024", "1024", "10", "40", "1", "50"}},
    {"houcir_2048_step2_8threads", {"8", "houcir", "2048", "2048", "5", "60", "2", "100"}},
    {"houcir_4096_4radii_4threads", {"4", "houcir", "4096", "4096", "10", "13", "1", "20"}},
    {"houcir_1024_dense_edges_8threads", {"8", "houcir", "1024", "1024", "10", "12", "1", "500"}},
    {"read_png_grey", {"4", "read", "g.png", "3000", "4000", "1", "g"}},
    {"read_png_colour_as_grey", {"4", "read", "c.png", "3000", "4000", "3", "g"}},
    {"read_png_colour_small", {"4", "read", "c.png", "1500", "2000", "3", "c"}},
    {"read_jpeg_progressive_as_grey", {"4", "read", "progressive.jpg", "3000", "4000", "3", "g"}},
    {"read_pgm_as_float", {"4", "read", "g.pgm", "3000", "4000", "1", "f"}},
    {"read_webp_colour_as_grey", {"4", "read", "c.webp", "2000", "3000", "3", "g"}},
    {"read_tiff_colour", {"4", "read", "c.tiff", "3000", "4000", "3", "c"}},
    {"read_pfm_colour_as_grey", {"4", "read", "c.pfm", "2000", "3000", "3", "g"}},
    {"read_jp2_colour", {"4", "read", "c.jp2", "1500", "2000", "3", "c"}},
    {"read_tga_colour_as_iplimage", {"4", "read", "c.tga", "3000", "4000", "3", "1"}},
    {"read_img_float", {"4", "read", "g.img", "3000", "4000", "1", "f"}},
    {"read_values_png_grey", {"4", "read", "g.png", "3000", "4000", "1", "v"}},
    {"read_values_png_colour", {"4", "read", "c.png", "3000", "4000", "3", "v"}},
    {"read_values_png_16bit_grey", {"4", "read", "g16bit.png", "3000", "4000", "1", "v"}},
    {"read_values_png_16bit_colour", {"4", "read", "c16bit.png", "2000", "3000", "3", "v"}},
    {"read_values_tiff_16bit_colour", {"4", "read", "c16bit.tiff", "2000", "3000", "3", "v"}},
    {"read_values_tiff_16bit_grey", {"4", "read", "g16bit.tiff", "3000", "4000", "1", "v"}},
    {"read_values_jp2_16bit_colour", {"4", "read", "c16bit.jp2", "1500", "2000", "3", "v"}},
    {"read_values_tiff_float_grey", {"4", "read", "gfloat.tiff", "3000", "4000", "1", "v"}},
    {"read_values_pgm_16bit", {"4", "read", "g16bit.pgm", "3000", "4000", "1", "v"}},
    {"read_values_ppm_16bit", {"4", "read", "c16bit.ppm", "2000", "3000", "3", "v"}},
    {"read_values_pfm_colour", {"4", "read", "cfloat.pfm", "2000", "3000", "3", "v"}},
    {"read_values_pfm_grey", {"4", "read", "gfloat.pfm", "3000", "4000", "1", "v"}},
    {"read_values_exr_grey", {"4", "read", "gfloat.exr", "3000", "4000", "1", "v"}},
    {"read_values_tga_colour", {"4", "read", "c.tga", "3000", "4000", "3", "v"}},
    {"read_values_img_float", {"4", "read", "g.img", "3000", "4000", "1", "v"}},
};

// The lambda names each test after its row, as in
// Operations/EstimatePeak.WithinOneAndAHalfTimesEitherWay/ncc_768_t31_1thread, so that a filter
// can pick one operation. By default the tests would carry only their index, which shifts when a
// row is inserted.
INSTANTIATE_TEST_SUITE_P(Operations, EstimatePeak, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<PeakCase>& info) { return std::string(info.param.name); });

}  // namespace

// MAT-files: SciPy's loadmat reads ours, we read what savemat(format='4')
// writes, and malformed files are refused.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "io_support.h"
#include "reference.h"

namespace io_test {
namespace {

// Checks MAT-files against SciPy in both directions, with Python scripts that share the test's
// directory through dir_. Pixels are compared as flat row-major lists, which valuesOf makes from
// our images and the script from SciPy's arrays. The matrix name matters as much as the number
// type, since it decides whether values are read as binary, grey, colour or float. Malformed files
// are built byte by byte with matFile, and a refused read must leave the image as it was.
class Mat : public FileTest {};

// The matrix of an image in row-major order, as the doubles that SciPy sees.
std::vector<double> valuesOf(const IMGBIN& image) {
    std::vector<double> v;
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) v.push_back(image.get(i, j) ? 1 : 0);
    return v;
}
std::vector<double> valuesOf(const IMGGRY& image) { return std::vector<double>(image.data(), image.data() + image.total()); }
std::vector<double> valuesOf(const IMGFLT& image) { return std::vector<double>(image.data(), image.data() + image.total()); }
std::vector<double> valuesOf(const IMGCOR& image) {
    std::vector<double> v;
    for (int k = 0; k < image.total(); ++k) {
        const COR c = image.data()[k];
        // A colour is one number, 0xRRGGBB: (16, 32, 48) gives 0x102030, which is 1056816. The
        // largest, 0xFFFFFF, is still exact in a double.
        v.push_back(c.r * 65536.0 + c.g * 256.0 + c.b);
    }
    return v;
}

std::vector<double> doublesIn(const Bytes& bytes) {
    std::vector<double> v(bytes.size() / sizeof(double));
    // Copied rather than cast, because a byte buffer does not hold double objects. The script
    // writes little-endian values, so this expects a little-endian machine.
    std::memcpy(v.data(), bytes.data(), v.size() * sizeof(double));
    return v;
}

TEST_F(Mat, ScipyReadsWhatWeWrite) {
    imp(randomBinary(5, 33, 1), path("b.mat"));
    // The expected pixels are what le gets from the file, so SciPy and le must agree on the same
    // bytes.
    const IMGBIN binary = [&] { IMGBIN b; le(b, path("b.mat")); return b; }();
    const IMGGRY grey = randomGrey(4, 7, 2);
    const IMGCOR colour = randomColour(3, 5, 3);
    IMGFLT real = randomFloat(6, 2, 4);
    real(0, 0) = -0.0f;
    // 1e-40 is below the smallest normal float, about 1.2e-38, and would turn into 0 if small
    // values were flushed.
    real(1, 1) = 1e-40f;
    imp(grey, path("g.mat"));
    imp(colour, path("c.mat"));
    imp(real, path("f.mat"));
    // loadmat adds entries of its own whose names start with two underscores; the first other key
    // is our matrix. The .about file holds its name, number type and shape, the .raw file its
    // values as row-major doubles.
    ASSERT_TRUE(python(R"(
import numpy as np, scipy.io as sio
d = ')" + dir_ + R"('
for name in ['b', 'g', 'c', 'f']:
    m = sio.loadmat(d + '/' + name + '.mat')
    keys = [k for k in m if not k.startswith('__')]
    a = m[keys[0]]
    open(d + '/' + name + '.about', 'w').write('%s %s %d %d' % (keys[0], a.dtype.name, a.shape[0], a.shape[1]))
    open(d + '/' + name + '.raw', 'wb').write(np.ascontiguousarray(a, dtype='<f8').tobytes())
)"));
    // Binary and grey are both uint8, so the name alone tells them apart.
    EXPECT_EQ(readBytes(path("b.about")), textBytes("imgbin uint8 5 33"));
    EXPECT_EQ(readBytes(path("g.about")), textBytes("imggry uint8 4 7"));
    EXPECT_EQ(readBytes(path("c.about")), textBytes("imgcor int32 3 5"));
    EXPECT_EQ(readBytes(path("f.about")), textBytes("imgflt float32 6 2"));
    EXPECT_EQ(doublesIn(readBytes(path("b.raw"))), valuesOf(binary));
    EXPECT_EQ(doublesIn(readBytes(path("g.raw"))), valuesOf(grey));
    EXPECT_EQ(doublesIn(readBytes(path("c.raw"))), valuesOf(colour));
    EXPECT_EQ(doublesIn(readBytes(path("f.raw"))), valuesOf(real));
    EXPECT_EQ(TipoImg(path("g.mat")), vimbra::kMatGrey);
    EXPECT_EQ(TipoImg(path("b.mat")), 61);
    EXPECT_EQ(TipoImg(path("c.mat")), 62);
    EXPECT_EQ(TipoImg(path("f.mat")), 63);
}

TEST_F(Mat, WeReadWhatScipyWrites) {
    // astype cuts towards zero, so 2.5 becomes 2 and 254.5 becomes 254. The uint16 file takes
    // np.abs first, as -1 does not fit, and so holds 1 in that place.
    ASSERT_TRUE(python(R"(
import numpy as np, scipy.io as sio
d = ')" + dir_ + R"('
a = np.array([[0, 1, 2.5, 3.5], [-1, 254.5, 300, 7]])
sio.savemat(d + '/double.mat', {'scores': a}, format='4')
sio.savemat(d + '/single.mat', {'scores': a.astype(np.float32)}, format='4')
sio.savemat(d + '/int32.mat', {'scores': a.astype(np.int32)}, format='4')
sio.savemat(d + '/int16.mat', {'scores': a.astype(np.int16)}, format='4')
sio.savemat(d + '/uint16.mat', {'scores': np.abs(a).astype(np.uint16)}, format='4')
sio.savemat(d + '/uint8.mat', {'pixels': np.array([[1, 2, 3], [4, 5, 250]], dtype=np.uint8)}, format='4')
sio.savemat(d + '/imgbin.mat', {'imgbin': np.array([[0, 1, 0], [2, 0, 1]], dtype=np.uint8)}, format='4')
sio.savemat(d + '/imgcor.mat', {'imgcor': np.array([[0x102030], [0xFFFFFF]], dtype=np.int32)}, format='4')
sio.savemat(d + '/imgcor_double.mat', {'imgcor': np.array([[0x0000FF, 0x00FF00]], dtype=np.float64)}, format='4')
sio.savemat(d + '/imggry_double.mat', {'imggry': np.array([[0.5, 1.5, 2.5, -3, 256]])}, format='4')
)"));
    struct Case {
        const char* file;
        int code;
        int rows, cols;
        std::vector<float> values;  // row-major, as read into IMGFLT
    };
    // Under a name without meaning, uint8 reads as grey and the other types as float, unclamped:
    // -1 and 300 survive. Under imgbin anything but 0 is set, so 2 reads as 255. Under imggry
    // doubles are rounded with ties to even and clamped: 0.5, 1.5, 2.5, -3 and 256 give 0, 2, 2, 0
    // and 255. Colours come out as their luma here, so 0x102030 gives 29540 / 1000 = 29.
    const Case cases[] = {
        {"double.mat", vimbra::kMatFloat, 2, 4, {0, 1, 2.5f, 3.5f, -1, 254.5f, 300, 7}},
        {"single.mat", vimbra::kMatFloat, 2, 4, {0, 1, 2.5f, 3.5f, -1, 254.5f, 300, 7}},
        {"int32.mat", vimbra::kMatFloat, 2, 4, {0, 1, 2, 3, -1, 254, 300, 7}},
        {"int16.mat", vimbra::kMatFloat, 2, 4, {0, 1, 2, 3, -1, 254, 300, 7}},
        {"uint16.mat", vimbra::kMatFloat, 2, 4, {0, 1, 2, 3, 1, 254, 300, 7}},
        {"uint8.mat", vimbra::kMatGrey, 2, 3, {1, 2, 3, 4, 5, 250}},
        {"imgbin.mat", vimbra::kMatBinary, 2, 3, {0, 255, 0, 255, 0, 255}},
        {"imgcor.mat", vimbra::kMatColour, 2, 1, {static_cast<float>(lumaOf(COR{0x10, 0x20, 0x30})), 255}},
        {"imgcor_double.mat", vimbra::kMatColour, 1, 2, {static_cast<float>(lumaOf(COR{0, 0, 255})), static_cast<float>(lumaOf(COR{0, 255, 0}))}},
        {"imggry_double.mat", vimbra::kMatGrey, 1, 5, {0, 2, 2, 0, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(TipoImg(path(c.file)), c.code);
        IMGFLT read;
        le(read, path(c.file));
        ASSERT_EQ(read.rows(), c.rows);
        ASSERT_EQ(read.cols(), c.cols);
        EXPECT_EQ(std::vector<float>(read.data(), read.data() + read.total()), c.values);
    }
    // The table saw the colours as luma only; this checks the order of the channels.
    IMGCOR colour;
    le(colour, path("imgcor.mat"));
    EXPECT_EQ(colour(0, 0), (COR{0x10, 0x20, 0x30}));
    EXPECT_EQ(colour(1, 0), (COR{255, 255, 255}));
}

// Builds a file of five 32-bit little-endian header numbers, the name with its closing zero, and
// data_bytes bytes of filler. matFile(0, 1, 1, 0, "x", 8) has 20 + 2 + 8 = 30 bytes. A name_length
// of 0 or more is written in place of the true count, while the name itself stays as given.
Bytes matFile(int32_t type, int32_t rows, int32_t cols, int32_t imagf, const std::string& name, size_t data_bytes,
              int32_t name_length = -1) {
    Bytes f;
    put32(f, static_cast<uint32_t>(type));
    put32(f, static_cast<uint32_t>(rows));
    put32(f, static_cast<uint32_t>(cols));
    put32(f, static_cast<uint32_t>(imagf));
    put32(f, static_cast<uint32_t>(name_length >= 0 ? name_length : static_cast<int32_t>(name.size() + 1)));
    append(f, textBytes(name));
    f.push_back(0);
    f.resize(f.size() + data_bytes, 1);
    return f;
}

TEST_F(Mat, RefusesMalformedFiles) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;
    };
    Bytes short_header = matFile(0, 1, 1, 0, "x", 8);
    // Twelve bytes hold three of the five header numbers.
    short_header.resize(12);
    Bytes colour_out_of_range = matFile(20, 1, 1, 0, "imgcor", 0);
    // One more than 0xFFFFFF, the largest packed colour.
    put32(colour_out_of_range, 0x1000000);
    Bytes colour_fraction = matFile(0, 1, 1, 0, "imgcor", 0);
    const double half = 1.5;
    Bytes half_bytes(8);
    std::memcpy(half_bytes.data(), &half, 8);
    append(colour_fraction, half_bytes);
    // Valid kinds of matrix that le does not take are "formato nao suportado", while header
    // numbers that make no sense are "cabecalho invalido". The name length 4000 is under the limit
    // of 4096, so that case fails on the missing bytes instead. 40000 x 40000 has sides within
    // 65536 but 1.6 billion pixels, and 31 bytes are one short of four doubles.
    const Case cases[] = {
        {"header cut short", short_header, "arquivo truncado"},
        {"imaginary part", matFile(0, 1, 1, 1, "x", 16), "formato nao suportado"},
        {"imagf 2", matFile(0, 1, 1, 2, "x", 8), "cabecalho invalido"},
        {"text matrix", matFile(51, 1, 1, 0, "x", 1), "formato nao suportado"},
        {"sparse matrix", matFile(2, 1, 1, 0, "x", 8), "formato nao suportado"},
        {"big-endian data", matFile(1000, 1, 1, 0, "x", 8), "formato nao suportado"},
        {"precision 6", matFile(60, 1, 1, 0, "x", 8), "cabecalho invalido"},
        {"O digit 1", matFile(100, 1, 1, 0, "x", 8), "cabecalho invalido"},
        {"name length 0", matFile(0, 1, 1, 0, "", 8, 0), "cabecalho invalido"},
        {"name length over 4096", matFile(0, 1, 1, 0, "x", 8, 5000), "cabecalho invalido"},
        {"name past the file", matFile(0, 1, 1, 0, "x", 0, 4000), "arquivo truncado"},
        {"zero rows", matFile(0, 0, 1, 0, "x", 8), "dimensoes invalidas"},
        {"negative columns", matFile(0, 1, -3, 0, "x", 8), "dimensoes invalidas"},
        {"side over 65536", matFile(0, 70000, 1, 0, "x", 8), "dimensoes invalidas"},
        {"image over 1 GiB", matFile(0, 40000, 40000, 0, "x", 8), "dimensoes invalidas"},
        {"values cut short", matFile(0, 2, 2, 0, "x", 31), "arquivo truncado"},
        {"colour beyond 0xFFFFFF", colour_out_of_range, "conteudo invalido"},
        {"colour with a fraction", colour_fraction, "conteudo invalido"},
    };
    recordReports();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path("bad.mat"), c.bytes);
        IMGFLT image = randomFloat(2, 2, 5);
        const IMGFLT before = image;
        le(image, path("bad.mat"));
        // This also clears the records, so the next case starts from none.
        EXPECT_TRUE(reportedOnce(std::string("Erro le: ") + c.reason + ": " + path("bad.mat")));
        EXPECT_TRUE(samePixels(image, before));
    }
}

}  // namespace
}  // namespace io_test

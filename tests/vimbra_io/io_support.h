// Shared pieces of the file tests: a fresh temporary directory per test,
// test images, raw file bytes, the recording error handler, and the outside
// readers and writers that the files are checked against (OpenCV, and
// Debian's Python with Pillow and SciPy).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "vimbra/vimbra.h"

namespace io_test {

using Bytes = std::vector<uint8_t>;

/// Debian's interpreter, which has Pillow, NumPy and SciPy.
inline const char* kPython = "/usr/bin/python3";

inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }
inline void put16(Bytes& to, uint32_t v) {
    to.push_back(static_cast<uint8_t>(v));
    to.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put32(Bytes& to, uint32_t v) {
    put16(to, v & 0xFFFF);
    put16(to, v >> 16);
}

/// Pseudo-random images from a fixed seed.
inline IMGGRY randomGrey(int rows, int cols, unsigned seed) {
    std::mt19937 random(seed);
    IMGGRY image(rows, cols);
    for (int k = 0; k < image.total(); ++k) image.data()[k] = static_cast<uint8_t>(random());
    return image;
}
inline IMGCOR randomColour(int rows, int cols, unsigned seed) {
    std::mt19937 random(seed);
    IMGCOR image(rows, cols);
    for (int k = 0; k < image.total(); ++k) {
        const uint32_t v = random();
        image.data()[k] = COR{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
    }
    return image;
}
inline IMGBIN randomBinary(int rows, int cols, unsigned seed) {
    std::mt19937 random(seed);
    IMGBIN image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image.set(i, j, random() & 1);
    return image;
}
inline IMGFLT randomFloat(int rows, int cols, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-40.0f, 300.0f);
    IMGFLT image(rows, cols);
    for (int k = 0; k < image.total(); ++k) image.data()[k] = value(random);
    return image;
}

/// A smooth colour picture, which JPEG keeps close.
inline IMGCOR smoothColour(int rows, int cols) {
    IMGCOR image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            image(i, j) = COR{static_cast<uint8_t>(40 + 3 * i), static_cast<uint8_t>(200 - 2 * j),
                              static_cast<uint8_t>(100 + i + j)};
    return image;
}

/// The luma rule: 0.299 R + 0.587 G + 0.114 B, rounded.
inline uint8_t lumaOf(const COR& c) { return static_cast<uint8_t>((299 * c.r + 587 * c.g + 114 * c.b + 500) / 1000); }

/// Element-wise equality with the first difference in the message.
template <class Image>
::testing::AssertionResult sameImage(const Image& expected, const Image& actual) {
    if (expected.rows() != actual.rows() || expected.cols() != actual.cols()) {
        return ::testing::AssertionFailure() << "size " << actual.rows() << "x" << actual.cols() << ", expected "
                                             << expected.rows() << "x" << expected.cols();
    }
    for (int i = 0; i < expected.rows(); ++i)
        for (int j = 0; j < expected.cols(); ++j) {
            const auto a = expected(i, j), b = actual(i, j);
            if (!(a == b) && !(a != a && b != b)) {  // NaN matches NaN
                return ::testing::AssertionFailure() << "differs at (" << i << ", " << j << ")";
            }
        }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult sameImage(const IMGBIN& expected, const IMGBIN& actual) {
    if (expected.rows() != actual.rows() || expected.cols() != actual.cols()) {
        return ::testing::AssertionFailure() << "size " << actual.rows() << "x" << actual.cols() << ", expected "
                                             << expected.rows() << "x" << expected.cols();
    }
    for (int i = 0; i < expected.rows(); ++i)
        for (int j = 0; j < expected.cols(); ++j)
            if (expected.get(i, j) != actual.get(i, j))
                return ::testing::AssertionFailure() << "differs at (" << i << ", " << j << ")";
    return ::testing::AssertionSuccess();
}

/// One report that erro received.
struct Report {
    std::string message;
    std::string detail;
};

inline std::vector<Report>& reports() {
    static std::vector<Report> seen;
    return seen;
}

inline void recordReport(const std::string& message, const std::string& detail) {
    reports().push_back({message, detail});
}

/// A fresh temporary directory for each test, removed afterwards, and the
/// default (throwing) error handler in place.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vimbra_io_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        previous_ = setErroHandler(nullptr);
        reports().clear();
    }
    void TearDown() override {
        setErroHandler(previous_);
        reports().clear();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    /// A path inside the test's directory.
    std::string path(const std::string& file) const { return dir_ + "/" + file; }

    /// Runs a Python script with Debian's interpreter; true when it exits with 0.
    bool python(const std::string& script) const {
        const std::string file = path("script.py");
        writeBytes(file, textBytes(script));
        const std::string command = std::string(kPython) + " " + file + " 2> " + path("python.err");
        const int status = std::system(command.c_str());
        if (status != 0) {
            const Bytes err = readBytes(path("python.err"));
            ADD_FAILURE() << "python failed: " << std::string(err.begin(), err.end());
        }
        return status == 0;
    }

    /// Installs the recording handler, which returns instead of throwing.
    void recordReports() { setErroHandler(&recordReport); }

    /// True when exactly one report arrived since the last call, with this
    /// message and an empty detail.
    ::testing::AssertionResult reportedOnce(const std::string& message) {
        std::vector<Report> seen;
        seen.swap(reports());
        if (seen.size() != 1) {
            auto failure = ::testing::AssertionFailure() << seen.size() << " reports";
            for (const Report& r : seen) failure << " [" << r.message << "]";
            return failure;
        }
        if (seen[0].message != message) return ::testing::AssertionFailure() << "message \"" << seen[0].message << "\"";
        if (!seen[0].detail.empty()) return ::testing::AssertionFailure() << "detail \"" << seen[0].detail << "\"";
        return ::testing::AssertionSuccess();
    }

    std::string dir_;

private:
    ErroHandler previous_ = nullptr;
};

}  // namespace io_test

// Shared pieces of the file tests: a fresh temporary directory per test,
// test images, raw file bytes, the error-handler scopes, and the outside
// readers and writers that the files are checked against (OpenCV, and
// Debian's Python with Pillow and SciPy).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/erro_scopes.h"
#include "common/random_images.h"
#include "common/same_pixels.h"
#include "vimbra/vimbra.h"

namespace io_test {

using Bytes = std::vector<uint8_t>;

/// The build's interpreter, which has Pillow, NumPy and SciPy.
inline const char* kPython = OCELO_PYTHON;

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

using testcommon::randomBinary;
using testcommon::randomColour;
using testcommon::randomGrey;

/// Float pixels reaching past the grey range on both sides.
inline IMGFLT randomFloat(int rows, int cols, unsigned seed) {
    return testcommon::randomFloat(rows, cols, seed, -40.0f, 300.0f);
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

using testcommon::RecordErros;
using testcommon::samePixels;

/// A fresh temporary directory for each test, removed afterwards, and the
/// default (throwing) error handler in place.
class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vimbra_io_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        throwing_.emplace();
        RecordErros::clear();
    }
    void TearDown() override {
        recording_.reset();
        throwing_.reset();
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

    /// Installs the recording handler, which returns instead of throwing,
    /// for the rest of the test.
    void recordReports() { recording_.emplace(); }

    /// True when exactly one report arrived since the last call, with this
    /// message and an empty detail.
    ::testing::AssertionResult reportedOnce(const std::string& message) {
        const std::vector<std::string> messages = RecordErros::messages();
        const std::vector<std::string> details = RecordErros::details();
        RecordErros::clear();
        if (messages.size() != 1) {
            auto failure = ::testing::AssertionFailure() << messages.size() << " reports";
            for (const std::string& m : messages) failure << " [" << m << "]";
            return failure;
        }
        if (messages[0] != message) return ::testing::AssertionFailure() << "message \"" << messages[0] << "\"";
        if (!details[0].empty()) return ::testing::AssertionFailure() << "detail \"" << details[0] << "\"";
        return ::testing::AssertionSuccess();
    }

    std::string dir_;

private:
    std::optional<testcommon::ThrowErros> throwing_;
    std::optional<RecordErros> recording_;
};

}  // namespace io_test

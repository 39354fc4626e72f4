// The references of references.py, from the system's Python: scikit-image's
// match_template in double precision, and scikit-image's pictures.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/scratch_dir.h"
#include "vimbra/vimbra.h"

namespace matchtest {

class PythonReferences {
public:
    /// scikit-image's scores of `templ` over `image` (zero padding, every
    /// pixel), in this library's geometry: element (i, j) has the template's
    /// pixel ((Tr - 1) / 2, (Tc - 1) / 2) over image pixel (i, j).
    /// scikit-image puts the pixel Tr / 2 there, one further for even
    /// sides, so its last row or column has no counterpart and is NaN.
    /// Empty if Python failed.
    template <class Image>
    std::vector<double> matchTemplate(const Image& image, const Image& templ) {
        const std::string image_file = dir_.file("image.f64"), templ_file = dir_.file("templ.f64");
        const std::string out_file = dir_.file("scores.f64");
        writeDoubles(image_file, image);
        writeDoubles(templ_file, templ);
        if (!run("match_template " + image_file + " " + std::to_string(image.rows()) + " " +
                 std::to_string(image.cols()) + " " + templ_file + " " + std::to_string(templ.rows()) + " " +
                 std::to_string(templ.cols()) + " " + out_file))
            return {};
        const std::vector<double> theirs = readAs<double>(out_file);
        if (theirs.size() != static_cast<size_t>(image.rows()) * image.cols()) return {};
        const int dr = 1 - templ.rows() % 2, dc = 1 - templ.cols() % 2;
        std::vector<double> ours(theirs.size(), std::nan(""));
        for (int i = 0; i + dr < image.rows(); ++i)
            for (int j = 0; j + dc < image.cols(); ++j)
                ours[static_cast<size_t>(i) * image.cols() + j] =
                    theirs[static_cast<size_t>(i + dr) * image.cols() + j + dc];
        return ours;
    }

    /// scikit-image's camera, 512 x 512 (empty if Python failed).
    IMGGRY camera() {
        const std::vector<uint8_t> pixels = picture<uint8_t>("camera");
        IMGGRY image;
        if (pixels.size() != kPictureSide * kPictureSide) return image;
        image.resize(kPictureSide, kPictureSide);
        std::copy(pixels.begin(), pixels.end(), image.data());
        return image;
    }

    /// A 16-bit photograph, 512 x 512, as floats (empty if Python failed).
    IMGFLT photograph16() {
        const std::vector<uint16_t> pixels = picture<uint16_t>("photograph16");
        IMGFLT image;
        if (pixels.size() != kPictureSide * kPictureSide) return image;
        image.resize(kPictureSide, kPictureSide);
        std::copy(pixels.begin(), pixels.end(), image.data());
        return image;
    }

private:
    static constexpr size_t kPictureSide = 512;

    bool run(const std::string& arguments) {
        const std::string command = std::string(OCELO_PYTHON) + " " + OCELO_MATCH_REFERENCES + " " + arguments +
                                    " 2> " + dir_.file("python.err");
        if (std::system(command.c_str()) == 0) return true;
        std::ifstream err(dir_.file("python.err"));
        ADD_FAILURE() << "python failed: " << std::string(std::istreambuf_iterator<char>(err), {});
        return false;
    }

    template <class Image>
    static void writeDoubles(const std::string& name, const Image& image) {
        std::vector<double> values(image.data(), image.data() + image.total());
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 8));
    }

    template <class T>
    static std::vector<T> readAs(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<T> values(bytes.size() / sizeof(T));
        std::memcpy(values.data(), bytes.data(), values.size() * sizeof(T));
        return values;
    }

    template <class T>
    std::vector<T> picture(const std::string& which) {
        const std::string out_file = dir_.file(which + ".raw");
        if (!run(which + " " + out_file)) return {};
        return readAs<T>(out_file);
    }

    testcommon::ScratchDir dir_;
};

}  // namespace matchtest

// A save over an existing file keeps that file's permission bits, through
// both writers (the image library's own formats and OpenCV's) and for every
// image type's route: the new content replaces the old file whole, so its
// mode has to be carried over rather than taken from the umask.
#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "common/file_mode.h"
#include "io/io_support.h"

namespace {

using iotest::ScratchDir;
using testcommon::modeOf;

std::string bytesOf(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ReplacedFiles, KeepTheirModeThroughEitherWriter) {
    const IMGGRY first = iotest::greyRamp(6, 7), second = iotest::greyRamp(9, 5);
    IMGFLT first_real, second_real;
    first_real = first;
    second_real = second;
    struct Case {
        const char* name;  // its suffix chooses the writer
        std::function<void(const std::string&, bool)> save;  // the first image, or the second
    };
    const Case cases[] = {
        {"grey.png (OpenCV)", [&](const std::string& n, bool f) { zkImp(f ? first : second, n); }},
        {"grey.pgm (imp)", [&](const std::string& n, bool f) { zkImp(f ? first : second, n); }},
        {"colour.ppm (imp)",
         [&](const std::string& n, bool f) { zkImp(IMGCOR(f ? iotest::colourRamp(6, 7) : iotest::colourRamp(9, 5)), n); }},
        {"colour.bmp (OpenCV)",
         [&](const std::string& n, bool f) { zkImp(IMGCOR(f ? iotest::colourRamp(6, 7) : iotest::colourRamp(9, 5)), n); }},
        {"real.img (imp)", [&](const std::string& n, bool f) { zkImp(f ? first_real : second_real, n); }},
        {"real.png (OpenCV)", [&](const std::string& n, bool f) { zkImp(f ? first_real : second_real, n); }},
        {"binary.pbm (imp)",
         [&](const std::string& n, bool f) { zkImp(f ? iotest::checkerboard(6, 7) : iotest::checkerboard(9, 5), n); }},
        {"ipl.png (OpenCV)",
         [&](const std::string& n, bool f) {
             IplImage* image = IMGGRY2zk(f ? first : second);
             zkImp(image, n);
             cvReleaseImage(&image);
         }},
        {"vimbra.pgm (the image library's own save)",
         [&](const std::string& n, bool f) { imp(f ? first : second, n); }},
    };
    // A new file would get 0644.
    const testcommon::ScopedUmask umask(022);
    for (const mode_t mode : {mode_t{0640}, mode_t{0600}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            const ScratchDir dir;
            const std::string name = dir.file(std::string(c.name).substr(0, std::string(c.name).find(' ')));
            c.save(name, true);
            ASSERT_EQ(::chmod(name.c_str(), mode), 0);
            const std::string before = bytesOf(name);
            c.save(name, false);
            EXPECT_NE(bytesOf(name), before) << "the second save replaced the file";
            EXPECT_EQ(modeOf(name), mode);
        }
    }
}

}  // namespace

// A write that fails leaves the previous file as it was and says so: on a
// file-size limit (a full disk without privileges) for every suffix that
// zkImp and imp route, in a directory that may not be written, onto a
// directory, and when a file is written over itself.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/scratch_dir.h"
#include "io/io_support.h"

namespace {

using iotest::ScratchDir;
using Bytes = std::vector<char>;

Bytes fileBytes(const std::string& name) {
    Bytes bytes;
    if (std::FILE* f = std::fopen(name.c_str(), "rb")) {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
        std::fclose(f);
    }
    return bytes;
}

std::vector<std::string> entries(const ScratchDir& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Noise, so that no format compresses it under the size limit.
IMGCOR noiseColour(int rows, int cols, unsigned seed) {
    std::mt19937 random(seed);
    IMGCOR image(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const uint32_t v = random();
            image(i, j) = COR{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
        }
    return image;
}

IMGGRY greyOf(const IMGCOR& colour) {
    IMGGRY grey(colour.rows(), colour.cols());
    for (int i = 0; i < colour.rows(); ++i)
        for (int j = 0; j < colour.cols(); ++j) grey(i, j) = colour(i, j).g;
    return grey;
}

// How a write ended: the library's report (erro throws Erro by default),
// OpenCV's exception, or nothing at all.
enum class Outcome { Reported, Silent, Crashed };

Outcome attempt(const std::function<void()>& write) {
    try {
        write();
    } catch (const Erro&) {
        return Outcome::Reported;
    } catch (const cv::Exception&) {
        return Outcome::Reported;
    }
    return Outcome::Silent;
}

// One write of an image type to a name.
struct Write {
    std::string label;  // "zk_grey png", shown on failure
    std::string name;
    std::function<void(unsigned seed)> run;  // writes an image made from `seed`
    // Reads the file with the same image type, writes it back to the same
    // name by the same route, and gives the pixels read before and after.
    std::function<std::pair<Bytes, Bytes>()> rewrite;
};

template <class Image>
Bytes pixelsOf(const Image& image) {
    Bytes bytes;
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) {
            const auto& v = image(i, j);
            const char* p = reinterpret_cast<const char*>(&v);
            bytes.insert(bytes.end(), p, p + sizeof v);
        }
    return bytes;
}
Bytes pixelsOf(const IMGBIN& image) {
    Bytes bytes;
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) bytes.push_back(image.get(i, j) ? 1 : 0);
    return bytes;
}

template <class Image, class Writer>
std::pair<Bytes, Bytes> rewriteAs(const std::string& name, Writer write) {
    Image first, second;
    zkLe(first, name);
    write(first, name);
    zkLe(second, name);
    return {pixelsOf(first), pixelsOf(second)};
}

std::vector<Write> everyRoute(const ScratchDir& dir) {
    // What zkImp sends to imp, what it sends to OpenCV, and what imp itself writes.
    const char* const zk_suffixes[] = {"tga", "txt", "mat", "img", "jpg", "pgm", "ppm", "pbm", "bmp", "dib", "png",
                                       "jpeg", "jpe", "tif", "tiff", "webp", "sr", "ras", "pfm", "jp2", "pnm", "pam",
                                       "hdr"};
    const char* const imp_suffixes[] = {"pgm", "ppm", "pbm", "bmp", "tga", "jpg", "jpeg", "mat", "txt", "img"};
    const int rows = 192, cols = 256;
    std::vector<Write> writes;
    for (const char* suffix : zk_suffixes) {
        const std::string s = suffix;
        auto add = [&](const std::string& type, std::function<void(const std::string&, unsigned)> f,
                       std::function<std::pair<Bytes, Bytes>(const std::string&)> again) {
            const std::string name = dir.file(type + "." + s);
            writes.push_back({type + " " + s, name, [f, name](unsigned seed) { f(name, seed); },
                              [again, name] { return again(name); }});
        };
        auto zk = [](const auto& image, const std::string& n) { zkImp(image, n); };
        add("zk_grey", [=](const std::string& n, unsigned seed) { zkImp(greyOf(noiseColour(rows, cols, seed)), n); },
            [=](const std::string& n) { return rewriteAs<IMGGRY>(n, zk); });
        add("zk_colour", [=](const std::string& n, unsigned seed) { zkImp(noiseColour(rows, cols, seed), n); },
            [=](const std::string& n) { return rewriteAs<IMGCOR>(n, zk); });
        add("zk_float", [=](const std::string& n, unsigned seed) {
                IMGFLT real;
                real = greyOf(noiseColour(rows, cols, seed));
                zkImp(real, n);
            },
            [=](const std::string& n) { return rewriteAs<IMGFLT>(n, zk); });
        add("zk_binary", [=](const std::string& n, unsigned seed) {
                zkImp(IMGBIN(greyOf(noiseColour(2 * rows, 2 * cols, seed))), n);
            },
            [=](const std::string& n) { return rewriteAs<IMGBIN>(n, zk); });
        add("zk_ipl", [=](const std::string& n, unsigned seed) {
            IplImage* ipl = IMGCOR2zk(noiseColour(rows, cols, seed));
            try {
                zkImp(ipl, n);
            } catch (...) {
                cvReleaseImage(&ipl);
                throw;
            }
            cvReleaseImage(&ipl);
        },
            [=](const std::string& n) {
                return rewriteAs<IMGCOR>(n, [](const IMGCOR& image, const std::string& to) {
                    IplImage* ipl = IMGCOR2zk(image);
                    zkImp(ipl, to);
                    cvReleaseImage(&ipl);
                });
            });
    }
    for (const char* suffix : imp_suffixes) {
        const std::string name = dir.file(std::string("imp.") + suffix);
        writes.push_back({std::string("imp ") + suffix, name,
                          [=](unsigned seed) { imp(noiseColour(rows, cols, seed), name); }, [name] {
                              return rewriteAs<IMGCOR>(name, [](const IMGCOR& image, const std::string& to) {
                                  imp(image, to);
                              });
                          }});
    }
    return writes;
}

// Every route, each written once without limits (seed 1) to make the
// previous file. The pairs that OpenCV's encoders refuse (colour to .pgm or
// .pbm, grey to .ppm) are reported and leave no file, so they are left out.
std::vector<Write> writtenRoutes(const ScratchDir& dir) {
    std::vector<Write> written;
    for (Write& w : everyRoute(dir)) {
        if (attempt([&] { w.run(1); }) == Outcome::Silent) written.push_back(std::move(w));
    }
    return written;
}

// Runs `body` in a child process and gives its exit status (-1: killed).
int inChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WriteFailures, ASizeLimitLeavesEveryPreviousFileWhole) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    const std::vector<Write> writes = writtenRoutes(dir);
    RecordProperty("routes", static_cast<int>(writes.size()));
    std::vector<Bytes> before;
    for (const Write& w : writes) {
        before.push_back(fileBytes(w.name));
        ASSERT_GT(before.back().size(), 4096u) << w.label << ": small enough to pass the limit";
    }
    const std::vector<std::string> listing = entries(dir);

    // The child writes other pixels to every name under a 4 KiB limit, with
    // SIGXFSZ ignored so that the writes fail instead of ending the process,
    // and sends back one letter per write.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const int status = inChild([&] {
        close(pipe_ends[0]);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        for (const Write& w : writes) {
            const Outcome outcome = attempt([&] { w.run(2); });
            const char letter = outcome == Outcome::Reported ? 'r' : 's';
            if (write(pipe_ends[1], &letter, 1) != 1) return 4;
        }
        return 0;
    });
    close(pipe_ends[1]);
    std::string letters(writes.size(), '?');
    const ssize_t got = read(pipe_ends[0], letters.data(), letters.size());
    close(pipe_ends[0]);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(writes.size()));

    for (size_t k = 0; k < writes.size(); ++k) {
        EXPECT_EQ(letters[k], 'r') << writes[k].label << ": a failed write passed silently";
        EXPECT_TRUE(fileBytes(writes[k].name) == before[k]) << writes[k].label << ": the previous file changed";
    }
    EXPECT_EQ(entries(dir), listing) << "a partial file was left behind";
}

// Root may write any directory: the child gives up its privileges first.
bool dropPrivileges() {
    if (geteuid() != 0) return true;
    return setgid(65534) == 0 && setuid(65534) == 0;
}

TEST(WriteFailures, AReadOnlyDirectoryKeepsItsFiles) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    const std::vector<Write> writes = writtenRoutes(dir);
    std::vector<Bytes> before;
    for (const Write& w : writes) before.push_back(fileBytes(w.name));
    ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    const int status = inChild([&] {
        close(pipe_ends[0]);
        if (!dropPrivileges()) return 3;
        for (const Write& w : writes) {
            const char letter = attempt([&] { w.run(2); }) == Outcome::Reported ? 'r' : 's';
            if (write(pipe_ends[1], &letter, 1) != 1) return 4;
        }
        return 0;
    });
    close(pipe_ends[1]);
    std::string letters(writes.size(), '?');
    const ssize_t got = read(pipe_ends[0], letters.data(), letters.size());
    close(pipe_ends[0]);
    chmod(dir.path().c_str(), 0755);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(writes.size()));
    for (size_t k = 0; k < writes.size(); ++k) {
        EXPECT_EQ(letters[k], 'r') << writes[k].label;
        EXPECT_TRUE(fileBytes(writes[k].name) == before[k]) << writes[k].label;
    }
}

TEST(WriteFailures, ADirectoryAsTargetIsReportedAndKept) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    for (const Write& w : everyRoute(dir)) {
        std::filesystem::create_directory(w.name);
        std::ofstream(w.name + "/inside") << "kept";
        EXPECT_EQ(attempt([&] { w.run(1); }), Outcome::Reported) << w.label;
        EXPECT_TRUE(std::filesystem::is_directory(w.name)) << w.label;
        EXPECT_TRUE(fileBytes(w.name + "/inside") == Bytes({'k', 'e', 'p', 't'})) << w.label;
    }
    // Only the directories themselves: no new file beside them.
    for (const std::string& name : entries(dir)) EXPECT_TRUE(std::filesystem::is_directory(dir.file(name))) << name;
}

TEST(WriteFailures, AFileWrittenOverItselfComesBackWhole) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    const std::vector<Write> writes = writtenRoutes(dir);
    for (const Write& w : writes) {
        SCOPED_TRACE(w.label);
        const auto [first, second] = w.rewrite();
        EXPECT_FALSE(first.empty());
        // Lossy formats change the pixels again; the others give them back.
        const std::string suffix = w.name.substr(w.name.rfind('.') + 1);
        const bool lossy = suffix == "jpg" || suffix == "jpeg" || suffix == "jpe" || suffix == "hdr" || suffix == "jp2";
        if (lossy) {
            EXPECT_EQ(second.size(), first.size());
        } else {
            EXPECT_TRUE(second == first);
        }
    }
    EXPECT_EQ(entries(dir).size(), writes.size()) << "a temporary file was left behind";
}

TEST(WriteFailures, ALinkIsFollowedAndKept) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    const std::string target = dir.file("real.png"), link = dir.file("link.png");
    zkImp(iotest::greyRamp(5, 6), target);
    ASSERT_EQ(symlink("real.png", link.c_str()), 0);
    zkImp(iotest::greyRamp(7, 8), link);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    IMGGRY read;
    zkLe(read, target);
    EXPECT_TRUE(iotest::samePixels(read, iotest::greyRamp(7, 8)));
}

}  // namespace

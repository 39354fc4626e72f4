// A write whose target is a FIFO or a character device, or a symbolic link
// to one, writes into it and never replaces it, for every suffix: the
// library's formats, OpenCV's, and those whose OpenCV encoders write only to
// named files. The bytes that arrive are those that the same write puts in
// a regular file, and they decode.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>
#include <vector>

#include "common/cv_owners.h"
#include "common/random_images.h"
#include "io/io_support.h"

namespace {

using iotest::ScratchDir;
using Bytes = std::vector<uint8_t>;

enum class Kind { Grey, Colour, Binary, Float };

struct Write {
    const char* suffix;
    Kind kind;
};

// Every writer that a suffix reaches, with an image type it takes.
const Write kWrites[] = {
    // the image library's formats
    {"pgm", Kind::Grey}, {"ppm", Kind::Colour}, {"pbm", Kind::Binary}, {"bmp", Kind::Binary}, {"tga", Kind::Colour},
    {"jpg", Kind::Colour}, {"mat", Kind::Colour}, {"txt", Kind::Grey}, {"img", Kind::Colour},
    // OpenCV's, encoded by OpenCV in memory
    {"png", Kind::Colour}, {"bmp", Kind::Grey}, {"dib", Kind::Colour}, {"jpeg", Kind::Colour}, {"jpe", Kind::Grey},
    {"tif", Kind::Colour}, {"tiff", Kind::Grey}, {"webp", Kind::Colour}, {"pnm", Kind::Grey}, {"pam", Kind::Colour},
    {"pbm", Kind::Grey},
    // OpenCV's, whose OpenCV encoders write only to named files
    {"pfm", Kind::Grey}, {"pfm", Kind::Colour}, {"sr", Kind::Colour}, {"ras", Kind::Grey}, {"hdr", Kind::Colour},
    {"pic", Kind::Grey}, {"jp2", Kind::Colour}, {"jp2", Kind::Grey}, {"exr", Kind::Float},
};

std::string label(const Write& w) {
    const char* const kinds[] = {" grey", " colour", " binary", " float"};
    return std::string(w.suffix) + kinds[static_cast<int>(w.kind)];
}

// Float data reach OpenCV's writers only in an IplImage (EXR takes no other).
void writeFloats(const std::string& name) {
    testcommon::OwnedIpl ipl(cvCreateImage(cvSize(45, 37), IPL_DEPTH_32F, 3));
    for (int i = 0; i < 37; ++i) {
        float* row = reinterpret_cast<float*>(ipl->imageData + i * ipl->widthStep);
        for (int k = 0; k < 3 * 45; ++k) row[k] = 0.25f * static_cast<float>(i * 7 - k);
    }
    zkImp(ipl.get(), name);
}

void writeImage(const Write& w, const std::string& name) {
    switch (w.kind) {
        case Kind::Grey: return zkImp(testcommon::randomGrey(37, 45, 1), name);
        case Kind::Colour: return zkImp(testcommon::randomColour(37, 45, 2), name);
        case Kind::Binary: return zkImp(testcommon::randomBinary(37, 45, 3), name);
        case Kind::Float: return writeFloats(name);
    }
}

Bytes fileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads exactly `count` bytes from `fd` in a thread while `write` runs, then
// whatever else arrives within a moment; gives up after ten seconds without
// a byte (a write that went elsewhere sends none).
Bytes collect(int fd, size_t count, const std::function<void()>& write) {
    Bytes got;
    std::thread reader([&] {
        uint8_t buffer[65536];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int timeout_ms = got.size() < count ? 10000 : 20;
            if (::poll(&p, 1, timeout_ms) <= 0 || !(p.revents & POLLIN)) return;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return;
            got.insert(got.end(), buffer, buffer + n);
        }
    });
    try {
        write();
    } catch (...) {
        reader.join();
        throw;
    }
    reader.join();
    return got;
}

// What the decoded bytes are: the size of the image zkLe reads from them.
::testing::AssertionResult decodes(const ScratchDir& dir, const Write& w, const Bytes& bytes) {
    const std::string copy = dir.file(std::string("received.") + w.suffix);
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // zkLe gives 8-bit images, OpenCV's reader the float ones.
    cv::Size size;
    if (w.kind == Kind::Float) {
        size = cv::imread(copy, cv::IMREAD_UNCHANGED).size();
    } else {
        IMGCOR read;
        zkLe(read, copy);
        size = cv::Size(read.cols(), read.rows());
    }
    std::remove(copy.c_str());
    if (size != cv::Size(45, 37)) {
        return ::testing::AssertionFailure() << "read back as " << size.height << " x " << size.width;
    }
    return ::testing::AssertionSuccess();
}

mode_t typeOf(const std::string& name, bool follow) {
    struct stat info;
    const int got = follow ? ::stat(name.c_str(), &info) : ::lstat(name.c_str(), &info);
    return got == 0 ? (info.st_mode & S_IFMT) : 0;
}

TEST(SpecialFiles, AFifoAndALinkToItAreWrittenInto) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    const std::string fifo = dir.file("pipe"), link = dir.file("link");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, the FIFO never blocks an open.
    const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    for (const Write& w : kWrites) {
        SCOPED_TRACE(label(w));
        const std::string regular = dir.file(std::string("regular.") + w.suffix);
        writeImage(w, regular);
        const Bytes expected = fileBytes(regular);
        ASSERT_FALSE(expected.empty());
        // The names carry the suffix through the link that chooses the writer.
        const std::string named = dir.file(std::string("fifo.") + w.suffix);
        const std::string linked = dir.file(std::string("link-to-fifo.") + w.suffix);
        ASSERT_EQ(::symlink(fifo.c_str(), named.c_str()), 0);
        ASSERT_EQ(::symlink(named.c_str(), linked.c_str()), 0);
        for (const std::string& name : {named, linked}) {
            const Bytes got = collect(held, expected.size(), [&] { writeImage(w, name); });
            EXPECT_TRUE(got == expected) << name << ": " << got.size() << " bytes, " << expected.size() << " expected";
            EXPECT_TRUE(decodes(dir, w, got)) << name;
        }
        EXPECT_EQ(typeOf(fifo, false), static_cast<mode_t>(S_IFIFO));
        EXPECT_EQ(typeOf(named, false), static_cast<mode_t>(S_IFLNK));
        EXPECT_EQ(typeOf(linked, false), static_cast<mode_t>(S_IFLNK));
        std::remove(named.c_str());
        std::remove(linked.c_str());
        std::remove(regular.c_str());
    }
    ::close(held);
    // Nothing else was made beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// A terminal's slave side is a character device whose bytes can be read
// back on the master side. (A node made with mknod for it would not open:
// a terminal opens only through its own /dev/pts name.)
TEST(SpecialFiles, ACharacterDeviceAndALinkToItAreWrittenInto) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string device = ::ptsname(master);
    // Kept open so that the terminal stays raw between the writes and the
    // master side never sees its other end closed.
    const int kept = ::open(device.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(kept, 0);
    termios raw;
    ASSERT_EQ(::tcgetattr(kept, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(kept, TCSANOW, &raw), 0);
    for (const Write& w : kWrites) {
        SCOPED_TRACE(label(w));
        const std::string regular = dir.file(std::string("regular.") + w.suffix);
        writeImage(w, regular);
        const Bytes expected = fileBytes(regular);
        std::remove(regular.c_str());
        const std::string linked = dir.file(std::string("device.") + w.suffix);
        ASSERT_EQ(::symlink(device.c_str(), linked.c_str()), 0);
        const Bytes got = collect(master, expected.size(), [&] { writeImage(w, linked); });
        EXPECT_TRUE(got == expected) << got.size() << " bytes, " << expected.size() << " expected";
        EXPECT_EQ(typeOf(device, false), static_cast<mode_t>(S_IFCHR));
        EXPECT_EQ(typeOf(linked, false), static_cast<mode_t>(S_IFLNK));
        std::remove(linked.c_str());
    }
    ::close(kept);
    ::close(master);
}

// Device nodes made with mknod (of /dev/null's numbers) under each suffix,
// and links to them, take the writes and stay devices.
TEST(SpecialFiles, NodesMadeWithMknodStayDevices) {
    if (::geteuid() != 0) GTEST_SKIP() << "mknod of a character device needs root";
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    struct stat null_device;
    ASSERT_EQ(::stat("/dev/null", &null_device), 0);
    for (const Write& w : kWrites) {
        SCOPED_TRACE(label(w));
        const std::string node = dir.file(std::string("node.") + w.suffix);
        const std::string linked = dir.file(std::string("link-to-node.") + w.suffix);
        ASSERT_EQ(::mknod(node.c_str(), S_IFCHR | 0600, null_device.st_rdev), 0);
        ASSERT_EQ(::symlink(node.c_str(), linked.c_str()), 0);
        EXPECT_NO_THROW(writeImage(w, node));
        EXPECT_NO_THROW(writeImage(w, linked));
        EXPECT_EQ(typeOf(node, false), static_cast<mode_t>(S_IFCHR));
        EXPECT_EQ(typeOf(linked, false), static_cast<mode_t>(S_IFLNK));
        std::remove(node.c_str());
        std::remove(linked.c_str());
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
}

// A device that takes nothing, as root a node of /dev/full's numbers made
// with mknod: every write is reported with the system's reason and the node
// stays a device.
TEST(SpecialFiles, AFullDeviceIsReportedAndKept) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    struct stat info;
    if (::stat("/dev/full", &info) != 0) GTEST_SKIP() << "no /dev/full";
    std::string device = "/dev/full";
    if (::geteuid() == 0) {
        device = dir.file("full");
        ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0600, info.st_rdev), 0);
    }
    for (const Write& w : kWrites) {
        SCOPED_TRACE(label(w));
        const std::string linked = dir.file(std::string("full.") + w.suffix);
        ASSERT_EQ(::symlink(device.c_str(), linked.c_str()), 0);
        try {
            writeImage(w, linked);
            ADD_FAILURE() << "no report";
        } catch (const Erro& e) {
            EXPECT_EQ(std::string(e.what()), "Erro imp: nao foi possivel gravar (No space left on device): " + linked);
        } catch (const cv::Exception& e) {
            EXPECT_EQ(e.err, "could not write image file " + linked + ": No space left on device");
        }
        EXPECT_EQ(typeOf(linked, true), static_cast<mode_t>(S_IFCHR));
        std::remove(linked.c_str());
    }
}

// EXR of 8-bit data is refused before anything is opened: the FIFO is not
// even opened.
TEST(SpecialFiles, ARefusedWriteLeavesTheFifoAlone) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe.exr");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // With no reader, an open for writing would block: the refusal comes first.
    EXPECT_THROW(zkImp(testcommon::randomColour(4, 4, 1), fifo), cv::Exception);
    EXPECT_EQ(typeOf(fifo, false), static_cast<mode_t>(S_IFIFO));
}

}  // namespace

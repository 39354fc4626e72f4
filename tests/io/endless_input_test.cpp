// An input without end (a name that leads to /dev/zero) is refused once the
// 2 GiB file cap is passed, holding no more than the cap and one read chunk.
// The peak is measured in a child process, whose high-water mark is its own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "io/io_support.h"

namespace {

// The cap on a file that le reads: 2 GiB, and 1 MiB of room for headers.
constexpr long long kCapBytes = (2LL << 30) + (1LL << 20);
constexpr long long kChunkBytes = 1LL << 20;

long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages_total = 0, pages_resident = 0;
    statm >> pages_total >> pages_resident;
    return pages_resident * sysconf(_SC_PAGESIZE);
}

TEST(EndlessInput, IsRefusedWithinTheCapAndOneChunk) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator and shadow memory are not the library's";
#endif
    struct stat info;
    if (stat("/dev/zero", &info) != 0) GTEST_SKIP() << "no /dev/zero";
    iotest::ScratchDir dir;
    const std::string name = dir.file("endless.pgm");
    ASSERT_EQ(symlink("/dev/zero", name.c_str()), 0);

    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_ends[0]);
        // OpenCV sets up its codecs on the first read; that is not the input's.
        zkImp(iotest::greyRamp(4, 4), dir.file("warm.png"));
        IMGGRY warm;
        zkLe(warm, dir.file("warm.png"));
        iotest::RecordErros recording;
        const long long before = residentBytes();
        IMGGRY image;
        zkLe(image, name);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const long long grown = usage.ru_maxrss * 1024LL - before;
        const std::string report = recording.messages().size() == 1 ? recording.messages()[0] : "";
        const std::string line = std::to_string(grown) + " " + std::to_string(image.rows()) + "\n" + report;
        _exit(write(pipe_ends[1], line.data(), line.size()) == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    close(pipe_ends[1]);
    std::string result;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipe_ends[0], buffer, sizeof buffer)) > 0) result.append(buffer, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

    long long grown = 0;
    int rows = -1;
    ASSERT_EQ(std::sscanf(result.c_str(), "%lld %d", &grown, &rows), 2) << result;
    EXPECT_EQ(result.substr(result.find('\n') + 1), "Erro le: arquivo grande demais: " + name);
    EXPECT_EQ(rows, 0);
    EXPECT_LT(grown, kCapBytes + kChunkBytes) << "grown by " << grown << " bytes";
    EXPECT_GT(grown, kCapBytes / 2) << "the input was not read to the cap";
}

}  // namespace

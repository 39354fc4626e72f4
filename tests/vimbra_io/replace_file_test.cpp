// The whole-file replacement under every write, on both of its paths: the
// unnamed file (O_TMPFILE) and the named fallback. While the new content is
// written it has no name in the directory (unnamed path) or exactly one
// hidden one (fallback); afterwards the target holds all of it, with the
// old mode, or, after a failure, the old content with nothing beside it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "io_support.h"
#include "vimbra/io/replace_file.h"

namespace io_test {
namespace {

using vimbra::io::FileFail;
using vimbra::io::NewFile;
using vimbra::io::replaceFile;
using vimbra::io::replaceFileBy;

class ReplaceFile : public FileTest, public ::testing::WithParamInterface<NewFile> {
protected:
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Writes `bytes` through replaceFileBy and notes the directory's
    // entries as they were while the content was being written.
    FileFail replaceWatching(const std::string& name, const Bytes& bytes, std::vector<std::string>& during) {
        return replaceFileBy(
            name,
            [&](int fd) {
                during = entries();
                return ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
            },
            GetParam());
    }

    mode_t modeOf(const std::string& name) const {
        struct stat info;
        return ::stat(name.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
    }
};

TEST_P(ReplaceFile, AnExistingFileIsReplacedWholeAndKeepsItsMode) {
    const std::string target = path("t.bin");
    writeBytes(target, textBytes("old content"));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    std::vector<std::string> during;
    EXPECT_FALSE(replaceWatching(target, textBytes("new"), during));
    EXPECT_EQ(readBytes(target), textBytes("new"));
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"t.bin"});
    if (GetParam() == NewFile::Unnamed) {
        EXPECT_EQ(during, std::vector<std::string>{"t.bin"}) << "the new content had a name while it was written";
    } else {
        ASSERT_EQ(during.size(), 2u);
        EXPECT_EQ(during[0].rfind(".t.bin.part-", 0), 0u) << during[0];
    }
}

TEST_P(ReplaceFile, ANewFileHasTheUmasksModeAndNoNameUntilComplete) {
    const std::string target = path("new.bin");
    const mode_t previous = ::umask(027);
    std::vector<std::string> during;
    const FileFail f = replaceWatching(target, textBytes("content"), during);
    ::umask(previous);
    EXPECT_FALSE(f);
    EXPECT_EQ(readBytes(target), textBytes("content"));
    EXPECT_EQ(modeOf(target), 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"new.bin"});
    if (GetParam() == NewFile::Unnamed) {
        EXPECT_TRUE(during.empty()) << during[0];
    }
}

TEST_P(ReplaceFile, AFailedFillLeavesTheOldFileAndNothingBeside) {
    const std::string target = path("t.bin"), fresh = path("fresh.bin");
    writeBytes(target, textBytes("old content"));
    const auto failing = [](int fd) {
        if (::write(fd, "part", 4) != 4) return false;
        errno = ENOSPC;
        return false;
    };
    const FileFail over = replaceFileBy(target, failing, GetParam());
    EXPECT_STREQ(over.reason, vimbra::io::why::unwritable);
    EXPECT_EQ(over.error, ENOSPC);
    EXPECT_EQ(readBytes(target), textBytes("old content"));
    EXPECT_TRUE(replaceFileBy(fresh, failing, GetParam()));
    EXPECT_EQ(entries(), std::vector<std::string>{"t.bin"});
}

TEST_P(ReplaceFile, FailuresCarryTheSystemsReason) {
    mkdir(path("folder").c_str(), 0700);
    const struct {
        std::string name;
        int error;
    } cases[] = {
        {path("missing/x.bin"), ENOENT},
        {path("folder"), EISDIR},
        {path("folder/"), EISDIR},
        {"", ENOENT},
    };
    for (const auto& c : cases) {
        const FileFail f = replaceFile(c.name, textBytes("x").data(), 1, GetParam());
        EXPECT_STREQ(f.reason, vimbra::io::why::unwritable) << c.name;
        EXPECT_EQ(f.error, c.error) << c.name << ": " << vimbra::io::systemReason(f.error);
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"folder"});
}

// A link is followed and stays a link; a FIFO is written into, not replaced.
TEST_P(ReplaceFile, LinksAndFifosStayWhatTheyAre) {
    const std::string real = path("real.bin"), link = path("link.bin"), fifo = path("pipe");
    writeBytes(real, textBytes("old"));
    ASSERT_EQ(::symlink("real.bin", link.c_str()), 0);
    EXPECT_FALSE(replaceFile(link, textBytes("via link").data(), 8, GetParam()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(real), textBytes("via link"));

    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, the FIFO takes the bytes without a
    // reader thread; they are read back from the same descriptor.
    const int held = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    EXPECT_FALSE(replaceFile(fifo, textBytes("into the pipe").data(), 13, GetParam()));
    char got[13] = {};
    EXPECT_EQ(::read(held, got, sizeof got), 13);
    ::close(held);
    EXPECT_EQ(std::string(got, 13), "into the pipe");
    struct stat info;
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(entries(), (std::vector<std::string>{"link.bin", "pipe", "real.bin"}));
}

INSTANTIATE_TEST_SUITE_P(Paths, ReplaceFile, ::testing::Values(NewFile::Unnamed, NewFile::Named),
                         [](const ::testing::TestParamInfo<NewFile>& info) {
                             return info.param == NewFile::Unnamed ? "Unnamed" : "Named";
                         });

}  // namespace
}  // namespace io_test

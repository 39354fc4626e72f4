// The image library's exported whole-file write, as another library calls
// it: the bytes land in the file, and a failure says why in the system's
// words and leaves what was there.
#include <sys/stat.h>

#include <string>

#include "io_support.h"
#include "vimbra/file_write.h"

namespace io_test {
namespace {

// Runs vimbra::replaceFileWhole on paths in the temporary directory that FileTest sets up, and
// judges it by its return value, by the reason string it may fill and by what is on disk
// afterwards.
class ReplaceFileWhole : public FileTest {};

TEST_F(ReplaceFileWhole, NewAndExistingFilesHoldTheBytes) {
    const Bytes content = textBytes("new content\n");
    const struct {
        const char* what;
        bool exists_before;
    } cases[] = {{"a new file", false}, {"a replaced file", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string target = path(std::string(c.what) + ".bin");
        // The old content has 27 bytes and the new one 12, so old bytes left at the end would show
        // in the comparison.
        if (c.exists_before) writeBytes(target, textBytes("an older and longer content"));
        // A marker instead of an empty string shows that success leaves the reason alone.
        std::string reason = "untouched";
        EXPECT_TRUE(vimbra::replaceFileWhole(target, content.data(), content.size(), reason));
        EXPECT_EQ(reason, "untouched");
        EXPECT_EQ(readBytes(target), content);
    }
}

TEST_F(ReplaceFileWhole, FailuresGiveTheSystemsReasonAndLeaveTheTarget) {
    const std::string directory = path("folder");
    ASSERT_EQ(::mkdir(directory.c_str(), 0755), 0);
    const Bytes content = textBytes("never written");
    const struct {
        const char* what;
        std::string target;
        const char* reason;
    } cases[] = {
        {"a folder that does not exist", path("missing/x.bin"), "No such file or directory"},
        {"a folder as the target", directory, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        EXPECT_FALSE(vimbra::replaceFileWhole(c.target, content.data(), content.size(), reason));
        EXPECT_EQ(reason, c.reason);
    }
    // The second case aimed at the folder itself, so it must still be a folder and not a file put
    // in its place.
    struct stat info;
    ASSERT_EQ(::stat(directory.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
}

}  // namespace
}  // namespace io_test

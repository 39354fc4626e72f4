// A read or write that fails because a system call failed says why, in the
// system's English words, on both routes: the image library's reports
// ("Erro le: REASON (SYSTEM REASON): NAME", "Erro imp: ...") and OpenCV's
// exceptions ("could not write image file NAME: SYSTEM REASON"). Permission
// is not enforced for root, so those cases run in a child that gives up its
// privileges first (as root) or as it is (otherwise).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <opencv2/core.hpp>
#include <string>

#include "io/io_support.h"

namespace {

using iotest::ScratchDir;

// The message of the report or exception that `action` ends in; "" for none.
std::string failureOf(const std::function<void()>& action) {
    // Returns e.what() for the library's report but e.err for OpenCV's, because
    // cv::Exception::what() adds the version and source position around the message, and the tests
    // compare whole strings.
    try {
        action();
    } catch (const Erro& e) {
        return e.what();
    } catch (const cv::Exception& e) {
        return e.err;
    }
    return "";
}

// failureOf run in a child without root's privileges.
std::string failureWithoutPrivileges(const std::function<void()>& action) {
    int ends[2];
    if (::pipe(ends) != 0) return "no pipe";
    // Flushes stdio before the fork; otherwise output still buffered would exist in both processes
    // and could be printed twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        // The group goes first: once setuid has given up root, setgid would be refused. Exit code
        // 3 keeps a failed drop apart from a message that could not be sent (4).
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(3);
        const std::string message = failureOf(action);
        // An action that does not fail gives "", a write of zero bytes that still counts as sent,
        // so the parent returns "" and the caller's comparison fails on it.
        const bool sent = ::write(ends[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        _exit(sent ? 0 : 4);
    }
    ::close(ends[1]);
    std::string message;
    char buffer[512];
    // The read returns 0 only when no write end is open any more, which is why the parent closes
    // its own copy before this loop; with it open, the loop would wait forever.
    ssize_t got;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(got));
    ::close(ends[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // No expected message equals this text, so a child that was killed or exited with 3 or 4 shows
    // up as a mismatch.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the child failed";
    return message;
}

const IMGGRY kGrey = iotest::greyRamp(5, 6);

TEST(SystemReasons, ReadsSayWhyTheFileCouldNotBeRead) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    // Neither file is ever created, and for the second the folder "none" is absent too; the system
    // gives the same reason for both.
    const std::string missing = dir.file("a.png"), in_missing = dir.file("none/a.pgm"), folder = dir.file("d.png");
    std::filesystem::create_directory(folder);
    IMGGRY grey;
    IMGCOR colour;
    IMGFLT real;
    IMGBIN binary;
    const struct {
        std::string name;
        std::string expected;
    } cases[] = {
        {missing, "Erro le: arquivo inexistente (No such file or directory): " + missing},
        {in_missing, "Erro le: arquivo inexistente (No such file or directory): " + in_missing},
        {folder, "Erro le: nao foi possivel ler (Is a directory): " + folder},
    };
    // The wording must not depend on the image type or on the entry point: four types through zkLe
    // and one through le share a single expected string.
    for (const auto& c : cases) {
        EXPECT_EQ(failureOf([&] { zkLe(grey, c.name); }), c.expected);
        EXPECT_EQ(failureOf([&] { zkLe(colour, c.name); }), c.expected);
        EXPECT_EQ(failureOf([&] { zkLe(real, c.name); }), c.expected);
        EXPECT_EQ(failureOf([&] { zkLe(binary, c.name); }), c.expected);
        EXPECT_EQ(failureOf([&] { le(grey, c.name); }), c.expected);
    }
}

TEST(SystemReasons, AFileWithoutReadPermission) {
    ScratchDir dir;
    const std::string png = dir.file("x.png"), pgm = dir.file("x.pgm");
    zkImp(kGrey, png);
    zkImp(kGrey, pgm);
    // Mode 0 also shuts out the owner, so the case holds for a child that was never root and keeps
    // its user. The files are written before this, while they are still accessible.
    ASSERT_EQ(::chmod(png.c_str(), 0), 0);
    ASSERT_EQ(::chmod(pgm.c_str(), 0), 0);
    for (const std::string& name : {png, pgm}) {
        EXPECT_EQ(failureWithoutPrivileges([&] {
                      // The image lives and dies in the child; only the message crosses the pipe.
                      IMGGRY read;
                      zkLe(read, name);
                  }),
                  "Erro le: nao foi possivel ler (Permission denied): " + name);
    }
}

TEST(SystemReasons, WritesSayWhyTheFileCouldNotBeWritten) {
    ScratchDir dir;
    testcommon::ThrowErros throwing;
    // For a grey image .pgm goes to the image library, .png and .pfm to OpenCV, hence the two
    // wordings for one cause.
    const std::string pgm = dir.file("none/x.pgm"), png = dir.file("none/x.png"), pfm = dir.file("none/x.pfm");
    EXPECT_EQ(failureOf([&] { zkImp(kGrey, pgm); }),
              "Erro imp: nao foi possivel gravar (No such file or directory): " + pgm);
    EXPECT_EQ(failureOf([&] { zkImp(kGrey, png); }),
              "could not write image file " + png + ": No such file or directory");
    EXPECT_EQ(failureOf([&] { zkImp(kGrey, pfm); }),
              "could not write image file " + pfm + ": No such file or directory");
    // Here the parent folder exists and the name itself is a directory, so the reason changes
    // while the routes stay the same.
    const std::string folder_pgm = dir.file("d.pgm"), folder_png = dir.file("d.png");
    std::filesystem::create_directory(folder_pgm);
    std::filesystem::create_directory(folder_png);
    EXPECT_EQ(failureOf([&] { zkImp(kGrey, folder_pgm); }),
              "Erro imp: nao foi possivel gravar (Is a directory): " + folder_pgm);
    EXPECT_EQ(failureOf([&] { zkImp(kGrey, folder_png); }),
              "could not write image file " + folder_png + ": Is a directory");
}

TEST(SystemReasons, ADirectoryThatMayNotBeWritten) {
    ScratchDir dir;
    const std::string locked = dir.file("locked");
    std::filesystem::create_directory(locked);
    // 0555 still lets the child enter and list the folder, so what is refused is creating a file
    // in it. The mode is put back at the end of the test.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::string pgm = locked + "/x.pgm", png = locked + "/x.png";
    EXPECT_EQ(failureWithoutPrivileges([&] { zkImp(kGrey, pgm); }),
              "Erro imp: nao foi possivel gravar (Permission denied): " + pgm);
    EXPECT_EQ(failureWithoutPrivileges([&] { zkImp(kGrey, png); }),
              "could not write image file " + png + ": Permission denied");
    ::chmod(locked.c_str(), 0755);
}

}  // namespace

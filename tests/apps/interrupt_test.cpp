// Interrupted runs leave nothing behind in TMPDIR: a large image read from
// standard input and written to standard output ("-"), ended by SIGINT,
// SIGTERM, SIGHUP or SIGKILL at moments spread over the whole run (the
// copy of standard input, the decoding, the write into the scratch
// directory, the copy to standard output).
//
// This cannot fail by chance, SIGKILL included: the copy of standard input
// never has a name, and the scratch directory's name is known to the
// signal handlers and to the command's guard process before the directory
// is made. The test is the guard's parent once the command is gone (a
// child subreaper) and waits for it, so that what it counts is what the
// run left for good.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "apps/cli_support.h"

namespace {

using namespace clitest;

IMGCOR noiseColour(int rows, int cols) {
    std::mt19937 rng(5);
    IMGCOR image(rows, cols);
    for (int k = 0; k < image.total(); ++k) {
        const uint32_t v = rng();
        image.data()[k] = COR{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
    }
    return image;
}

// Every child of this process that is still running or unreaped, the guard
// the command left behind included.
void reapEveryChild() {
    while (::waitpid(-1, nullptr, 0) > 0) {
    }
}

size_t entriesIn(const std::string& dir) {
    size_t count = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        (void)e;
        ++count;
    }
    return count;
}

TEST(Interrupted, RunsLeaveNothingInTmpdirWhateverTheSignalAndMoment) {
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ScratchDir dir;
    const std::string tmp = dir.file("tmp");
    ::mkdir(tmp.c_str(), 0700);
    zkImp(noiseColour(1200, 1600), dir.file("large.png"));
    const std::vector<std::string> argv = oceloArgv({"convert", "-", "-", "--format", "pfm"});
    Setting setting(dir.file("large.png"), {"TMPDIR=" + tmp});
    setting.output = dir.file("out.pfm");

    // How long a whole run takes at its quickest, to spread the signals
    // over it.
    double seconds = 1e9;
    for (int k = 0; k < 3; ++k) {
        const auto start = std::chrono::steady_clock::now();
        const Outcome whole = runProgram(argv, dir, setting);
        seconds = std::min(seconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ASSERT_EQ(whole.status, 0) << describe(whole);
        reapEveryChild();
        ASSERT_EQ(entriesIn(tmp), 0u);
    }

    constexpr int kMoments = 12;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        int interrupted = 0;
        for (int k = 0; k < kMoments; ++k) {
            const Running running = startProgram(argv, dir, setting);
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds * (k + 0.5) / kMoments));
            ::kill(running.pid, signal);
            const Outcome run = finish(running);
            // The handlers of SIGINT, SIGTERM and SIGHUP remove what has a
            // name before the process ends; only SIGKILL leaves it to the
            // guard.
            if (signal != SIGKILL) {
                EXPECT_EQ(entriesIn(tmp), 0u) << "as the command ended, moment " << k + 1;
            }
            reapEveryChild();
            EXPECT_TRUE(run.status == 0 || run.status == 128 + signal) << describe(run);
            interrupted += run.status == 128 + signal;
            EXPECT_EQ(entriesIn(tmp), 0u) << "after " << k + 1 << " of " << kMoments << " moments";
        }
        // Most moments fall inside the run (a loaded machine runs slower,
        // which only makes more of them do so).
        EXPECT_GE(interrupted, kMoments / 2);
    }
}

}  // namespace

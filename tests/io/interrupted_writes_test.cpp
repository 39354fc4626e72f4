// Writes stopped by a signal leave nothing behind. A helper program's writer
// writes a 100 MB .pfm and a .png over existing targets and under new names,
// again and again, and is stopped by SIGINT, SIGTERM, SIGHUP or SIGKILL at
// varying moments, 30 times for each signal. Every name in the directory afterwards must be a complete file:
// the targets (whole, old or new), the new files that were finished, and
// nothing else after the first three signals, which the library holds back
// while a finished file has a temporary name. SIGKILL cannot be held back:
// it may leave the finished file of that window of microseconds under its
// temporary name. Partial files, the fault this guards against, have no name
// at any moment.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "io/io_support.h"

extern char** environ;

namespace {

using iotest::ScratchDir;
using Clock = std::chrono::steady_clock;

// The running helper: its process, the write end of its standard input and
// the read end of its standard output.
class Helper {
public:
    explicit Helper(const std::string& dir) {
        // Closed on exec, so that a helper started meanwhile from another
        // thread holds no end of these pipes (and this one's input ends
        // when the test closes it).
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string program = OCELO_INTERRUPTED_WRITER;
        std::string where = dir;
        char* argv[] = {program.data(), where.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        commands_ = in[1];
        replies_ = out[0];
    }
    ~Helper() {
        ::close(commands_);  // the helper ends when its input does
        ::close(replies_);
        if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    /// Starts a writer; its process id, or -1.
    pid_t startWriter() {
        if (pid_ < 0 || ::write(commands_, "f", 1) != 1) return -1;
        const std::string line = nextLine('p');
        return line.empty() ? -1 : static_cast<pid_t>(std::stol(line));
    }

    /// Waits until the writer has finished a round of its writes.
    bool roundDone() { return next() == 'c'; }

    /// Stops the writer with `signal`; the signal that ended it.
    int stopWriter(pid_t writer, int signal) {
        ::kill(writer, signal);
        const std::string line = nextLine('e');
        return line.empty() ? -1 : std::stoi(line);
    }

private:
    char next() {
        char c = 0;
        return ::read(replies_, &c, 1) == 1 ? c : 0;
    }
    // The rest of the next line that starts with `tag`, past the writer's "c"s.
    std::string nextLine(char tag) {
        char c;
        while ((c = next()) == 'c') {
        }
        if (c != tag) return "";
        std::string line;
        while ((c = next()) != 0 && c != '\n') line += c;
        return line;
    }

    pid_t pid_ = -1;
    int commands_ = -1, replies_ = -1;
};

struct Tally {
    int runs = 0;
    int finished_new_files = 0;  // written under a new name before the signal
    int partial = 0;             // names of incomplete files: never allowed
    int complete_leftovers = 0;  // finished files under a temporary name
    std::vector<std::string> notes;
};

// Sorts what the directory holds after a run, removes the new files and
// leftovers, and counts them.
void inspect(const ScratchDir& dir, uintmax_t pfm_size, uintmax_t png_size, Tally& tally) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename().string();
        const uintmax_t size = entry.file_size();
        const bool pfm = name.find(".pfm") != std::string::npos;
        const bool complete = size == (pfm ? pfm_size : png_size);
        if (name == "target.pfm" || name == "target.png") {
            if (!complete) {
                ++tally.partial;
                tally.notes.push_back(name + " is not whole: " + std::to_string(size) + " bytes");
            }
            continue;
        }
        if (name.rfind("new-", 0) == 0 && complete) {
            ++tally.finished_new_files;
        } else if (complete) {
            ++tally.complete_leftovers;
            tally.notes.push_back("left under a temporary name: " + name);
        } else {
            ++tally.partial;
            tally.notes.push_back("partial file: " + name + ", " + std::to_string(size) + " bytes");
        }
        std::filesystem::remove(entry.path());
    }
}

// Starts `runs` writers in `dir`, each stopped by `signal` after a delay
// drawn from 0 ... the time of one round of its writes, measured first in
// this helper, with the others at work beside it as they are later.
Tally interrupt(int signal, int runs, unsigned seed, uintmax_t pfm_size, uintmax_t png_size) {
    Tally tally;
    ScratchDir dir;
    Helper helper(dir.path().string());
    const pid_t first = helper.startWriter();
    const Clock::time_point start = Clock::now();
    if (first <= 0 || !helper.roundDone()) {
        tally.notes.push_back("the helper did not finish a round");
        return tally;
    }
    const Clock::duration round = Clock::now() - start;
    helper.stopWriter(first, SIGKILL);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        if (entry.path().filename().string().rfind("new-", 0) == 0) std::filesystem::remove(entry.path());
    }
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(round).count());
    for (int run = 0; run < runs; ++run) {
        const pid_t writer = helper.startWriter();
        if (writer <= 0) {
            tally.notes.push_back("the helper did not start a writer");
            return tally;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        const int ended_by = helper.stopWriter(writer, signal);
        if (ended_by != signal) tally.notes.push_back("ended by " + std::to_string(ended_by));
        ++tally.runs;
        inspect(dir, pfm_size, png_size, tally);
    }
    return tally;
}

TEST(InterruptedWrites, LeaveNoPartialFileAndNoTemporaryName) {
    // One calibration run: the sizes of the complete files.
    uintmax_t pfm_size = 0, png_size = 0;
    {
        ScratchDir calibration;
        Helper helper(calibration.path().string());
        const pid_t writer = helper.startWriter();
        ASSERT_GT(writer, 0);
        ASSERT_TRUE(helper.roundDone());
        helper.stopWriter(writer, SIGKILL);
        pfm_size = std::filesystem::file_size(calibration.file("target.pfm"));
        png_size = std::filesystem::file_size(calibration.file("target.png"));
    }
    ASSERT_EQ(pfm_size, 100000016u);  // "Pf\n5000 5000\n-1\n" and 25 M floats

    // The four signals side by side, each with its own directory.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
    const int runs = 30;
    std::vector<Tally> tallies(4);
    std::vector<std::thread> workers;
    for (int k = 0; k < 4; ++k) {
        workers.emplace_back([&, k] { tallies[k] = interrupt(signals[k], runs, 100 + k, pfm_size, png_size); });
    }
    for (std::thread& t : workers) t.join();

    int finished = 0;
    for (int k = 0; k < 4; ++k) {
        const Tally& t = tallies[k];
        SCOPED_TRACE(strsignal(signals[k]));
        for (const std::string& note : t.notes) ADD_FAILURE() << note;
        EXPECT_EQ(t.runs, runs);
        EXPECT_EQ(t.partial, 0);
        // SIGKILL lands in the few microseconds between the link under a
        // temporary name and the rename about once in thousands of runs of
        // this length; one such file over the run is allowed, no more.
        if (signals[k] == SIGKILL) {
            EXPECT_LE(t.complete_leftovers, 1);
        } else {
            EXPECT_EQ(t.complete_leftovers, 0);
        }
        finished += t.finished_new_files;
    }
    // The signals did come while files were being written, not only before.
    EXPECT_GT(finished, 0);
}

}  // namespace

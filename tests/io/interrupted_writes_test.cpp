// Writes stopped by a signal leave nothing behind. A helper program writes a
// 100 MB .pfm and a .png over existing targets and under new names, again
// and again, and is stopped by SIGINT, SIGTERM, SIGHUP or SIGKILL at varying
// moments. Every name in the directory afterwards must be a complete file:
// the targets (whole, old or new), the new files that were finished, and
// nothing else after the first three signals, which the library holds back
// while a finished file has a temporary name. SIGKILL cannot be held back:
// it may leave the finished file of that window of microseconds under its
// temporary name. Partial files, the fault this guards against, have no name
// at any moment.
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

// A running helper: its process and the read end of its standard output.
struct Writer {
    pid_t pid = -1;
    int output = -1;
};

Writer startWriter(const std::string& dir) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::string program = OCELO_INTERRUPTED_WRITER;
    std::string where = dir;
    char* argv[] = {program.data(), where.data(), nullptr};
    Writer w;
    if (posix_spawn(&w.pid, program.c_str(), &actions, nullptr, argv, environ) != 0) w.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    w.output = ends[0];
    return w;
}

// The next letter the helper says; 0 when it has ended.
char nextLetter(const Writer& w) {
    char letter = 0;
    return ::read(w.output, &letter, 1) == 1 ? letter : 0;
}

// Stops the helper with `signal` and gives the signal that ended it.
int stop(Writer& w, int signal) {
    ::kill(w.pid, signal);
    int status = 0;
    ::waitpid(w.pid, &status, 0);
    ::close(w.output);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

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

// Runs the helper `runs` times in `dir`, each stopped by `signal` after a
// delay drawn from 0 ... `round` (the time of one round of its writes).
Tally interrupt(int signal, int runs, Clock::duration round, unsigned seed, uintmax_t pfm_size,
                uintmax_t png_size) {
    Tally tally;
    ScratchDir dir;
    std::mt19937 random(seed);
    std::uniform_int_distribution<long long> delay(0, std::chrono::duration_cast<std::chrono::microseconds>(round).count());
    for (int run = 0; run < runs; ++run) {
        Writer w = startWriter(dir.path().string());
        if (w.pid < 0 || nextLetter(w) != 'r') {
            tally.notes.push_back("the helper did not start");
            if (w.pid >= 0) stop(w, SIGKILL);
            return tally;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        const int ended_by = stop(w, signal);
        if (ended_by != signal) tally.notes.push_back("ended by " + std::to_string(ended_by));
        ++tally.runs;
        inspect(dir, pfm_size, png_size, tally);
    }
    return tally;
}

TEST(InterruptedWrites, LeaveNoPartialFileAndNoTemporaryName) {
    // One calibration run: the sizes of the complete files and the time of a round.
    ScratchDir calibration;
    Writer first = startWriter(calibration.path().string());
    ASSERT_GT(first.pid, 0);
    ASSERT_EQ(nextLetter(first), 'r');
    const Clock::time_point start = Clock::now();
    ASSERT_EQ(nextLetter(first), 'c');
    const Clock::duration round = Clock::now() - start;
    stop(first, SIGKILL);
    const uintmax_t pfm_size = std::filesystem::file_size(calibration.file("target.pfm"));
    const uintmax_t png_size = std::filesystem::file_size(calibration.file("target.png"));
    ASSERT_EQ(pfm_size, 100000016u);  // "Pf\n5000 5000\n-1\n" and 25 M floats
    RecordProperty("round_ms", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(round).count()));

    // The four signals side by side, each with its own directory.
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
    const int runs = 24;
    std::vector<Tally> tallies(4);
    std::vector<std::thread> workers;
    for (int k = 0; k < 4; ++k) {
        workers.emplace_back([&, k] { tallies[k] = interrupt(signals[k], runs, round, 100 + k, pfm_size, png_size); });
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

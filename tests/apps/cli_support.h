// Running the built `ocelo` command and reading what it printed, and the
// test images the cases are made of.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "common/scratch_dir.h"
#include "ocelo.h"

extern char** environ;

namespace clitest {

using testcommon::ScratchDir;

struct Outcome {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;

    /// Standard output split into lines, each split at single spaces.
    std::vector<std::vector<std::string>> rows() const {
        std::vector<std::vector<std::string>> result;
        std::istringstream lines(out);
        std::string line;
        while (std::getline(lines, line)) {
            std::vector<std::string> fields;
            size_t start = 0;
            for (size_t at; (at = line.find(' ', start)) != std::string::npos; start = at + 1) {
                fields.push_back(line.substr(start, at - start));
            }
            fields.push_back(line.substr(start));
            result.push_back(fields);
        }
        return result;
    }
};

inline std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// How a program is started beyond its arguments.
struct Setting {
    Setting() = default;
    Setting(std::string in, std::vector<std::string> env = {}) : input(std::move(in)), environment(std::move(env)) {}

    std::string input = "/dev/null";       // the file standard input reads
    std::vector<std::string> environment;  // "NAME=value" set, "NAME" removed
    std::string output;                    // a file for standard output instead of the captured one
    int output_fd = -1;                    // or a descriptor of the caller's (a pipe's end)
    std::vector<int> ignored_signals;      // ignored from the start, as a shell's trap '' would
};

/// A program started and not yet waited for.
struct Running {
    pid_t pid = -1;
    std::string out_name, err_name;
    bool captured = true;  // standard output went to out_name
};

/// Starts `argv` (argv[0] a path) with standard output and error captured in
/// files of `dir`, standard input read from `setting.input`.
inline Running startProgram(const std::vector<std::string>& argv, const ScratchDir& dir,
                            const Setting& setting = Setting()) {
    static int counter = 0;
    Running running;
    running.out_name = dir.file("stdout." + std::to_string(counter));
    running.err_name = dir.file("stderr." + std::to_string(counter++));
    running.captured = setting.output.empty() && setting.output_fd < 0;
    std::vector<char*> pointers;
    for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
    pointers.push_back(nullptr);
    // The child's environment, made before fork.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) environment.emplace_back(*e);
    for (const std::string& change : setting.environment) {
        const std::string name = change.substr(0, change.find('='));
        environment.erase(std::remove_if(environment.begin(), environment.end(),
                                         [&](const std::string& e) { return e.rfind(name + "=", 0) == 0; }),
                          environment.end());
        if (change.find('=') != std::string::npos) environment.push_back(change);
    }
    std::vector<char*> env_pointers;
    for (const std::string& e : environment) env_pointers.push_back(const_cast<char*>(e.c_str()));
    env_pointers.push_back(nullptr);
    const std::string& stdout_name = setting.output.empty() ? running.out_name : setting.output;
    std::fflush(nullptr);
    running.pid = ::fork();
    if (running.pid == 0) {
        // Only async-signal-safe calls until exec.
        const int in = ::open(setting.input.c_str(), O_RDONLY);
        const int out = setting.output_fd >= 0 ? setting.output_fd
                                               : ::open(stdout_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(running.err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
        for (int signal : setting.ignored_signals) ::signal(signal, SIG_IGN);
        ::execve(pointers[0], pointers.data(), env_pointers.data());
        ::_exit(127);
    }
    return running;
}

/// Waits for a started program and reads what it printed.
inline Outcome finish(const Running& running) {
    Outcome run;
    int status = 0;
    if (running.pid < 0 || ::waitpid(running.pid, &status, 0) != running.pid) return run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = running.captured ? slurp(running.out_name) : "";
    run.err = slurp(running.err_name);
    return run;
}

/// Runs `argv` to its end (see startProgram).
inline Outcome runProgram(const std::vector<std::string>& argv, const ScratchDir& dir,
                          const Setting& setting = Setting()) {
    return finish(startProgram(argv, dir, setting));
}

/// The ocelo command with `args`, as an argv.
inline std::vector<std::string> oceloArgv(const std::vector<std::string>& args) {
    std::vector<std::string> argv{OCELO_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

/// Runs the ocelo command with `args`.
inline Outcome ocelo(const std::vector<std::string>& args, const ScratchDir& dir, const Setting& setting = Setting()) {
    return runProgram(oceloArgv(args), dir, setting);
}

/// Runs a Python script (with numpy, scipy and Pillow at hand) given as
/// text, with `args` as sys.argv[1:].
inline Outcome python(const std::string& script, const std::vector<std::string>& args, const ScratchDir& dir) {
    static int counter = 0;
    const std::string name = dir.file("script" + std::to_string(counter++) + ".py");
    {
        std::ofstream out(name);
        out << script;
    }
    std::vector<std::string> argv{OCELO_PYTHON, name};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, dir);
}

/// The first line of standard error.
inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

/// Whether `text` holds every one of `words`.
inline bool holdsAll(const std::string& text, const std::vector<std::string>& words) {
    for (const std::string& w : words) {
        if (text.find(w) == std::string::npos) return false;
    }
    return true;
}

inline std::string describe(const Outcome& run) {
    return "status " + std::to_string(run.status) + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
}

inline int toInt(const std::string& field) { return std::stoi(field); }
inline double toDouble(const std::string& field) { return std::stod(field); }

/// Random grey blocks of 3 x 3 pixels in 20 ... 235: detail that matches
/// itself far better than anything else.
inline IMGGRY roughGrey(int rows, int cols, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> value(20, 235);
    std::vector<int> blocks(static_cast<size_t>((rows + 2) / 3 + 1) * ((cols + 2) / 3 + 1));
    for (int& b : blocks) b = value(rng);
    IMGGRY image(rows, cols);
    const int per_row = (cols + 2) / 3 + 1;
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) image(i, j) = static_cast<uint8_t>(blocks[(i / 3) * per_row + j / 3]);
    return image;
}

inline IMGGRY flatGrey(int rows, int cols, uint8_t value) {
    IMGGRY image(rows, cols);
    image.fill(value);
    return image;
}

inline IMGGRY cut(const IMGGRY& source, int top, int left, int rows, int cols) {
    IMGGRY piece(rows, cols);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) piece(i, j) = source(top + i, left + j);
    return piece;
}

/// Pastes the source's pixels, inverted when asked; with `skip_zero`, the
/// pixels of value 0 are left out (a masked template's outside).
inline void paste(IMGGRY& image, const IMGGRY& source, int top, int left, bool inverted = false,
                  bool skip_zero = false) {
    for (int i = 0; i < source.rows(); ++i)
        for (int j = 0; j < source.cols(); ++j) {
            const uint8_t v = source(i, j);
            if (skip_zero && v == 0) continue;
            image(top + i, left + j) = inverted ? static_cast<uint8_t>(255 - v) : v;
        }
}

/// A bright disc whose rim pixels are covered in proportion.
inline void drawDisc(IMGGRY& image, int row, int col, int radius, int value) {
    for (int i = 0; i < image.rows(); ++i)
        for (int j = 0; j < image.cols(); ++j) {
            const double cover = std::min(1.0, std::max(0.0, radius + 0.5 - std::hypot(i - row, j - col)));
            image(i, j) = static_cast<uint8_t>(std::lround(image(i, j) + (value - image(i, j)) * cover));
        }
}

/// The circle tests' scene: two bright discs on a flat ground, lightly
/// smoothed, 120 x 160.
struct Disc {
    int row, col, radius;
};

inline const Disc kDiscs[] = {{40, 45, 14}, {70, 115, 21}};

inline IMGGRY brightDiscs() {
    IMGGRY image = flatGrey(120, 160, 40);
    for (const Disc& d : kDiscs) drawDisc(image, d.row, d.col, d.radius, 210);
    return zkConvGauss(image, 1.0);
}

}  // namespace clitest

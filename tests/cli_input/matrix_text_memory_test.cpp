// The text-matrix reader's memory on lines of 200 MB that a stream makes as
// it is read (one such line once took 4.4 GB before "too large a matrix"):
// each runs in a child process, whose peak resident memory beyond what it
// had at its start must stay within the caps.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <istream>
#include <streambuf>
#include <string>
#include <vector>

#include "matrix_text.h"

namespace {

constexpr size_t kLineBytes = 200000000;
constexpr long kKiB = 1024;
constexpr long kMiB = 1024 * kKiB;

// `head`, then `unit` over and over for `body` bytes: made as it is read,
// so that the input itself takes no memory.
class MadeBytes : public std::streambuf {
public:
    MadeBytes(std::string head, std::string unit, size_t body)
        : head_(std::move(head)), unit_(std::move(unit)), total_(head_.size() + body), buffer_(64 * 1024) {}

protected:
    int_type underflow() override {
        if (made_ >= total_) return traits_type::eof();
        const size_t n = std::min(buffer_.size(), total_ - made_);
        for (size_t k = 0; k < n; ++k, ++made_) {
            buffer_[k] = made_ < head_.size() ? head_[made_] : unit_[(made_ - head_.size()) % unit_.size()];
        }
        setg(buffer_.data(), buffer_.data(), buffer_.data() + n);
        return traits_type::to_int_type(buffer_[0]);
    }

private:
    std::string head_;
    std::string unit_;
    size_t total_;
    size_t made_ = 0;
    std::vector<char> buffer_;
};

long residentBytes() {
    long pages = 0, resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
    return resident * sysconf(_SC_PAGESIZE);
}

struct ChildRead {
    std::string message;  // the reader's refusal, or "rows x cols"
    long grown = 0;       // peak resident bytes beyond those at the child's start
};

ChildRead readInChild(const std::string& head, const std::string& unit, size_t body) {
    int channel[2];
    if (pipe(channel) != 0) return {"no pipe", 0};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const long start = residentBytes();
        MadeBytes bytes(head, unit, body);
        std::istream in(&bytes);
        std::string message;
        try {
            const IMGFLT m = cli::readMatrixText(in, "line.txt");
            message = std::to_string(m.rows()) + " x " + std::to_string(m.cols());
        } catch (const std::exception& e) {
            message = e.what();
        }
        const std::string report = std::to_string(start) + "\n" + message;
        const ssize_t written = write(channel[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(channel[1]);
    std::string report;
    char chunk[4096];
    for (ssize_t n; (n = read(channel[0], chunk, sizeof chunk)) > 0;) report.append(chunk, static_cast<size_t>(n));
    close(channel[0]);
    int status = 0;
    struct rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return {"the child failed: " + report, 0};
    }
    const size_t newline = report.find('\n');
    const long start = std::stol(report.substr(0, newline));
    return {report.substr(newline + 1), usage.ru_maxrss * kKiB - start};
}

TEST(MatrixTextMemory, LinesOf200MegabytesStayWithinTheCaps) {
    const std::string numbers_cap = std::to_string(cli::kMostMatrixNumbers);
    const std::string field_cap = std::to_string(cli::kLongestMatrixField);
    // The numbers kept up to the cap, 4 bytes each, with room for the
    // blocks they are kept in and a sanitizer's shadow memory; a vector
    // doubling its room would pass it.
    const long numbers_room = static_cast<long>(cli::kMostMatrixNumbers * sizeof(float) * 3 / 2);
    const long little = 16 * kMiB;
    struct Case {
        const char* what;
        std::string head, unit;
        std::string message;
        long most;
    };
    const Case cases[] = {
        {"numbers and blanks, past the number cap", "", "1 ",
         "line.txt line 1: too large a matrix: more than " + numbers_cap + " numbers", numbers_room},
        {"one field of digits", "", "7",
         "line.txt line 1: a field longer than " + field_cap + " characters is not a number", little},
        {"a row of 100 million numbers after one of three", "1 2 3\n", "1 ",
         "line.txt line 2 has 100000000 numbers, but the first row has 3 numbers", little},
        {"commas alone: empty fields", "", ",", "line.txt line 1: '' is not a number", little},
        {"a comment", "#", "x, ", "line.txt: no numbers in the file", little},
        {"blanks", "", " \t", "line.txt: no numbers in the file", little},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ChildRead r = readInChild(c.head, c.unit, kLineBytes);
        EXPECT_EQ(r.message, c.message);
        EXPECT_LE(r.grown, c.most) << r.grown / kMiB << " MiB";
        std::printf("%-50s peak %ld MiB above the start\n", c.what, r.grown / kMiB);
    }
}

}  // namespace

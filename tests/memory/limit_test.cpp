// The process-wide memory limit: its default against the machine's own
// figures, the control-group files it reads, setting it from many threads,
// and the one form of a refusal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bridge/machine_memory.h"
#include "common/erro_scopes.h"
#include "common/scratch_dir.h"
#include "ocelo.h"

namespace {

using testcommon::RecordErros;
using testcommon::ScratchDir;

// MemTotal of /proc/meminfo, in bytes.
uint64_t memTotal() {
    // The function returns 0 when the file cannot be read or has no such entry; the first test
    // asserts on that before it uses the figure.
    std::ifstream in("/proc/meminfo");
    std::string key, unit;
    uint64_t kib = 0;
    // Takes each entry as three words: key, number, unit. MemTotal is the first entry, so later
    // entries that carry no unit, and would break the pattern, are not reached.
    while (in >> key >> kib >> unit) {
        if (key == "MemTotal:") return kib * 1024;
    }
    return 0;
}

// The limit file of the process's own group, read here without the
// library: the path from /proc/self/cgroup, v2 then v1, a number or none.
uint64_t ownGroupLimit() {
    std::ifstream groups("/proc/self/cgroup");
    uint64_t lowest = 0;
    for (std::string line; std::getline(groups, line);) {
        // The path is what follows the second colon: "4:memory:/job" has colons at 1 and 8, so the
        // path starts at 9 and is "/job"; "0::/a/b" gives "/a/b".
        const std::string path = line.substr(line.find(':', line.find(':') + 1) + 1);
        const bool v2 = line.rfind("0::", 0) == 0;
        const bool v1 = line.find(":memory:") != std::string::npos;
        if (!v2 && !v1) continue;
        std::string file = v2 ? "/sys/fs/cgroup" + path + "/memory.max"
                              : "/sys/fs/cgroup/memory" + path + "/memory.limit_in_bytes";
        std::ifstream in(file);
        uint64_t value = 0;
        // A missing file or the word "max" fails the extraction and counts as no limit. The 2^62
        // bound drops the huge number that v1 shows for unlimited. While lowest is 0 nothing has
        // been found yet, so the first number is taken whatever its size.
        if (in >> value && value < (uint64_t{1} << 62) && (lowest == 0 || value < lowest)) lowest = value;
    }
    return lowest;
}

TEST(DefaultLimit, IsAQuarterOfPhysicalMemoryOrOfTheGroupLimitWhenLower) {
    const uint64_t total = memTotal();
    ASSERT_GT(total, 0u);
    const uint64_t group = ownGroupLimit();
    // 0 stands for no group limit, so it must not win as the smaller number.
    const uint64_t usable = group > 0 && group < total ? group : total;
    // A group above the process's own may hold a lower limit still.
    EXPECT_LE(zkLimiteMemoriaPadrao(), usable / 4);
    const uint64_t along_path = ocelo::cgroupMemoryLimit("");
    if (group > 0) {
        EXPECT_LE(along_path, group);
    }
    // The same choice as for usable, now with the library's own figure, which allows an exact
    // check. With 16 GiB in the machine and 2 GiB along the path, the default is 512 MiB.
    const uint64_t lowest = along_path > 0 && along_path < total ? along_path : total;
    EXPECT_EQ(zkLimiteMemoriaPadrao(), lowest / 4);
}

TEST(Limit, SetGetAndBackToTheDefault) {
    const uint64_t standard = zkLimiteMemoriaPadrao();
    // Holds only while no earlier test has left a limit set: the setting is shared by the whole
    // process, which is why the tests that change it end by setting 0.
    EXPECT_EQ(zkLimiteMemoria(), standard);
    zkDefineLimiteMemoria(12345);
    EXPECT_EQ(zkLimiteMemoria(), 12345u);
    zkDefineLimiteMemoria(uint64_t{1} << 50);
    EXPECT_EQ(zkLimiteMemoria(), uint64_t{1} << 50);
    // 0 restores the default; it is not a limit of zero bytes.
    zkDefineLimiteMemoria(0);
    EXPECT_EQ(zkLimiteMemoria(), standard);
}

TEST(Limit, ThreadsSettingAndReadingSeeOnlyValuesThatWereSet) {
    const uint64_t standard = zkLimiteMemoriaPadrao();
    std::atomic<bool> odd{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, standard, &odd] {
            for (int k = 0; k < 20000; ++k) {
                // Odd rounds set 1000 to 1003, by thread, and even rounds go back to the default.
                zkDefineLimiteMemoria((k % 2) ? uint64_t(1000 + t) : 0);
                const uint64_t seen = zkLimiteMemoria();
                // The value read may be another thread's, so any of the four numbers or the
                // default is accepted. A mixed value, or a bare 0 from a reset, would raise the
                // flag.
                if (seen != standard && (seen < 1000 || seen > 1003)) odd = true;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // The last round, 19999, is odd, so some thread's number is still in force here.
    zkDefineLimiteMemoria(0);
    EXPECT_FALSE(odd);
}

struct RefusalCase {
    uint64_t bytes;
    uint64_t limit;
    const char* message;
};

TEST(Refusal, OneFormWithTheNeedRoundedUpAndTheLimitDown) {
    constexpr uint64_t kMiB = uint64_t{1} << 20;
    // The needs and limits sit one byte off a whole MiB to show the rounding: 100 MiB + 1 is
    // reported as 101, and a limit of 99 MiB + 1 as 99. In tenths, a quarter MiB of limit, 0.25,
    // becomes 0.2.
    const RefusalCase cases[] = {
        {27204 * kMiB, 12000 * kMiB, "Erro zkNCC: memoria insuficiente: precisa de 27204 MiB, limite 12000 MiB"},
        {100 * kMiB + 1, 100 * kMiB, "Erro zkNCC: memoria insuficiente: precisa de 101 MiB, limite 100 MiB"},
        {100 * kMiB - 1, 99 * kMiB + 1, "Erro zkNCC: memoria insuficiente: precisa de 100 MiB, limite 99 MiB"},
        // Below 10 MiB, tenths: the need up, the limit down.
        {3 * kMiB + 1, 3 * kMiB, "Erro zkNCC: memoria insuficiente: precisa de 3.1 MiB, limite 3.0 MiB"},
        {kMiB / 2, kMiB / 4, "Erro zkNCC: memoria insuficiente: precisa de 0.5 MiB, limite 0.2 MiB"},
    };
    for (const RefusalCase& c : cases) {
        zkDefineLimiteMemoria(c.limit);
        RecordErros record;
        EXPECT_FALSE(zkCabeNaMemoria("zkNCC", c.bytes));
        // Must stop the test on failure, since the next lines index the first entry.
        ASSERT_EQ(RecordErros::messages().size(), 1u);
        EXPECT_EQ(RecordErros::messages()[0], c.message);
        EXPECT_EQ(RecordErros::details()[0], "");
        // Emptied so that the check after the accepted call sees only that call's messages.
        RecordErros::clear();
        // A need equal to the limit still fits.
        EXPECT_TRUE(zkCabeNaMemoria("zkNCC", c.limit));
        EXPECT_TRUE(RecordErros::messages().empty());
    }
    zkDefineLimiteMemoria(0);
}

// A fake root holding /proc/self/cgroup and limit files.
class GroupTree {
public:
    void file(const std::string& path, const std::string& text) {
        // The leading slash is dropped because joining an absolute path would replace the scratch
        // directory and point at the real system files.
        const std::filesystem::path full = dir_.path() / path.substr(1);
        std::filesystem::create_directories(full.parent_path());
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the library reads it.
        std::ofstream(full) << text;
    }
    std::string root() const { return dir_.path().string(); }

private:
    ScratchDir dir_;
};

// Each pair in files is an absolute path, as on a real system, and the text to put there. A limit
// of 0 means that no limit should be found.
struct GroupCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> files;
    uint64_t limit;
};

TEST(GroupLimit, ReadsTheLowestLimitAlongTheGroupsPath) {
    const GroupCase cases[] = {
        {"no files", {}, 0},
        {"v2 own limit",
         {{"/proc/self/cgroup", "0::/a/b\n"}, {"/sys/fs/cgroup/a/b/memory.max", "1073741824\n"}},
         1073741824},
        {"v2 max, parent lower",
         {{"/proc/self/cgroup", "0::/a/b\n"},
          {"/sys/fs/cgroup/a/b/memory.max", "max\n"},
          {"/sys/fs/cgroup/a/memory.max", "536870912\n"}},
         536870912},
        {"v2 in a namespace of its own",
         {{"/proc/self/cgroup", "0::/\n"}, {"/sys/fs/cgroup/memory.max", "2147483648\n"}},
         2147483648},
        {"v1 own limit",
         {{"/proc/self/cgroup", "4:memory:/job\n1:cpu:/\n"},
          {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "805306368\n"}},
         805306368},
        {"v1 unlimited is 2^63 - 1 less a page",
         {{"/proc/self/cgroup", "4:memory:/job\n"},
          {"/sys/fs/cgroup/memory/job/memory.limit_in_bytes", "9223372036854771712\n"}},
         0},
        {"v1 among other controllers",
         {{"/proc/self/cgroup", "7:cpu,memory:/x\n"}, {"/sys/fs/cgroup/memory/x/memory.limit_in_bytes", "4096\n"}},
         4096},
        {"v1 and v2 both, the lower",
         {{"/proc/self/cgroup", "0::/u\n4:memory:/m\n"},
          {"/sys/fs/cgroup/u/memory.max", "9000\n"},
          {"/sys/fs/cgroup/memory/m/memory.limit_in_bytes", "7000\n"}},
         7000},
        {"not a number",
         {{"/proc/self/cgroup", "0::/a\n"}, {"/sys/fs/cgroup/a/memory.max", "lots\n"}},
         0},
        {"a controller named like memory is not it",
         {{"/proc/self/cgroup", "4:memoryx:/m\n"}, {"/sys/fs/cgroup/memory/m/memory.limit_in_bytes", "7000\n"}},
         0},
    };
    for (const GroupCase& c : cases) {
        // A new tree for each case, so that one case's files are not there for the next.
        GroupTree tree;
        for (const auto& [path, text] : c.files) tree.file(path, text);
        EXPECT_EQ(ocelo::cgroupMemoryLimit(tree.root()), c.limit) << c.name;
    }
}

TEST(PhysicalMemory, IsMemTotal) { EXPECT_EQ(ocelo::physicalMemory(), memTotal()); }

}  // namespace

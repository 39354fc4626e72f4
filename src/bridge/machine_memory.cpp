#include "machine_memory.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace ocelo {

namespace {

// Limits from 2^62 up are v1's way of saying "none" (it stores 2^63 - 1
// rounded down to a page).
constexpr uint64_t kNoLimit = uint64_t{1} << 62;

// The limit in one file: a decimal number, or "max"; 0 for none, for a
// missing file and for anything else.
uint64_t limitIn(const std::string& path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text) || text.empty() || text.size() > 20) return 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
    }
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    return value == 0 || value >= kNoLimit ? 0 : static_cast<uint64_t>(value);
}

// The lowest limit in `file` of the group at `path` below `mount` and of
// every group above it, 0 for none.
uint64_t lowestAlong(const std::string& mount, std::string path, const std::string& file) {
    uint64_t lowest = 0;
    while (true) {
        const uint64_t limit = limitIn(mount + path + (path.empty() || path.back() != '/' ? "/" : "") + file);
        if (limit > 0 && (lowest == 0 || limit < lowest)) lowest = limit;
        if (path.empty() || path == "/") break;
        const size_t slash = path.find_last_of('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
    return lowest;
}

bool namesMemory(const std::string& controllers) {
    std::stringstream list(controllers);
    std::string name;
    while (std::getline(list, name, ',')) {
        if (name == "memory") return true;
    }
    return false;
}

}  // namespace

uint64_t cgroupMemoryLimit(const std::string& root) {
    // Lines of /proc/self/cgroup: "ID:CONTROLLERS:PATH"; v2's has ID 0 and
    // no controllers.
    std::string v1_path, v2_path;
    std::ifstream groups(root + "/proc/self/cgroup");
    for (std::string line; std::getline(groups, line);) {
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string path = line.substr(second + 1);
        if (path.empty() || path[0] != '/') continue;
        if (controllers.empty() && line.compare(0, first, "0") == 0) v2_path = path;
        if (namesMemory(controllers)) v1_path = path;
    }
    uint64_t lowest = 0;
    auto keep = [&lowest](uint64_t limit) {
        if (limit > 0 && (lowest == 0 || limit < lowest)) lowest = limit;
    };
    // In a namespace of its own the group is "/" and its own limit sits at
    // the top of the mount, which the walk up reaches in every case.
    if (!v2_path.empty()) keep(lowestAlong(root + "/sys/fs/cgroup", v2_path, "memory.max"));
    if (!v1_path.empty()) keep(lowestAlong(root + "/sys/fs/cgroup/memory", v1_path, "memory.limit_in_bytes"));
    return lowest;
}

uint64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(page);
}

}  // namespace ocelo

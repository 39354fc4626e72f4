// How much memory the process may use: the machine's physical memory, or
// its control group's limit where that is lower.
#pragma once

#include <cstdint>
#include <string>

namespace ocelo {

/// The lowest memory limit on the control-group path of the process, in
/// bytes, or 0 when there is none. `root` is prefixed to every file read
/// ("" on a live system): /proc/self/cgroup names the group, and the limit
/// files are cgroup v2's memory.max under /sys/fs/cgroup and v1's
/// memory.limit_in_bytes under /sys/fs/cgroup/memory, read at the group and
/// at every group above it (a parent's limit binds its children). "max",
/// and v1's page-rounded 2^63 - 1, mean no limit.
uint64_t cgroupMemoryLimit(const std::string& root);

/// The machine's physical memory, in bytes (sysconf).
uint64_t physicalMemory();

}  // namespace ocelo

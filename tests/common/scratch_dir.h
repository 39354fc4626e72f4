// A fresh directory for a test's files, removed with everything in it.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

namespace testcommon {

class ScratchDir {
public:
    ScratchDir() {
        // Atomic: tests make directories from several threads at once, and
        // two of one name would remove each other's files.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("ocelo-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() { std::filesystem::remove_all(path_); }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace testcommon

#pragma once
// Files of the crash tests: reading a report back and a fresh folder for one.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>
#include <utility>

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// An empty folder under the temporary folder, named after the test, removed
// with whatever the test and its child wrote there when the object goes (also
// when a failed assertion ends the test early), so that passing and failing
// runs alike leave nothing behind.
class CrashTestFolder {
public:
    explicit CrashTestFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                // Unseeded rand() gave every run the same name, so two runs
                // side by side (two build trees, or a rerun while one is
                // going) shared it.
                ("tovik_crash_" + name + "_" + std::to_string(std::random_device{}()) + "_" +
                 std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    CrashTestFolder(CrashTestFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    CrashTestFolder& operator=(CrashTestFolder&&) = delete;
    ~CrashTestFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

#pragma once
// Files of the crash tests: reading a report back and a fresh folder for one.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// An empty folder under the temporary folder, named after the test. The
// name is random for each run: two runs of the tests at once (two builds, a
// shared machine) must not share, and so empty, each other's folders.
inline std::filesystem::path fresh_folder(const std::string& name) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("tovik_crash_" + name + "_" + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

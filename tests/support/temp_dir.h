#pragma once
// A fresh folder under the system's temporary folder, removed with its content
// when the object goes, and whole-file reads, for tests whose fixtures are
// files written by outside tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tovik::test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A folder of this process's own for the whole run (removed at exit), as a
// prefix ending in the separator: in place of ::testing::TempDir(), whose one
// shared folder lets two runs at once (two builds, a shared machine) overwrite
// each other's files.
const std::string& run_scratch_prefix();

// The file's bytes; empty when it cannot be read.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

}  // namespace tovik::test

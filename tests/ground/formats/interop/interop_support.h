#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace tovik::test {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed at destruction.
class InteropTempDir {
public:
    explicit InteropTempDir(const std::string& name);
    ~InteropTempDir();
    InteropTempDir(const InteropTempDir&) = delete;
    InteropTempDir& operator=(const InteropTempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct CommandResult {
    int status = -1;
    std::string output;  // standard output
};

// Runs a shell command line and collects its standard output.
CommandResult run_command(const std::string& command);

// A python3 on the PATH that can import PIL, as a quoted command word; empty
// when there is none.
std::string python_with_pil();

std::string quoted(const std::filesystem::path& p);

Bytes read_file(const std::filesystem::path& p);
void write_file(const std::filesystem::path& p, const Bytes& bytes);

Bytes random_bytes(std::mt19937& rng, std::size_t n);

}  // namespace tovik::test

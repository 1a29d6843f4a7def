/*
 * Runs outside commands for the disc tests, and makes, writes and reads back the byte content they
 * work on. A command that cannot start or ends badly, a failed write and a file that cannot be
 * opened all throw std::runtime_error with the command or path in the text. The functions keep no
 * state between calls.
 */
#include "disc_test_support.h"

#include "tool_on_path.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tovik::disc_test {

bool tool_on_path(const std::string& name) { return test::tool_on_path(name); }

std::string run_command(const std::string& command) {
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("Cannot start: " + command);
    }
    std::string output;
    std::array<char, 4096> chunk;
    std::size_t got = 0;
    // Appending by the count read keeps NUL bytes in the output. Reading on to the end before
    // pclose lets a command with much output finish writing.
    while ((got = std::fread(chunk.data(), 1, chunk.size(), pipe)) != 0) {
        output.append(chunk.data(), got);
    }
    if (pclose(pipe) != 0) {
        throw std::runtime_error("Command failed: " + command);
    }
    return output;
}

std::vector<std::uint8_t> pseudo_random_bytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> bytes(size);
    for (auto& b : bytes) {
        // The standard fixes the mt19937 sequence, so a seed gives the same bytes everywhere.
        b = static_cast<std::uint8_t>(engine() >> 24);
    }
    return bytes;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("Cannot write test file " + path.string());
    }
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("Cannot read test file " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace tovik::disc_test

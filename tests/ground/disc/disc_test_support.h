#pragma once
// Helpers of the disc tests: temporary folders, files and outside tools.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace tovik::disc_test {

bool tool_on_path(const std::string& name);

// Runs a shell command and returns its standard output; fails the calling
// test (by exception) when the command exits with an error.
std::string run_command(const std::string& command);

std::vector<std::uint8_t> pseudo_random_bytes(std::size_t size, std::uint32_t seed);
void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
// The shared temporary folder of the test support.
using TempDir = tovik::test::TempDir;

}  // namespace tovik::disc_test

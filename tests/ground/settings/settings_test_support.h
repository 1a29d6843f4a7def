#pragma once
// Helpers of the settings tests: temporary folders, whole files, and the
// test executable started again as a child process.

#include "port_settings.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "temp_dir.h"

namespace tovik::settings_test {

// A fresh folder under the system's temporary folder, removed with its
// content when the object goes.
// The shared temporary folder of the test support.
using TempDir = tovik::test::TempDir;

// Settings holding only these lines.
PortSettings settings_from(std::vector<PortSettingEntry> entries);

// Sets the value of key's first entry, or appends one.
void set_entry(PortSettings& settings, const std::string& key, const std::string& value);

std::string read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, const std::string& bytes);

// Starts this test executable again with one more environment variable
// name=value; the child's static set-up sees it and runs the child's work
// instead of the tests.
struct ChildProcess {
    std::intptr_t handle = 0;
};
ChildProcess start_self(const std::string& name, const std::string& value);
// Waits for the child and returns its exit code.
int wait_child(ChildProcess child);

}  // namespace tovik::settings_test

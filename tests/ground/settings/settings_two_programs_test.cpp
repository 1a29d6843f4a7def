// Two programs (this test executable started twice) update their own keys
// of one settings file many times: neither loses the other's key, and the
// file parses after every write.

#include "port_settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace tovik {
namespace {

using settings_test::TempDir;

constexpr const char* writer_variable = "TOVIK_SETTINGS_TEST_WRITER";
constexpr int rounds = 1000;

std::string value_of(const PortSettings& s, const std::string& key) {
    std::string value;
    for (const auto& entry : s.entries) {
        if (entry.first == key) {
            value = entry.second;
        }
    }
    return value;
}

int number_of(const PortSettings& s, const std::string& key) {
    const std::string value = value_of(s, key);
    return value.empty() ? 0 : std::stoi(value);
}

// The child's work, "path|own key|other key|rounds": update the own key to
// 1..rounds and check after each write that the file parses, holds the own
// value and never shows the other key going back.
int run_writer(const std::string& job) {
    std::istringstream fields(job);
    std::string path, key, other, count_text;
    std::getline(fields, path, '|');
    std::getline(fields, key, '|');
    std::getline(fields, other, '|');
    std::getline(fields, count_text, '|');
    const int count = std::stoi(count_text);
    int other_seen = 0;
    try {
        for (int i = 1; i <= count; ++i) {
            update_port_settings(path, [&](PortSettings& s) {
                settings_test::set_entry(s, key, std::to_string(i));
            });
            const PortSettings now = load_port_settings(path);
            const int own = number_of(now, key);
            const int theirs = number_of(now, other);
            if (own != i || theirs < other_seen) {
                std::fprintf(stderr, "%s: round %d read %s=%d and %s=%d after %d\n", key.c_str(), i,
                             key.c_str(), own, other.c_str(), theirs, other_seen);
                return 2;
            }
            other_seen = theirs;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", key.c_str(), e.what());
        return 3;
    }
    return 0;
}

// Runs before the tests: a child started by the test below does its work and
// exits here.
const bool child_done = [] {
    if (const char* job = std::getenv(writer_variable); job != nullptr && *job != '\0') {
        std::exit(run_writer(job));
    }
    return true;
}();

TEST(PortSettingsTwoPrograms, EachKeepsItsLastValueAndTheFileAlwaysParses) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "local" / "port_settings.txt";
    std::filesystem::create_directories(path.parent_path());
    settings_test::write_bytes(path, "# shared by two programs\nfullscreen=1\n");
    const std::string base = path.string() + "|";
    const std::string count = std::to_string(rounds);
    const auto first =
        settings_test::start_self(writer_variable, base + "game_key|tool_key|" + count);
    const auto second =
        settings_test::start_self(writer_variable, base + "tool_key|game_key|" + count);
    EXPECT_EQ(settings_test::wait_child(first), 0);
    EXPECT_EQ(settings_test::wait_child(second), 0);

    const PortSettings s = load_port_settings(path);
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(value_of(s, "game_key"), count);
    EXPECT_EQ(value_of(s, "tool_key"), count);
    EXPECT_EQ(settings_test::read_bytes(path).substr(0, 25), "# shared by two programs\n");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
}

}  // namespace
}  // namespace tovik

// A write that the system cuts short (the file-size limit) reports "write
// failed" and leaves the old file and no temporary file behind.

#include "error_text.h"
#include "port_settings.h"
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>

namespace tovik {
namespace {

TEST(PortSettingsFile, AWriteCutShortLeavesTheOldFile) {
    settings_test::TempDir dir;
    const auto path = dir.path() / "port_settings.txt";
    const std::string old = "# old\nvsync=0\n";
    settings_test::write_bytes(path, old);
    PortSettings s;
    s.entries.emplace_back("long", std::string(4096, 'x'));

    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_signal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = test::error_of([&] { save_port_settings(path, s); });
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_signal);

    EXPECT_EQ(error, "port settings: write failed " + path.string() + " (the file is too large)");
    EXPECT_EQ(settings_test::read_bytes(path), old);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));
    save_port_settings(path, s);  // and with room it works
    EXPECT_EQ(load_port_settings(path), s);
}

}  // namespace
}  // namespace tovik

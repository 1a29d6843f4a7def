#include "play_session.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "error_text.h"
#include "iso_fixture.h"
#include "sha256.h"
#include "temp_dir.h"

namespace play_session_disc_test {
namespace {

namespace fs = std::filesystem;

// The session reads its paths from the working folder and the test switch
// from the environment; both are restored afterwards.
class PlaySessionDisc : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override {
        unsetenv("TOVIK_TEST_DISC_IDENTITY");
        fs::current_path(previous_);
    }

private:
    tovik::test::TempDir dir_;
    fs::path previous_;
};

TEST_F(PlaySessionDisc, TheTestSwitchLetsTheSessionVerifyItsOwnImage) {
    if (!tovik::disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso or isoinfo missing";
    fs::create_directories("config");
    std::ofstream("config/disc_us.json") << "{}";
    fs::create_directories("local");
    {
        std::ofstream tuning("local/t");
        tuning << "TOVIK_ACTOR_TUNING 1 0.5";
        for (int i = 0; i < 21; ++i) tuning << " 0.25";
    }
    const fs::path iso = tovik::disc_test::make_iso(fs::current_path() / "local", "d",
                                                    {{"SYSTEM.CNF", {'x'}}});
    std::string digest;
    {
        std::ifstream in(iso, std::ios::binary);
        digest = tovik::sha256_hex(in);
    }
    const std::string size = std::to_string(fs::file_size(iso));

    std::vector<std::wstring> args = {L"TovikBrenth", L"--iso",  L"local/d.iso", L"--graph",
                                      L"local/g",     L"--tuning", L"local/t",   L"--part",
                                      L"P"};
    std::vector<wchar_t*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto run = [&](std::ostringstream& out) {
        tovik::play::PlaySessionServices services;
        services.out = &out;
        return tovik::test::error_of([&] {
            tovik::play::run_play_session(static_cast<int>(args.size()), argv.data(), services);
        });
    };

    // Without the switch the program's own constants match nothing.
    std::ostringstream plain;
    EXPECT_EQ(run(plain), "Unsupported ISO size; see research/REQUIRED_DISC.md");
    EXPECT_EQ(plain.str(), "Verifying the complete ISO...\n");

    ASSERT_EQ(setenv("TOVIK_TEST_DISC_IDENTITY", (size + " " + digest).c_str(), 1), 0);
    std::ostringstream switched;
    EXPECT_EQ(run(switched),
              "The play session's start-up services, front end hand-off and level passes are not "
              "built into this version yet.");
    EXPECT_EQ(switched.str(),
              "Disc image (port-only test): TOVIK_TEST_DISC_IDENTITY replaces the supported size "
              "and SHA-256 with " +
                  size + " " + digest + "\nVerifying the complete ISO...\n");
}

}  // namespace
}  // namespace play_session_disc_test

#include "launcher_entry.h"

#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace launcher_entry_test {

TEST(LauncherEntry, ShippedExecutableIsTheStemInAnyLetterCase) {
    struct Case {
        const char* path;
        bool shipped;
    };
    const Case cases[] = {
        {"TOVIKBRENTH.exe", true},
        {"TovikBrenth", true},
        {"/opt/game/tovikbrenth.EXE", true},
        {"/opt/game/TovikBrenth.old.exe", false},
        {"tovik_play", false},
        {"TovikBrenthX.exe", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::launcher::is_shipped_executable_name(c.path), c.shipped) << c.path;
    }
}

TEST(LauncherEntry, LauncherCommandLineIsNoArgumentsOrAnExactFirstArgument) {
    struct Case {
        std::vector<const wchar_t*> argv;
        bool launcher;
    };
    const Case cases[] = {
        {{}, true},
        {{L"prog"}, true},
        {{L"prog", L"--launch"}, true},
        {{L"prog", L"--derive-data", L"x"}, true},
        {{L"prog", L"--Launch"}, false},
        {{L"prog", L"--DERIVE-DATA"}, false},
        {{L"prog", L"--frames", L"--launch"}, false},
        {{L"prog", L"--launch-now"}, false},
        // The player's help is the launcher's under any name.
        {{L"tovik_play", L"--help"}, true},
        {{L"tovik_play", L"-h"}, true},
        {{L"tovik_play", L"--help-all"}, false},
        {{L"tovik_play", L"--frames", L"--help"}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tovik::launcher::wants_launcher(static_cast<int>(c.argv.size()), c.argv.data()),
                  c.launcher)
            << c.argv.size();
    }
}

// The player's own --part, --morph-part or --hard-mesh options take the
// place of the launcher's default agent or hard mesh, so a disc without
// them (a test's own) plays through the launcher too.
TEST(LauncherEntry, ThePlayersPartsReplaceTheDefaultAgent) {
    const tovik::derived::DerivedDataPaths derived = tovik::derived::derived_data_paths("local/d");
    const auto count = [](const std::vector<std::wstring>& arguments, const wchar_t* option) {
        return std::count(arguments.begin(), arguments.end(), std::wstring(option));
    };
    tovik::launcher::LauncherOptions plain;
    const std::vector<std::wstring> standard =
        tovik::launcher::compose_play_arguments("d.iso", derived, plain);
    EXPECT_EQ(standard.size(), 98u);
    EXPECT_EQ(count(standard, L"--part") + count(standard, L"--morph-part"), 19);
    EXPECT_EQ(count(standard, L"1HARD_DEF_V02-0.SKM"), 1);

    tovik::launcher::LauncherOptions own;
    own.pass_through = {L"--part", L"A.SKM", L"--morph-part", L"B.SKM", L"--hard-mesh", L"H.SKM"};
    const std::vector<std::wstring> replaced =
        tovik::launcher::compose_play_arguments("d.iso", derived, own);
    EXPECT_EQ(count(replaced, L"--part"), 1);
    EXPECT_EQ(count(replaced, L"--morph-part"), 1);
    EXPECT_EQ(count(replaced, L"--hard-mesh"), 1);
    EXPECT_EQ(count(replaced, L"1HARD_DEF_V02-0.SKM"), 0);
    EXPECT_EQ(replaced.size(), 98u - 19 * 4 - 2 + own.pass_through.size());
    EXPECT_TRUE(std::equal(own.pass_through.begin(), own.pass_through.end(),
                           replaced.end() - static_cast<std::ptrdiff_t>(own.pass_through.size())));
}

// --level NAME: the session's mission is that level and the front end hands
// it off at once; the player's options still come last.
TEST(LauncherEntry, TheLevelChosenOnTheCommandLine) {
    const tovik::derived::DerivedDataPaths derived = tovik::derived::derived_data_paths("local/d");
    tovik::launcher::LauncherOptions options;
    options.level = "FALLLVL";
    options.pass_through = {L"--fullscreen"};
    const std::vector<std::wstring> arguments = tovik::launcher::compose_play_arguments("d.iso", derived, options);
    const auto after = [&](const wchar_t* option) {
        const auto at = std::find(arguments.begin(), arguments.end(), std::wstring(option));
        return at == arguments.end() || at + 1 == arguments.end() ? std::wstring() : *(at + 1);
    };
    EXPECT_EQ(after(L"--mission"), L"FALLLVL");
    EXPECT_EQ(after(L"--frontend-level"), L"FALLLVL");
    EXPECT_EQ(std::count(arguments.begin(), arguments.end(), std::wstring(L"--frontend")), 1);
    EXPECT_EQ(arguments.back(), L"--fullscreen");
    EXPECT_EQ(arguments.size(), 98u + 2 + 1);
    options.level.reset();
    const std::vector<std::wstring> plain = tovik::launcher::compose_play_arguments("d.iso", derived, options);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), std::wstring(L"--frontend-level")), 0);
    EXPECT_EQ(std::find(plain.begin(), plain.end(), std::wstring(L"--mission"))[1], L"TORONTO1");
}

}  // namespace launcher_entry_test

namespace launcher_entry_write_back_test {

namespace fs = std::filesystem;

std::string whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The launcher reads the settings before the disc is verified, which takes a
// while; a key another program writes meanwhile (the mod tool, the play
// program's window placement) is still there after the write-back, and only
// the image's key changes.
TEST(LauncherEntry, TheWriteBackKeepsKeysWrittenDuringTheVerification) {
    tovik::test::TempDir dir;
    tovik::launcher::LauncherOptions options;
    options.settings_path = dir.path() / "port_settings.txt";
    std::ofstream(options.settings_path, std::ios::binary) << "# mine\niso=old.iso\n";
    const tovik::PortSettings before = tovik::load_port_settings(options.settings_path);
    std::ofstream(options.settings_path, std::ios::binary)
        << "# mine\niso=old.iso\nmod.ALPHA=0\nfullscreen=1\n";
    tovik::launcher::write_back(before, options, "new.iso", std::nullopt, std::nullopt);
    EXPECT_EQ(whole(options.settings_path),
              "# mine\niso=new.iso\nmod.ALPHA=0\nfullscreen=1\ncoop_partner=0\nvsync=1\n");
}

}  // namespace launcher_entry_write_back_test

// scripts/run.sh's game, as a person starts it with no arguments, is the
// launcher under the shipped name in an install folder: with the launcher
// child as the program and a made-up disc folder of the test's own, the play
// session must get exactly the options the launcher gives every player, and
// beyond them only what stands for the made-up disc's own content.

#include "key_bindings.h"
#include "launcher_entry.h"
#include "launcher_report.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tovik_test_paths.h"

namespace run_script_test {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (const char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string read_text(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The arguments the child's stub play session printed, in order.
std::vector<std::wstring> play_arguments(const std::string& out) {
    std::vector<std::wstring> arguments;
    std::istringstream lines(out);
    const std::string head = "play_entry arg: ";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(head, 0) == 0) arguments.push_back(fs::path(line.substr(head.size())).wstring());
    return arguments;
}

// The options by which a disc of a test's own names its agent and motion in
// place of the shipped disc's, each with its value.
bool only_disc_content(const std::vector<std::wstring>& options) {
    const std::set<std::wstring> content = {L"--part", L"--tex", L"--morph-part", L"--hard-mesh",
                                            L"--motion"};
    if (options.size() % 2 != 0) return false;
    for (std::size_t i = 0; i < options.size(); i += 2)
        if (content.count(options[i]) == 0 || options[i + 1].rfind(L"--", 0) == 0) return false;
    return true;
}

TEST(RunScript, TheGameIsTheLauncherWithThePlayersOwnOptions) {
    const fs::path fixtures = TOVIK_DERIVED_FIXTURES;
    if (!fs::exists(fixtures / "disc.iso"))
        GTEST_SKIP() << "the xorriso test disc was not built (xorriso or mipsel binutils missing)";
    tovik::test::TempDir dir;
    // The made-up disc folder as the disc generator leaves it.
    const fs::path disc = dir.path() / "disc";
    fs::create_directories(disc / "work" / "local" / "derived");
    fs::create_directories(disc / "work" / "local" / "frontend_card");
    fs::copy_file(fixtures / "disc.iso", disc / "TESTLVL.iso");
    write_text(disc / "disc_identity.txt", "1 0\n");
    for (const char* file : {"graph.manifest", "actor.tuning", "navigation.tuning"})
        write_text(disc / file, "");
    write_text(disc / "work" / "config" / "disc_us.json", "{}\n");
    const fs::path player = dir.path() / "player";
    const std::string command =
        "cd " + quoted(dir.path().string()) + " && TOVIK_PROGRAM=" + quoted(TOVIK_LAUNCHER_CHILD) +
        " TOVIK_LEVEL_DISC=" + quoted(disc.string()) + " TOVIK_PLAYER_FOLDER=" +
        quoted(player.string()) + " TOVIK_TEST_DISC=" + quoted((fixtures / "disc.iso").string()) +
        " TOVIK_TEST_BOOT=" + quoted((fixtures / "graph.elf").string()) +
        " HOME=" + quoted(dir.path().string()) + " bash " + quoted(TOVIK_RUN_SCRIPT) + " >" +
        quoted((dir.path() / "out.txt").string()) + " 2>" +
        quoted((dir.path() / "err.txt").string()) + " </dev/null";
    const int status = std::system(command.c_str());
    const std::string out = read_text(dir.path() / "out.txt");
    const std::string err = read_text(dir.path() / "err.txt");
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << out << err;

    // The launcher, under the shipped name, in the install folder.
    EXPECT_TRUE(fs::exists(player / "TovikBrenth"));
    EXPECT_NE(out.find("Launcher (port-only, checkpoint 132win8): install folder " +
                       fs::weakly_canonical(player).string() + "\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Launcher (port-only): starting the front end and play session"),
              std::string::npos)
        << out;

    // What the play session got is the launcher's composition with some
    // arguments handed on; those must only name the made-up disc's content.
    const std::vector<std::wstring> got = play_arguments(out);
    const fs::path image = fs::weakly_canonical(player) / "local" / "TESTLVL.iso";
    const tovik::derived::DerivedDataPaths derived =
        tovik::derived::derived_data_paths(fs::path("local") / "derived");
    std::optional<std::vector<std::wstring>> handed_on;
    for (std::size_t start = 0; start <= got.size() && !handed_on; ++start) {
        tovik::launcher::LauncherOptions options;
        options.pass_through.assign(got.begin() + static_cast<std::ptrdiff_t>(start), got.end());
        if (tovik::launcher::compose_play_arguments(image, derived, options) == got)
            handed_on = options.pass_through;
    }
    ASSERT_TRUE(handed_on) << "the play options are not the launcher's:\n" << out;
    std::string handed;
    for (const std::wstring& argument : *handed_on)
        handed += " " + tovik::launcher::utf8_from_wide(argument);
    EXPECT_TRUE(only_disc_content(*handed_on))
        << "run.sh hands the play session options of its own:" << handed;
}

// The header's keys are the menus' own: the key bound to the pad's triangle
// (button 4) goes back.
TEST(RunScript, TheHeaderNamesTheMenusBackKey) {
    const tovik::KeyBindingProfile menu = tovik::build_binding_table(false);
    ASSERT_FALSE(menu.inputs[4].empty());
    const std::string back = tovik::key_name(menu.inputs[4].front());
    const std::string script = read_text(TOVIK_RUN_SCRIPT);
    EXPECT_NE(script.find("# Keys in the menus: the arrows move, Enter chooses, " + back +
                          " goes back"),
              std::string::npos)
        << back;
}

}  // namespace run_script_test

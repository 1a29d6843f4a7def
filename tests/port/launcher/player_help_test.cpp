// The player's help and the playing page: the keys come from the default
// bindings and hotkeys, Esc has one meaning, and the page lists every key the
// help does and every file the program writes.

#include "player_help.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tovik_test_paths.h"

namespace player_help_test {

std::string page() {
    std::ifstream in(TOVIK_PLAYING_PAGE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(PlayerHelp, TheKeysAreTheDefaultBindings) {
    const std::string keys = tovik::launcher::default_key_lines();
    for (const char* line :
         {"  l1: I, MouseRight\n", "  cross: Space\n", "  square: J, MouseLeft\n", "  start: P\n",
          "  stick_left.up: W, Up\n", "  stick_right.left: F\n", "  walk: Shift\n"}) {
        EXPECT_NE(keys.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(keys.find("menu_dpad"), std::string::npos);  // the menus' own profile
    const std::string help = tovik::launcher::player_help_text();
    EXPECT_NE(help.find(keys), std::string::npos);
    EXPECT_TRUE(help.ends_with("More: docs/playing.md.\n"));
}

TEST(PlayerHelp, EscHasOneMeaning) {
    const std::string help = tovik::launcher::player_help_text();
    std::size_t count = 0;
    for (std::size_t at = help.find("Esc"); at != std::string::npos;
         at = help.find("Esc", at + 1)) {
        EXPECT_EQ(help.substr(at, 37), "Esc (or Pause/Break) pauses the game ")
            << help.substr(at, 60);
        ++count;
    }
    EXPECT_EQ(count, 1u);
}

// The page a player reads beside the help: every default key, the hotkeys
// and every file of local/ the help names.
TEST(PlayerHelp, ThePlayingPageListsWhatTheHelpDoes) {
    const std::string text = page();
    ASSERT_FALSE(text.empty()) << TOVIK_PLAYING_PAGE;
    std::istringstream keys(tovik::launcher::default_key_lines());
    for (std::string line; std::getline(keys, line);) {
        // "  cross: Space" is the table row "| cross | Space |".
        const std::size_t colon = line.find(':');
        const std::string row =
            "| " + line.substr(2, colon - 2) + " | " + line.substr(colon + 2) + " |";
        EXPECT_NE(text.find(row), std::string::npos) << row;
    }
    for (const char* named :
         {"port_settings.txt", "frontend_card/", "backups/", "derived/", "tovik_brenth.log",
          "crashes/", "Esc", "F7", "F11", "Alt+Enter", "## First run", "## Installing",
          "## Troubleshooting", "## Port settings"}) {
        EXPECT_NE(text.find(named), std::string::npos) << named;
    }
}

}  // namespace player_help_test

// The player's help and the playing page: the keys come from the default
// bindings and hotkeys, Esc has one meaning, and the page lists every key the
// help does and every file the program writes.

#include "player_help.h"

#include "key_bindings.h"
#include "keyboard_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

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

// A player who wants to play together finds how in the help and on the
// playing page alike: the LAN and online options and the key that hosts.
TEST(PlayerHelp, TheHelpAndThePageSayHowToPlayTogether) {
    const std::string help = tovik::launcher::player_help_text();
    const std::string text = page();
    for (const char* named : {"--lan-play", "lan_play=1", "--unlock-all-levels", "--lan-address",
                              "--lan-game-port", "--lan-discovery-port", "--lan-session",
                              "--online-server", "Shift (the square button) hosts"}) {
        SCOPED_TRACE(named);
        EXPECT_NE(help.find(named), std::string::npos);
        EXPECT_NE(text.find(named), std::string::npos);
    }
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
        // "  cross: Space" is the on-foot row "| Space | cross | ... |".
        const std::size_t colon = line.find(':');
        const std::string row =
            "| " + line.substr(colon + 2) + " | " + line.substr(2, colon - 2) + " | ";
        EXPECT_NE(text.find(row), std::string::npos) << row;
    }
    for (const char* named :
         {"port_settings.txt", "frontend_card/", "backups/", "derived/", "tovik_brenth.log",
          "crashes/", "Esc", "F7", "F11", "Alt+Enter", "## First run", "## Installing",
          "## Troubleshooting", "## Port settings"}) {
        EXPECT_NE(text.find(named), std::string::npos) << named;
    }
}

// The page's key tables are the bindings' own: the page holds them as the
// program makes them from the default profiles and hotkeys.
TEST(PlayerHelp, ThePlayingPageHoldsTheKeyTablesOfTheBindings) {
    const std::string text = page();
    const std::string tables = tovik::launcher::key_table_markdown();
    EXPECT_NE(text.find(tables), std::string::npos)
        << "docs/playing.md's key tables differ from the bindings; they should read:\n"
        << tables;
}

// Every state names each input of the profile it reads, with the profile's
// keys, and every key appears in one row only.
TEST(PlayerHelp, EveryStateNamesEveryInputOnce) {
    const tovik::KeyBindingSet bindings = tovik::default_binding_set();
    const std::vector<tovik::launcher::KeyTableState> states = tovik::launcher::key_table_states();
    std::vector<std::string> names;
    for (const auto& state : states) names.push_back(state.name);
    EXPECT_EQ(names, (std::vector<std::string>{"menus", "command_centre", "keyboard", "question", "on_foot",
                                               "aiming", "pause_menu", "equipment", "pause_question", "map",
                                               "weapon_select", "pickup_menu", "debrief"}));
    for (const auto& state : states) {
        if (state.name == "pause_menu" || state.name == "equipment" || state.name == "pause_question") {
            // A level's GUI page takes the menus' keys and the play keys:
            // each button's row lists both, the menus' first, each once.
            for (std::size_t i = 0; i < tovik::kPadButtonCount; ++i) {
                std::vector<std::uint8_t> both = bindings.menu.inputs[i];
                for (const std::uint8_t key : bindings.play.inputs[i])
                    if (std::find(both.begin(), both.end(), key) == both.end()) both.push_back(key);
                std::string keys;
                for (const std::uint8_t key : both) keys += (keys.empty() ? "" : ", ") + tovik::key_name(key);
                EXPECT_EQ(state.rows[i].button, tovik::binding_input_name(i)) << state.name;
                EXPECT_EQ(state.rows[i].keys, keys) << state.name << " " << state.rows[i].button;
            }
            // A stick's or walk's row names only keys no button row has,
            // and does nothing: no stick walks or looks here.
            const auto keys_of = [](const std::string& list) {
                std::vector<std::string> keys;
                std::istringstream in(list);
                for (std::string key; std::getline(in, key, ',');) keys.push_back(key.starts_with(" ") ? key.substr(1) : key);
                return keys;
            };
            std::vector<std::string> pressed;
            for (std::size_t i = 0; i < tovik::kPadButtonCount; ++i)
                for (const std::string& key : keys_of(state.rows[i].keys)) pressed.push_back(key);
            for (std::size_t i = tovik::kPadButtonCount; i < state.rows.size(); ++i) {
                const std::string& button = state.rows[i].button;
                if (!button.starts_with("stick") && button != "walk") continue;
                EXPECT_EQ(state.rows[i].does, "does nothing here") << state.name << " " << button;
                for (const std::string& key : keys_of(state.rows[i].keys))
                    EXPECT_EQ(std::count(pressed.begin(), pressed.end(), key), 0) << state.name << ": " << key;
            }
            continue;
        }
        if (state.name == "keyboard") {
            // The keys that type are the keyboard's, each in a "typed" row (a
            // modifier in the "modifier" row); a button keeps the others (the
            // arrows, Tab), each key in one row.
            std::vector<std::string> typed, kept;
            for (const auto& row : state.rows) {
                std::istringstream list(row.keys);
                for (std::string key; std::getline(list, key, ',');)
                    (row.button == "typed" || row.button == "modifier" ? typed : kept)
                        .push_back(key.starts_with(" ") ? key.substr(1) : key);
            }
            for (std::size_t i = 0; i < tovik::kPadButtonCount; ++i)
                for (const std::uint8_t key : bindings.menu.inputs[i]) {
                    const std::string name = tovik::key_name(key);
                    EXPECT_EQ(std::count(typed.begin(), typed.end(), name), tovik::is_typing_key(key) ? 1 : 0)
                        << name;
                    EXPECT_EQ(std::count(kept.begin(), kept.end(), name), tovik::is_typing_key(key) ? 0 : 1)
                        << name;
                }
            continue;
        }
        const bool play = !state.rows.empty() && state.rows[0].keys == "Q";
        const tovik::KeyBindingProfile& profile = play ? bindings.play : bindings.menu;
        const std::size_t inputs = play ? tovik::kWalkInput + 1 : tovik::kPadButtonCount;
        ASSERT_GT(state.rows.size(), inputs) << state.name;
        for (std::size_t i = 0; i < inputs; ++i) {
            EXPECT_EQ(state.rows[i].button, tovik::binding_input_name(i)) << state.name;
            std::string keys;
            for (const std::uint8_t key : profile.inputs[i])
                keys += (keys.empty() ? "" : ", ") + tovik::key_name(key);
            EXPECT_EQ(state.rows[i].keys, keys) << state.name << " " << state.rows[i].button;
            EXPECT_FALSE(state.rows[i].does.empty()) << state.name << " " << state.rows[i].button;
        }
        std::vector<std::string> seen;
        for (const auto& row : state.rows) {
            std::istringstream list(row.keys);
            for (std::string key; std::getline(list, key, ',');) {
                if (key.starts_with(" ")) key.erase(0, 1);
                EXPECT_EQ(std::count(seen.begin(), seen.end(), key), 0)
                    << state.name << ": " << key << " has two rows";
                seen.push_back(key);
            }
        }
    }
}

// A question's box stacks its YES and NO: Up and Down move the highlight
// between them, Left and Right move nothing, in the front end's questions
// and in the pause menu's QUIT question alike; and the page says so.
TEST(PlayerHelp, AQuestionsChoiceMovesWithUpAndDownOnly) {
    const std::string text = page();
    for (const char* name : {"question", "pause_question"}) {
        SCOPED_TRACE(name);
        const auto states = tovik::launcher::key_table_states();
        const auto state = std::find_if(states.begin(), states.end(), [&](const auto& s) { return s.name == name; });
        ASSERT_NE(state, states.end());
        std::map<std::string, std::string> does;
        for (const auto& row : state->rows) does[row.button] = row.does;
        EXPECT_EQ(does["up"], "moves the highlight between YES and NO");
        EXPECT_EQ(does["down"], "moves the highlight between YES and NO");
        for (const char* side : {"left", "right"}) {
            EXPECT_TRUE(does[side].starts_with("does nothing here")) << side << ": " << does[side];
            EXPECT_EQ(does[side].find("moves the highlight " + std::string(side)), std::string::npos) << side;
        }
        EXPECT_NE(text.find("### " + state->heading + "\n"), std::string::npos) << state->heading;
    }
}

// The level's view keys are the ones the level viewer reads, and the help
// points the player to the page's table.
TEST(PlayerHelp, TheViewKeysAreThePortsOwnInEveryLevelState) {
    for (const auto& state : tovik::launcher::key_table_states()) {
        const bool level = state.name == "on_foot" || state.name == "aiming" ||
                           state.name == "pause_menu" || state.name == "equipment" ||
                           state.name == "pause_question" || state.name == "map" || state.name == "weapon_select" ||
                           state.name == "pickup_menu";
        std::string view;
        for (const auto& row : state.rows)
            if (row.button == "view") view += row.keys + ";";
        EXPECT_EQ(view, level ? "C;MouseWheel;L;O;" : "") << state.name;
    }
    EXPECT_EQ(tovik::key_name(tovik::kViewOrbitKey), "C");
    EXPECT_NE(tovik::launcher::player_help_text().find("docs/playing.md"), std::string::npos);
}

}  // namespace player_help_test

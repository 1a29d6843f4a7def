/*
 * Checks the game-service option handler through parse, first by the error text of refused values
 * and then by what accepted options store. The storage tests look at combined effects: frames
 * merged into one set, script calls kept in command-line order, and flags that no argument names
 * directly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "option_table_runner.h"
#include "play_options.h"

namespace play_game_service_options_test {

using tovik::play::PlayOptions;
using tovik::test::error_of;

PlayOptions parse(std::vector<std::wstring> args) {
    return tovik::play::test::run_option_table(tovik::play::parse_game_service_option,
                                               std::move(args));
}

TEST(GameServiceOptions, MessagesOfEveryRefusedValue) {
    const std::string goggles = "--goggles-item takes 73 (IR), 74 (NV) or 75 (X-ray)";
    const std::string gamma = "--options-gamma takes 0..1";
    struct Case {
        std::vector<std::wstring> args;
        std::string error;
    };
    // An empty error marks an accepted list. Text that is no number fails before the range is
    // looked at, so abc and 0.5x report Invalid number while 72 and 1.5 report the range. Both
    // spellings of nan get the range message, so the gamma check must not rely on v < 0 || v > 1
    // alone. On is refused because the words are case-sensitive, and --move-to-node needs three
    // values.
    const Case cases[] = {
        {{L"--goggles-item", L"72"}, goggles},
        {{L"--goggles-item", L"76"}, goggles},
        {{L"--goggles-item", L"abc"}, "Invalid number: abc"},
        {{L"--goggles-item", L"73"}, ""},
        {{L"--goggles-item", L"75"}, ""},
        {{L"--options-gamma", L"1.5"}, gamma},
        {{L"--options-gamma", L"-0.1"}, gamma},
        {{L"--options-gamma", L"nan"}, gamma},
        {{L"--options-gamma", L"NaN"}, gamma},
        {{L"--options-gamma", L"0.5x"}, "Invalid number: 0.5x"},
        {{L"--options-gamma", L"0"}, ""},
        {{L"--options-gamma", L"1"}, ""},
        {{L"--pause-menu-extras", L"On"}, "--pause-menu-extras needs on or off"},
        {{L"--pause-menu-extras", L"off"}, ""},
        {{L"--god", L"-1"}, "Invalid number: -1"},
        {{L"--move-to-node", L"1", L"2"}, "Missing sandbox argument"},
        {{L"--pda-quip", L"5", L"Jones", L"caf\u00e9"}, "Non-ASCII argument"},
        {{L"--debug-script-call", L"objectives::LevelEnd", L"x"}, "Invalid number: x"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { parse(c.args); }), c.error) << c.error;
    }
}

TEST(GameServiceOptions, FlashlightTapAndHoldShareOneHeldSpan) {
    const PlayOptions o = parse({L"--flashlight-tap", L"100", L"--flashlight-hold", L"102"});
    // The frames are a set, so a frame covered by both options counts once. With 42 entries from
    // 100 to 141 there is no gap between the tap and the hold.
    ASSERT_EQ(o.flashlight_frames.size(), 42u);
    EXPECT_EQ(*o.flashlight_frames.begin(), 100u);
    EXPECT_EQ(*o.flashlight_frames.rbegin(), 141u);
    // Near the top of the 32-bit range the span is cut at 4294967295 and keeps two frames. An end
    // computed in 32 bits would wrap to a small number.
    const PlayOptions edge = parse({L"--flashlight-hold", L"4294967294"});
    EXPECT_EQ(edge.flashlight_frames, (std::set<std::uint32_t>{4294967294u, 4294967295u}));
}

TEST(GameServiceOptions, HarnessCallsKeepTheirOrderAndValues) {
    using tovik::play::NiPlay;
    using tovik::play::NodeMove;
    const PlayOptions o =
        parse({L"--debug-ni-play", L"7", L"30", L"--teleport-to-node", L"5", L"1", L"2",
               L"--move-to-node", L"3", L"4", L"6", L"--combat", L"--loadout", L"default"});
    // The stored pair is in the reverse of the command-line order: 7 30 becomes {30, 7}.
    EXPECT_EQ(o.debug_ni_play, (std::vector<NiPlay>{{30, 7}}));
    // Both options append to one list, so their relative order survives; the last field is true
    // for a teleport and false for a move.
    EXPECT_EQ(o.node_moves, (std::vector<NodeMove>{{5, 1, 2, true}, {3, 4, 6, false}}));
    EXPECT_TRUE(o.mission_scripts);
    EXPECT_TRUE(o.weapon_models);
    EXPECT_EQ(*o.loadout, "default");
}

}  // namespace play_game_service_options_test

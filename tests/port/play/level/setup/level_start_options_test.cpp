/*
 * Checks how the options in force at level start reach the player, the video brightness byte and
 * the log. Cases pass an optional gamma, an optional front end record and an overlay flag to
 * apply_level_start_options, then compare the returned byte and the exact text. Without a front
 * end record the text is the brightness line alone; with one, a line on the player's bytes comes
 * before it. One player serves all cases of a test, so each call has to work on what the call
 * before it left.
 */
#include "level_start_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "actor_world.h"
#include "gui_host_records.h"

namespace level_start_options_test {
namespace {

TEST(LevelStartOptions, TheBrightnessReportsItsVideoValue) {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    tovik::SoloActorSimulation& player = world.actor(world.add_player({}, nullptr, std::nullopt, {}, true));
    struct Case {
        std::optional<float> gamma;
        std::uint8_t video;
        const char* line;
    };
    // No gamma gives 0, not the value for 1. The set ones fit gamma times 191 with the fraction
    // dropped: 0.5 gives 95.5, kept as 95, and 2 gives 382, which less 256 is 126.
    for (const Case& c : {
             Case{std::nullopt, 0, "Brightness (00168c34): options +1c 0 -> video +1d0 0 (0045a7a0 default)\n"},
             Case{1.0f, 191,
                  "Brightness (00168c34): options +1c 1 -> video +1d0 191 (--options-gamma, port testing "
                  "convenience)\n"},
             Case{0.5f, 95,
                  "Brightness (00168c34): options +1c 0.5 -> video +1d0 95 (--options-gamma, port testing "
                  "convenience)\n"},
             // Past the top the value keeps its low 8 bits.
             Case{2.0f, 126,
                  "Brightness (00168c34): options +1c 2 -> video +1d0 126 (--options-gamma, port testing "
                  "convenience)\n"},
         }) {
        std::ostringstream out;
        EXPECT_EQ(tovik::play::apply_level_start_options(player, {c.gamma, nullptr, false}, out), c.video);
        EXPECT_EQ(out.str(), c.line);
    }
}

// From the front end the record in force is the front end's, or the
// overlay's copy of it, whose brightness --options-gamma sets; the line
// names the player's bytes from +4, +6 and +7, and +5 is the vibration.
TEST(LevelStartOptions, TheFrontEndsRecordOrTheOverlaysCopyOfItIsInForce) {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    tovik::SoloActorSimulation& player = world.actor(world.add_player({}, nullptr, std::nullopt, {}, true));
    tovik::gui::OptionsRecord front_end;
    front_end.manual_aim = 1;
    front_end.rumble = 0;
    // The two free look bytes differ on purpose of the check: swapped, the line would read 1 / 1 /
    // 0 instead of 1 / 0 / 1.
    front_end.free_look_x = 0;
    front_end.free_look_y = 1;
    front_end.gamma = 0.5f;
    struct Case {
        std::optional<float> gamma;
        bool overlay;
        std::uint8_t video;
        const char* brightness;
    };
    for (const Case& c : {
             Case{std::nullopt, false, 95, "options +1c 0.5 -> video +1d0 95 (0045a7a0 default)"},
             // Without the overlay the front end's record keeps its brightness.
             Case{1.0f, false, 95, "options +1c 0.5 -> video +1d0 95 (--options-gamma, port testing convenience)"},
             Case{1.0f, true, 191, "options +1c 1 -> video +1d0 191 (--options-gamma, port testing convenience)"},
         }) {
        std::ostringstream out;
        EXPECT_EQ(tovik::play::apply_level_start_options(player, {c.gamma, &front_end, c.overlay}, out), c.video);
        EXPECT_EQ(out.str(), std::string("Options at level start: player +174 / +175 / +176 = 1 / 0 / 1 (the front "
                                         "end's *004ffd2c)\nBrightness (00168c34): ") +
                                 c.brightness + "\n");
        // The line does not print the vibration, so it is read from the record that
        // level_start_options picks for the same input; the 0 is the front end's rumble.
        EXPECT_EQ(tovik::play::level_start_options({c.gamma, &front_end, c.overlay}).vibration, 0);
    }
}

}  // namespace
}  // namespace level_start_options_test

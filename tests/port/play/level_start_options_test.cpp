/*
 * Applies the brightness option to a player's actor and checks the returned video byte with the
 * exact line printed. The cases cover an absent option, two values in range and one that overflows
 * the byte.
 */
#include "level_start_options.h"

#include <gtest/gtest.h>

#include <sstream>

#include "actor_world.h"

namespace level_start_options_test {
namespace {

TEST(LevelStartOptions, TheBrightnessReportsItsVideoValue) {
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    tovik::SoloActorSimulation& player = world.actor(world.add_player({}, nullptr, std::nullopt, {}, true));
    struct Case {
        // Empty means the option was not given, which yields 0 and a line naming the default.
        std::optional<float> gamma;
        std::uint8_t video;
        const char* line;
    };
    // Fractions are dropped: half of 191 is 95.5, giving 95. Doubling gives 382, and 382 - 256 =
    // 126.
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
        // A new stream for each case, so the comparison sees one line only.
        std::ostringstream out;
        EXPECT_EQ(tovik::play::apply_level_start_options(player, c.gamma, out), c.video);
        EXPECT_EQ(out.str(), c.line);
    }
}

}  // namespace
}  // namespace level_start_options_test

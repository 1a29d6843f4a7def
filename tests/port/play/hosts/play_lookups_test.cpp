// The play's lookups: report labels over a real actor world, the owner hook
// and the line-of-sight query the remote figure asks, and the errors that
// name what is not there.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "actor_fixtures.h"
#include "error_text.h"
#include "play_lookups.h"
#include "solo_actor_simulation.h"

namespace tovik {
namespace play_lookups_test {

using test::error_of;

// Numbers are matched to actors by position: actor 0 takes the first entry, 7, and actor 1 the
// second, 12. Handle 5 belongs to neither actor, so its label falls back to the object form.
TEST(PlayLookups, ReportLabelsNameTheActorsNumberOrTheObject) {
    ActorWorld world = test::empty_world();
    test::RecordingAnimation animation_a, animation_b;
    test::RecordingController controller_a, controller_b;
    world.add_ai_actor(test::npc_config(), &animation_a, {}, {&controller_a}, true, {});
    world.add_ai_actor(test::npc_config(), &animation_b, {}, {&controller_b}, true, {});
    const std::vector<std::int32_t> numbers{7, 12};
    PlayLookups lookups;
    lookups.world = &world;
    // The lookups keep a pointer to the list, so the vector has to stay alive for as long as
    // labels are asked for.
    lookups.report_numbers = &numbers;
    EXPECT_EQ(report_object_label(lookups, world.actor(1).handle()), "12");
    EXPECT_EQ(report_object_label(lookups, world.actor(0).handle()), "7");
    EXPECT_EQ(report_object_label(lookups, 5), "object 5");
    const std::vector<std::int32_t> short_list{7};
    lookups.report_numbers = &short_list;
    // Actor 1 would need a second entry in a list of one. A known actor without a number throws;
    // it does not get the "object" label, which is kept for handles that match no actor.
    EXPECT_THROW(report_object_label(lookups, world.actor(1).handle()), std::out_of_range);
}

TEST(PlayLookups, OwnersGoThroughTheOwnerHook) {
    PlayLookups lookups;
    std::vector<std::uint32_t> asked;
    lookups.owner_hook = [&](std::uint32_t key) {
        asked.push_back(key);
        // Answering the key plus one keeps the hook's answer distinct from the key itself: 0x40
        // must come back as 0x41.
        return static_cast<std::int32_t>(key) + 1;
    };
    EXPECT_EQ(network_object_owner(lookups, 0x40u), 0x41);
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{0x40}));
    // The local player's own key needs the LAN core.
    EXPECT_EQ(error_of([&] { network_object_owner(lookups, std::nullopt); }),
              "Play lookups: no LAN core (a LAN or online game)");
    // With the hook empty even a key that was answered a moment ago raises an error, so no earlier
    // answer is reused.
    lookups.owner_hook = nullptr;
    EXPECT_EQ(error_of([&] { network_object_owner(lookups, 0x40u); }),
              "Play lookups: the object owner needs the LAN core's generator prelogic host (its owner hook, "
              "console routine 003fb340), which is not built yet");
}

TEST(PlayLookups, TheRemoteFigureAsksTheLineFromItsRaisedPosition) {
    PlayLookups lookups;
    lookups.figure_position = [] { return std::array<float, 3>{1.0f, 2.0f, 3.0f}; };
    std::array<float, 3> target{4.0f, 2.0f, 1.0f};
    // Captured by reference, so that moving the target later in the test changes what the lookups
    // see without setting the hook again.
    lookups.figure_target = [&] { return target; };
    lookups.figure_handle = 0x100003;
    // Position, target and handle are all set by now, which leaves the line-of-sight query as the
    // one thing the error can name.
    EXPECT_EQ(error_of([&] { remote_figure_line_blocked(lookups, 4.5f); }),
              "Play lookups: the remote figure's line needs the NPC AI's world line-of-sight query, which is not "
              "built yet");
    struct Asked {
        std::array<float, 4> start, offset;
        std::uint8_t a, b;
        std::uint64_t left_out;
    };
    std::vector<Asked> asked;
    lookups.line_of_sight = [&](const std::array<float, 4>& start, const std::array<float, 4>& offset,
                                std::uint8_t a, std::uint8_t b, std::uint64_t left_out) {
        asked.push_back({start, offset, a, b, left_out});
        // Reports a blocked line for every offset but the zero one, so the result alone shows
        // whether a zero segment was passed.
        return offset != std::array<float, 4>{};
    };
    EXPECT_TRUE(remote_figure_line_blocked(lookups, 4.5f));
    ASSERT_EQ(asked.size(), 1u);
    // Only the height is raised: 3.0 + 4.5 = 7.5. The fourth component is 1 for the start point
    // and 0 for the offset.
    EXPECT_EQ(asked[0].start, (std::array<float, 4>{1.0f, 2.0f, 7.5f, 1.0f}));
    // The offset is target minus the unraised position, (4-1, 2-2, 1-3). Measured from the raised
    // start its height would be -6.5 instead of -2.
    EXPECT_EQ(asked[0].offset, (std::array<float, 4>{3.0f, 0.0f, -2.0f, 0.0f}));
    EXPECT_EQ(asked[0].a, 0);
    EXPECT_EQ(asked[0].b, 4);
    EXPECT_EQ(asked[0].left_out, 0x100003u);
    // The query is still asked, with the start raised to 5.5 but an all-zero offset, because the
    // raise does not enter the offset.
    target = {1.0f, 2.0f, 3.0f};  // standing still: a zero segment
    EXPECT_FALSE(remote_figure_line_blocked(lookups, 2.5f));
}

}  // namespace play_lookups_test
}  // namespace tovik

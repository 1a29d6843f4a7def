/*
 * Exercises the callbacks through which the HUD asks for object positions, liveness, map poses and
 * texts. The sources are stub functions whose answers carry a number telling which one replied:
 * the combat session gives values near the object ID, the fallback gives 100 plus the ID. The
 * callbacks ask combat first and then the fallback, except that the tracker and edge callout
 * positions raise an error when there is no combat session. Text lookups depend on a localization
 * and answer nullopt without one.
 */
#include "hud_frame_callbacks.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "error_text.h"
#include "localization.h"
#include "string_pool.h"
#include "string_pool_writer.h"

namespace hud_frame_callbacks_test {
namespace {

using tovik::play::HudFrameSources;
using tovik::play::HudObjectRecord;
using tovik::play::HudPosition;
using tovik::test::error_of;

// The fallback knows objects 5 and 6; the combat session knows 6 and 7.
HudFrameSources sources(bool combat) {
    HudFrameSources s;
    s.combat_session = combat;
    if (combat) {
        s.combat_position = [](std::uint32_t id, std::uint32_t kind) -> std::optional<HudPosition> {
            if (id == 6 || id == 7)
                return HudPosition{static_cast<float>(id), 0, static_cast<float>(kind), 1};
            return std::nullopt;
        };
        s.combat_has_actor = [](std::uint32_t id) { return id == 6 || id == 7; };
        s.combat_blip_pose = [](std::uint32_t id) -> std::optional<tovik::IeMatrix> {
            // Object 6 has a combat actor but no combat pose, which lets a test reach the fallback
            // pose for an object that combat does know.
            if (id != 7) return std::nullopt;
            tovik::IeMatrix m{};
            m[3][3] = 7;
            return m;
        };
    }
    // An unknown ID still gets a filled-in position and pose with found unset, so a caller that
    // ignored found would return 109 for object 9 instead of nothing.
    s.fallback = [](std::uint32_t id) {
        HudObjectRecord record;
        record.found = id == 5 || id == 6;
        record.position = {100.0f + static_cast<float>(id), 0, 0, 1};
        record.pose[3][3] = 100.0f + static_cast<float>(id);
        return record;
    };
    return s;
}

TEST(HudFrameCallbacks, CombatFirstThenTheScriptWorld) {
    const auto with = tovik::play::make_hud_frame_callbacks(sources(true));
    // Both sources know object 6; x is 6 and not 106 because combat answers first. Object 5 is
    // unknown to combat, so the next line gets 105 from the fallback, where the kind plays no
    // part.
    EXPECT_EQ(with.tracker_position(6, 2), (HudPosition{6, 0, 2, 1}));
    EXPECT_EQ(with.tracker_position(5, 2), (HudPosition{105, 0, 0, 1}));
    EXPECT_EQ(with.edge_callout_position(9, 0), std::nullopt);
    EXPECT_TRUE(with.marker_object_alive(7));
    EXPECT_TRUE(with.marker_object_alive(5));
    EXPECT_FALSE(with.marker_object_alive(9));
    EXPECT_EQ((*with.map_sprite_pose(7))[3][3], 7.0f);
    // Combat has no pose for 6, so the fallback's 100 + 6 shows up even though the same object's
    // position comes from combat.
    EXPECT_EQ((*with.map_sprite_pose(6))[3][3], 106.0f);
    EXPECT_FALSE(with.map_sprite_pose(9));

    // Without a combat session the trackers stop the level even for an
    // object the script world knows; the markers still find it.
    const auto without = tovik::play::make_hud_frame_callbacks(sources(false));
    EXPECT_EQ(error_of([&] { without.tracker_position(5, 0); }),
              "003e9880: a target-lock tracker without the combat session (0040c540 not hosted)");
    EXPECT_EQ(error_of([&] { without.edge_callout_position(5, 0); }),
              "002434f0: an hscallout_bottom callout without the combat session (0040c540 not "
              "hosted)");
    EXPECT_TRUE(without.marker_object_alive(5));
    // Object 7 is known to combat alone, so without a session it counts as not alive.
    EXPECT_FALSE(without.marker_object_alive(7));
    EXPECT_EQ((*without.map_sprite_pose(5))[3][3], 105.0f);
}

TEST(HudFrameCallbacks, TextsOfKeys) {
    const tovik::Localization localization(tovik::parse_string_pool(
        tovik::testing::StringPoolWriter().add("PDAMSG", "New PDA message").bytes()));
    HudFrameSources s = sources(false);
    // The sources hold just the address of the localization, so that object has to stay in scope
    // while the callbacks are used.
    s.localization = &localization;
    const auto callbacks = tovik::play::make_hud_frame_callbacks(s);
    // The pool stores the key as PDAMSG; the mixed-case spelling must find it too.
    EXPECT_EQ(callbacks.pda_text_of_key("PDAMsg"), std::optional<std::string>("New PDA message"));
    EXPECT_EQ(callbacks.marker_label_text("NOPE"), std::nullopt);
    const auto bare = tovik::play::make_hud_frame_callbacks(sources(false));
    EXPECT_EQ(bare.pda_text_of_key("PDAMsg"), std::nullopt);
}

}  // namespace
}  // namespace hud_frame_callbacks_test

// The combat session's backpacks and host objects as the world message
// router reads them, over a real session with one INV: crate.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "backpack_level.h"
#include "error_text.h"
#include "world_hooks_level.h"
#include "world_message_routing.h"

namespace world_combat_binding_test {
namespace {

using namespace tovik::play;
using namespace tovik::play::world_hooks;
using tovik::test::error_of;
using Lines = std::vector<std::string>;

constexpr std::uint32_t kCrateId = 0x120034;

tovik::BackpackInvRecord small_crate() {
    tovik::BackpackInvRecord r;
    r.version = 0x39;
    r.id_high = 0x12;
    r.id_low = 0x34;
    r.position = {5.0f, 6.0f, 0.0f};
    return r;
}

struct CrateLevel {
    tovik::test::backpack_level::Level session;
    WorldHooksLevel level;
    CrateLevel() {
        session.s.construct_crates({small_crate()}, {});
        level.combat = bind_world_combat(session.s);
    }
};

TEST(WorldCombatBinding, ReadsTheSessionsBackpacks) {
    CrateLevel c;
    const WorldCombat& combat = c.level.combat;
    ASSERT_EQ(combat.backpack_count(), 1u);
    const WorldBackpack crate = combat.backpack(0);
    EXPECT_EQ(crate.address, 0xB0000000u);
    EXPECT_FALSE(crate.removed);
    EXPECT_EQ(combat.backpack_field_u32(0, 4), 0xbebaafdeu) << "a live backpack's mark";
    EXPECT_EQ(combat.backpack_field_u32(0, 12), kCrateId);
    // Reads outside the object and past the list are refused, not guessed.
    EXPECT_FALSE(error_of([&] { combat.backpack_field_u32(0, 0x318); }).empty());
    EXPECT_THROW(combat.backpack(1), std::out_of_range);
    EXPECT_FALSE(combat.ai_sound) << "the AI sound system is not bound";
}

// A crate message the scripts do not take reaches the real crate: its ID is
// the session's, and the router checks its child list.
TEST(WorldCombatBinding, ACrateMessageIsRoutedToTheSessionsCrate) {
    CrateLevel c;
    c.level.queues.crates.push_back({0, 1, 0, 2, 1, 1});
    c.level.pump();
    EXPECT_EQ(c.level.recording.log, (Lines{"crate 1179700 1/0 from 33554433"}));
    EXPECT_EQ(c.level.take_trace(),
              (Lines{"CrateInteractMsg (flags 2) taken 1 given 0 -> crate 1179700 at frame 1: no "
                     "script handler (00254600 -> 003cea10 -> 003caca0: empty +20 child list)"}));
}

// A lift carries the crate riding it through the session: moving, the
// matrix's last row is added to the crate's position; on arrival (the
// mode-3 message) all four components of it are.
TEST(WorldCombatBinding, ALiftsRiderIsTheSessionsBackpackCarriedByTheMatrix) {
    CrateLevel c;
    ASSERT_TRUE(c.level.combat.move_rider);
    const auto position = [&c] {
        const tovik::BackpackTransform& t = c.session.s.backpacks()[0].transform;
        return std::array<float, 4>{tovik::backpack_transform_f32(t, 64), tovik::backpack_transform_f32(t, 68),
                                    tovik::backpack_transform_f32(t, 72), tovik::backpack_transform_f32(t, 76)};
    };
    const std::array<float, 4> start = position();
    tovik::PathMatrix moving{};
    moving[12] = 0.5f;
    moving[13] = -1.0f;
    moving[14] = 2.0f;
    moving[15] = 7.0f;
    c.level.combat.move_rider(0xB0000000u, false, moving);
    EXPECT_EQ(position(), (std::array<float, 4>{start[0] + 0.5f, start[1] - 1.0f, start[2] + 2.0f, start[3]}));
    c.level.combat.move_rider(0xB0000000u, true, moving);
    EXPECT_EQ(position(),
              (std::array<float, 4>{start[0] + 1.0f, start[1] - 2.0f, start[2] + 4.0f, start[3] + 7.0f}));
    EXPECT_FALSE(error_of([&] { c.level.combat.move_rider(0xB0000040u, false, moving); }).empty())
        << "no backpack at that address";
}

TEST(WorldCombatBinding, AnActorIsNoHostObjectToUnregister) {
    CrateLevel c;
    EXPECT_EQ(error_of([&] { c.level.combat.unregister_host_object(0x100000); }),
              "Combat play: unregister_host_object for an actor or a node (their 0022c720 is the "
              "session's)");
    EXPECT_NO_THROW(c.level.combat.unregister_host_object(0xB0000005)) << "nothing registered";
}

}  // namespace
}  // namespace world_combat_binding_test

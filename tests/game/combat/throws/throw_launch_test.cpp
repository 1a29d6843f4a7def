/*
 * Checks how a throw from the inventory becomes a ThrowLaunch: the resolved target, the launch
 * velocity with its minimum speed, the notes for other systems and the ammunition spent. Thrower
 * holds a ready request and inventory that each test adjusts before calling launch(). The last
 * test covers the earlier step, where make_launch_request builds such a request from an actor's
 * animation state.
 */
#include "throw_launch.h"

#include <gtest/gtest.h>

#include <cmath>

#include "actor_animation_receivers.h"
#include "error_text.h"
#include "projectile_flight.h"
#include "weapon_inventory.h"
#include "weapon_records_fixture.h"

namespace throw_launch_test {

using namespace tovik;
using tovik::test::error_of;

constexpr std::uint64_t kThrower = 0x100002;
const ThrownProjectileTuning kTuning{0.5f, 0.25f};

// An unrotated matrix with the translation in its last row, the layout the expected targets rely
// on.
CombatMatrix at(float x, float y, float z) {
    return {CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0}, CombatPoint{0, 0, 1, 0},
            CombatPoint{x, y, z, 1}};
}

struct Thrower {
    test::WeaponRecords records{3};
    WeaponInventory inventory;
    ThrowLaunchRequest request;

    Thrower() {
        // 1: a grenade, 2: a star; maximum speed 20.
        records.u8(1, weapon_field::kHoldClass, 1).i32(1, weapon_field::kPower, 20);
        records.f32(1, weapon_field::kNoiseRadius, 6.5f);
        records.u8(2, weapon_field::kHoldClass, 7).i32(2, weapon_field::kPower, 20);
        // The last number is the reserve, 5 throws. A launch takes one from it unless
        // unlimited_ammo is set, so launch() changes the fixture and not just its result.
        inventory.slots[2] = {0, 1, 1, 5};
        inventory.slots[4] = {0, 2, 1, 5};
        inventory.active_slot = 2;
        request.launch_matrix = at(0, 0, 1.5f);
        // The thrower faces +y: its local x is the level's y.
        request.frame_matrix = {CombatPoint{0, 1, 0, 0}, CombatPoint{-1, 0, 0, 0},
                                CombatPoint{0, 0, 1, 0}, CombatPoint{5, 5, 0, 1}};
        // Default launch value for tests that do not care about it; the low-value test replaces
        // it.
        request.launch_value = 0.3f;
        request.owner = {kThrower, 7};
        request.key = 11;
        request.launch_number = 3;
    }

    ThrowLaunch launch() {
        ThrowLaunch out;
        launch_from_inventory(out, inventory, records.database, request, -20.0f, kTuning);
        return out;
    }
};

float speed(const CombatPoint& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// The thrower's note 0 comes first in each case. Notes 1 and 2 show up with fire_notice, naming
// the target object and the record's noise radius of 6.5; note 3 shows up where ammunition is
// limited; note 4 belongs to the star and carries the offset's fourth component.
TEST(ThrowLaunch, NotesByRequestAndInventory) {
    struct Case {
        std::uint8_t slot;
        std::uint8_t fire_notice;
        std::uint8_t unlimited;
        float offset_w;
        std::vector<ThrowLaunchNote> notes;
    };
    const Case cases[] = {
        {2, 0, 0, 0.0f, {{0, kThrower, 0, 0}, {3, 0, 0, 0}}},
        {2, 1, 1, 0.0f, {{0, kThrower, 0, 0}, {1, 0x99, 0, 0}, {2, kThrower, 6.5f, 0}}},
        {4, 0, 1, 1.0f, {{0, kThrower, 0, 0}, {4, 0, 0, 1}}},
        {4, 0, 1, 0.0f, {{0, kThrower, 0, 0}, {4, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        // Packs the case into one number: 211 is slot 2 with the notice and unlimited ammunition.
        SCOPED_TRACE(c.slot * 100 + c.fire_notice * 10 + c.unlimited);
        Thrower t;
        t.inventory.active_slot = c.slot;
        t.inventory.unlimited_ammo = c.unlimited;
        t.request.fire_notice = c.fire_notice;
        t.request.target_object = 0x99;
        t.request.target_offset = {0, 10, 0, c.offset_w};
        const ThrowLaunch launch = t.launch();
        EXPECT_EQ(launch.notes, c.notes);
        EXPECT_EQ(t.inventory.slots[c.slot].reserve, c.unlimited ? 5 : 4);
        EXPECT_EQ(launch.flight.key, 11u);
        EXPECT_EQ(launch.flight.launch_number, 3);
        EXPECT_EQ(launch.flight.weapon, c.slot == 2 ? 1 : 2);
    }
}

// The fourth component decides: with 0 the offset is turned by the frame matrix and added to its
// position, so (10, 0, 0) becomes (0, 10, 0) plus (5, 5, 0) = (5, 15, 0). With 1 it is already a
// level point and is used as it is.
TEST(ThrowLaunch, TargetOffsetIsLocalUnlessItIsAPoint) {
    Thrower t;
    t.request.target_offset = {10, 0, 0, 0};
    EXPECT_EQ(t.launch().target, (CombatPoint{5, 15, 0, 1}));
    t.request.target_offset = {10, 0, 0, 1};
    EXPECT_EQ(t.launch().target, (CombatPoint{10, 0, 0, 1}));
    // A found target takes precedence over the offset, which still holds the point from the
    // previous launch.
    t.request.has_target = 1;
    t.request.target_point = {-3, 4, 1, 1};
    const ThrowLaunch aimed = t.launch();
    EXPECT_EQ(aimed.target, (CombatPoint{-3, 4, 1, 1}));
    LaunchParameters p{-20.0f, 0.25f, 10.0f};
    // The hand's position, the resolved target and the request's launch value go straight to the
    // solver, so calling it with the same numbers must give the identical velocity.
    EXPECT_EQ(aimed.flight.launch_velocity,
              launch_thrown_weapon({0, 0, 1.5f, 1}, {-3, 4, 1, 1}, 0.3f, 1, 20, p));
}

// The floor is a share of the maximum speed of 20 that depends on the weapon: 0.1 for the grenade
// gives 2, 0.9 for the star gives 18.
TEST(ThrowLaunch, LowLaunchValueStillLeavesAtTheMinimumShare) {
    for (const std::uint8_t slot : {std::uint8_t{2}, std::uint8_t{4}}) {
        Thrower t;
        t.inventory.active_slot = slot;
        t.request.has_target = 1;
        // A target right beside the hand needs almost no speed.
        t.request.target_point = {0.01f, 0, slot == 2 ? 1.5f : 1.6f, 1};
        t.request.launch_value = slot == 2 ? 0.0f : 0.5f;
        const float v = speed(t.launch().flight.launch_velocity);
        EXPECT_NEAR(v, slot == 2 ? 2.0f : 18.0f, 1e-4f);
    }
}

TEST(ThrowLaunch, AThrowerStraightAboveItsTargetThrowsDownAtTheMinimumSpeed) {
    // No horizontal distance: the solver gives no launch velocity, which the
    // minimum speed raises along the line down to the target.
    struct Case {
        std::uint8_t slot;
        CombatPoint target;
        CombatPoint velocity;
    };
    const Case cases[] = {
        {2, {0, 0, -2, 1}, {0, 0, -2.0f, 0}},    // grenade: 0.1 x 20
        {4, {0, 0, -2, 1}, {0, 0, -18.0f, 0}},   // star: 0.9 x 20
        {2, {0, 0, 1.5f, 1}, {0, 0, 0, 0}},      // aimed at the hand itself: dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        Thrower t;
        t.inventory.active_slot = c.slot;
        t.request.has_target = 1;
        t.request.target_point = c.target;
        ThrowLaunch launch;
        // Catches a throw as text, so a solver that fails on zero horizontal distance is reported
        // with its message.
        ASSERT_EQ(error_of([&] { launch = t.launch(); }), "");
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(launch.flight.launch_velocity[i], c.velocity[i]) << i;
        EXPECT_EQ(launch.target, c.target);
    }
}

TEST(ThrowLaunch, HeldSlotEightIsRefused) {
    Thrower t;
    t.inventory.active_slot = 8;
    EXPECT_EQ(error_of([&] { t.launch(); }), "Inventory launch: no held slot");
    // The refusal comes before any ammunition is taken.
    EXPECT_EQ(t.inventory.slots[2].reserve, 5);
}

// The state supplies the object to look up and the aim offset, the partial request supplies the
// matrices and the owner, and the callable turns the 32-bit ID into a target.
TEST(ThrowLaunch, RequestFromTheStatusRecord) {
    ActorAnimationReceiverState state;
    state.projectile_id = 0x1234;
    state.projectile_aim = {1, 2, 3, 0};
    ThrowLaunchRequest partial;
    partial.launch_matrix = at(1, 1, 1);
    partial.frame_matrix = at(2, 2, 2);
    partial.fire_notice = 1;
    partial.owner = {kThrower, 7};
    partial.key = 5;
    std::uint32_t asked = 0;
    const ThrowLaunchRequest found = make_launch_request(
        state, 0.7f, partial, [&](std::uint32_t id) -> std::optional<ThrowLaunchTarget> {
            asked = id;
            return ThrowLaunchTarget{0x100009, {4, 4, 4, 1}};
        });
    EXPECT_EQ(asked, 0x1234u);
    EXPECT_EQ(found.has_target, 1);
    EXPECT_EQ(found.target_object, 0x100009u);
    EXPECT_EQ(found.target_point, (CombatPoint{4, 4, 4, 1}));
    EXPECT_EQ(found.target_offset, (CombatPoint{1, 2, 3, 0}));
    EXPECT_EQ(found.launch_value, 0.7f);
    EXPECT_EQ(found.launch_matrix, at(1, 1, 1));
    EXPECT_EQ(found.frame_matrix, at(2, 2, 2));
    EXPECT_EQ(found.owner, (ObjectWeakHandle{kThrower, 7}));
    // The partial request held key 5, yet the built one has 0: the key is not carried over.
    EXPECT_EQ(found.key, 0u);
    const ThrowLaunchRequest none = make_launch_request(
        state, 0.7f, partial, [](std::uint32_t) { return std::optional<ThrowLaunchTarget>{}; });
    // An ID the lookup does not know is no error; the request just has no target and a zero point.
    // An empty callable, in contrast, is refused.
    EXPECT_EQ(none.has_target, 0);
    EXPECT_EQ(none.target_point, (CombatPoint{}));
    EXPECT_EQ(error_of([&] { make_launch_request(state, 0.7f, partial, {}); }),
              "Throw world: the named-object lookup (0040c540) is not hosted");
}

}  // namespace throw_launch_test

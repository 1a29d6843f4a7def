#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "error_text.h"
#include "real_combat_level.h"

namespace throw_melee_attack_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::RealLevel;

constexpr std::uint64_t kPlayer = 0x100000;
constexpr std::uint64_t kNpc = 0x100001;
constexpr std::uint64_t kTakedownObject = 0x4FFC24;

// The player attacks; it is not networked (its controlled byte is clear), so
// the attack needs no hotbox tracker.
struct AttackLevel : RealLevel {
    AttackLevel() {
        w.world.actor(0).set_controlled(0);
        w.npc_animation.motion_indexes["throat_cut_pt2"] = 4;
        w.npc_animation.motion_indexes["snapping_neck_pt2"] = 5;
    }
};

TEST(ThrowMeleeAttack, WithoutAnyoneInReachTheAttackStillRunsWithNoTarget) {
    AttackLevel level;
    level.registrations.clear();
    auto throws = level.make();
    throws->melee_at(0, 0, 0);
    const CombatThrowFrame frame = throws->take_frame();
    ASSERT_EQ(frame.melee_log.size(), 1u);
    const MeleeAttackLogEntry& entry = frame.melee_log[0];
    EXPECT_EQ(entry.attacker, 0u);
    EXPECT_EQ(entry.target, (MeleeTargetPick{0, false}));
    EXPECT_EQ(entry.target_id, -1);
    EXPECT_TRUE(entry.result.started);
    EXPECT_FALSE(entry.result.takedown);
    EXPECT_TRUE(entry.teleports.empty());
    EXPECT_FALSE(entry.camera.has_value());
}

// A swing whose motion the attacker's graph does not have (a figure built
// from a body without the knife's stab) plays no one-shot: it is refused,
// as the melee's line says, instead of the playback failing on the name.
TEST(ThrowMeleeAttack, ASwingTheAttackersGraphLacksIsRefusedNotPlayed) {
    const auto swing = [](bool has_stab) {
        AttackLevel level;
        level.registrations.clear();
        level.adjust_config = [has_stab](CombatThrowConfig& c) {
            SecondaryMotionRegistry registry;
            registry.resolve = [has_stab](std::string_view name) -> std::int32_t {
                if (has_stab && name == "knife_stabbing") return 3;
                throw std::runtime_error("Combat throws: the upper-body motion \"" +
                                         std::string(name) + "\" is not a node");
            };
            registry.entry = [](std::int32_t) -> const MotionRegistryEntry* { return nullptr; };
            registry.clip_keys = [](std::int32_t) { return std::shared_ptr<const SecondaryClipKeys>(); };
            c.motion_registry[0] = registry;
        };
        auto throws = level.make();
        throws->melee_at(0, 0, 0);
        const CombatThrowFrame frame = throws->take_frame();
        EXPECT_EQ(frame.melee_log.size(), 1u);
        return frame.melee_log.empty() ? MeleeAttackResult{} : frame.melee_log[0].result;
    };
    const MeleeAttackResult lacking = swing(false);
    EXPECT_TRUE(lacking.started);
    EXPECT_TRUE(lacking.one_shot_asked);
    EXPECT_FALSE(lacking.one_shot_accepted);
    const MeleeAttackResult having = swing(true);
    EXPECT_TRUE(having.one_shot_asked);
    EXPECT_TRUE(having.one_shot_accepted);
}

TEST(ThrowMeleeAttack, TheAdaptersMeleeRequestRunsTheFinder) {
    // The NPC stands 3 units along x, off the player's facing, and the
    // registrations list only the player itself: the finder takes nobody.
    AttackLevel level;
    level.registrations = {{kPlayer, 100}};
    auto throws = level.make();
    level.adapter->melee_attack(0);
    const CombatThrowFrame frame = throws->take_frame();
    ASSERT_EQ(frame.melee_log.size(), 1u);
    EXPECT_EQ(frame.melee_log[0].target, (MeleeTargetPick{0, false}));
    EXPECT_EQ(frame.melee_log[0].target_id, -1);
}

TEST(ThrowMeleeAttack, TheFinderTakesTheListedActorInReach) {
    struct Case {
        const char* name;
        CombatPoint at;
        std::uint64_t target;
    };
    const Case cases[] = {
        {"3 units ahead", {0.0f, 3.0f, 0.0f, 1.0f}, kNpc},
        {"5.5 units ahead", {0.0f, 5.5f, 0.0f, 1.0f}, 0},
        {"1.9 units up", {0.0f, 3.0f, 1.9f, 1.0f}, kNpc},
        {"2 units up", {0.0f, 3.0f, 2.0f, 1.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttackLevel level;
        auto throws = level.make();
        ActorTeleportTarget placed{};
        for (std::size_t i = 0; i < 4; ++i) placed[i][i] = 1.0f;
        placed[3] = c.at;
        ASSERT_EQ(level.w.world.actor(1).teleport(2, placed).done, 1);
        level.adapter->melee_attack(0);
        const CombatThrowFrame frame = throws->take_frame();
        ASSERT_EQ(frame.melee_log.size(), 1u);
        EXPECT_EQ(frame.melee_log[0].target.target, c.target);
        EXPECT_EQ(frame.melee_log[0].target_id, c.target != 0 ? 101 : -1);
    }
}

TEST(ThrowMeleeAttack, ATakedownKillsTheTargetAndStartsItsCamera) {
    struct Case {
        const char* name;
        std::uint8_t active_slot;  // 6: the empty hand
    };
    const Case cases[] = {{"throat cut with the held item", 0}, {"neck snap by hand", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttackLevel level;
        auto throws = level.make();
        level.combat->inventory(0).active_slot = c.active_slot;
        throws->melee_at(0, kNpc, 1);
        const CombatThrowFrame frame = throws->take_frame();
        ASSERT_EQ(frame.melee_log.size(), 1u);
        const MeleeAttackLogEntry& entry = frame.melee_log[0];
        EXPECT_EQ(entry.target, (MeleeTargetPick{kNpc, true}));
        EXPECT_EQ(entry.target_id, 101);
        EXPECT_TRUE(entry.result.started);
        EXPECT_TRUE(entry.result.takedown);
        ASSERT_EQ(entry.teleports.size(), 1u);
        EXPECT_EQ(entry.teleports[0].handle, kNpc);
        EXPECT_NE(level.w.world.actor(1).life_state(), 0);
        // The attack is kept in the attacker's status record.
        const ActorAnimationReceiverState& status = level.w.world.actor(0).status_record();
        EXPECT_EQ(status.hold[1], 1);
        EXPECT_EQ(status.projectile_id, 101u);
        // A player's takedown puts the camera on the victim.
        ASSERT_TRUE(entry.camera.has_value());
        const std::optional<TakedownCameraView> view = throws->takedown_camera(1);
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->camera.focus, entry.camera->focus);
        EXPECT_EQ(view->half_fov, 1.134464f * 0.5f);
        EXPECT_FALSE(throws->takedown_camera(0).has_value());
    }
}

TEST(ThrowMeleeAttack, TheCameraEndsWithItsWorldObject) {
    AttackLevel level;
    auto throws = level.make();
    throws->melee_at(0, kNpc, 1);
    ASSERT_TRUE(throws->takedown_camera(1).has_value());
    EXPECT_EQ(level.w.world.actor(1).pop_world_object(), kTakedownObject);
    EXPECT_FALSE(throws->takedown_camera(1).has_value());

    // A reset forgets the camera even while its world object runs again.
    level.w.world.actor(1).push_world_object(kTakedownObject);
    ASSERT_TRUE(throws->takedown_camera(1).has_value());
    throws->reset_actor(1, std::nullopt);
    EXPECT_FALSE(throws->takedown_camera(1).has_value());
}

TEST(ThrowMeleeAttack, AGivenTargetWithoutTakedownIsOnlyStruckAt) {
    AttackLevel level;
    auto throws = level.make();
    const float before = level.w.world.actor(1).health().hit_points;
    throws->melee_at(0, kNpc, 0);
    const CombatThrowFrame frame = throws->take_frame();
    ASSERT_EQ(frame.melee_log.size(), 1u);
    EXPECT_EQ(frame.melee_log[0].target, (MeleeTargetPick{kNpc, false}));
    EXPECT_EQ(frame.melee_log[0].target_id, 101);
    EXPECT_FALSE(frame.melee_log[0].result.takedown);
    EXPECT_TRUE(frame.melee_log[0].teleports.empty());
    EXPECT_EQ(level.w.world.actor(1).health().hit_points, before);
    EXPECT_FALSE(throws->takedown_camera(1).has_value());
}

TEST(ThrowMeleeAttack, ARunningAttackRefusesTheNext) {
    AttackLevel level;
    auto throws = level.make();
    level.w.world.actor(0).status_record().hold[1] = 1;
    throws->melee_at(0, kNpc, 1);
    const CombatThrowFrame frame = throws->take_frame();
    ASSERT_EQ(frame.melee_log.size(), 1u);
    EXPECT_FALSE(frame.melee_log[0].result.started);
    EXPECT_EQ(level.w.world.actor(1).life_state(), 0);
}

// A locally owned player's swing (the knife on Square in a level) has no
// hotbox tracker anyone fills: it starts as though the tracker had run
// down, hits the target in reach, and only the first swing says what it
// went without.
TEST(ThrowMeleeAttack, ALocallyOwnedSwingStartsAndSaysOnceItHasNoTracker) {
    AttackLevel level;
    auto throws = level.make();
    level.w.world.actor(0).set_controlled(1);
    throws->melee_at(0, kNpc, 0);
    CombatThrowFrame frame = throws->take_frame();
    ASSERT_EQ(frame.melee_log.size(), 1u);
    EXPECT_TRUE(frame.melee_log[0].result.started);
    EXPECT_EQ(frame.melee_log[0].target.target, kNpc);
    EXPECT_TRUE(frame.melee_log[0].tracker_unknown);
    // The swing keeps the attacker busy until its clip ends; once it has,
    // the next swing starts again, without a second note.
    level.w.world.actor(0).status_record().hold[1] = 0;
    throws->melee_at(0, kNpc, 0);
    frame = throws->take_frame();
    ASSERT_EQ(frame.melee_log.size(), 1u);
    EXPECT_TRUE(frame.melee_log[0].result.started);
    EXPECT_FALSE(frame.melee_log[0].tracker_unknown);
    // An attacker whose controlled byte is clear never needed the tracker.
    AttackLevel plain;
    auto other = plain.make();
    other->melee_at(0, kNpc, 0);
    EXPECT_FALSE(other->take_frame().melee_log.at(0).tracker_unknown);
    // A locally owned NPC's swing at the player starts the same way instead
    // of ending the level.
    AttackLevel npc;
    auto guard = npc.make();
    npc.w.world.actor(1).set_controlled(1);
    guard->melee_at(1, kPlayer, 0);
    frame = guard->take_frame();
    ASSERT_EQ(frame.melee_log.size(), 1u);
    EXPECT_TRUE(frame.melee_log[0].result.started);
    EXPECT_EQ(frame.melee_log[0].target.target, kPlayer);
    EXPECT_TRUE(frame.melee_log[0].tracker_unknown);
}

// A started swing arms its contact: the item triggers strike the target
// the swing went for once the stab's clip reaches its hit point. A swing
// that does not start arms nothing.
TEST(ThrowMeleeAttack, AStartedSwingArmsItsContactWithTheTarget) {
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy);
        AttackLevel level;
        auto throws = level.make();
        level.w.world.actor(0).status_record().hold[1] = busy ? 1 : 0;
        throws->melee_at(0, kNpc, 0);
        const ItemTriggerState& trigger = level.combat->item_trigger_state(0);
        EXPECT_EQ(trigger.melee_state, busy ? 0 : 1);
        EXPECT_EQ(trigger.thrown_item, busy ? 0 : 101);  // the guard's object ID
    }
}

TEST(ThrowMeleeAttack, RefusedAttacksNameWhatIsMissing) {
    struct Case {
        const char* name;
        std::uint64_t attacker;
        std::uint8_t controlled;
        std::uint64_t target;
        std::uint8_t takedown;
        const char* error;
    };
    const Case cases[] = {
        {"a takedown of a non-actor", 0, 0, 0x5000, 1,
         "Combat throws: 00196480: a takedown target without a hosted human actor"},
        {"a non-actor target without takedown", 0, 0, 0x5000, 0,
         "Combat throws: 001414d0: a listed object 20480 that is neither an actor, a node nor "
         "a hosted GOB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttackLevel level;
        auto throws = level.make();
        level.w.world.actor(c.attacker).set_controlled(c.controlled);
        EXPECT_EQ(error_of([&] { throws->melee_at(c.attacker, c.target, c.takedown); }), c.error);
        EXPECT_TRUE(throws->take_frame().melee_log.empty());
        EXPECT_EQ(level.w.world.actor(1).life_state(), 0);
    }
}

}  // namespace throw_melee_attack_test

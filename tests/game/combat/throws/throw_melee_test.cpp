#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation_graph.h"
#include "error_text.h"
#include "hit_scene.h"
#include "motion_controller.h"
#include "real_combat_level.h"
#include "secondary_motion_registry.h"

namespace throw_melee_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::HandAnimation;
using tovik::test::HitScene;
using tovik::test::RealLevel;

constexpr std::int32_t kKnife = 2;
constexpr std::int32_t kBaton = 3;
constexpr std::int32_t kTorch = 4;
constexpr std::uint64_t kVictim = 0x100001;

// A level whose player holds `weapon` in slot 5, drawn, in its inventory
// view and its combat inventory alike.
struct MeleeLevel : RealLevel {
    std::uint8_t knife_damage = 1;

    MeleeLevel() {
        set_weapon_record_u8(database.records[kKnife], weapon_field::kHoldClass, 3);
        set_weapon_record_u32(database.records[kKnife], 100, 25);
        set_weapon_record_u32(database.records[kKnife], 248, 7);
        set_weapon_record_u8(database.records[kBaton], weapon_field::kHoldClass, 4);
        set_weapon_record_u8(database.records[kTorch], weapon_field::kHoldClass, 10);
        adjust_config = [this](CombatThrowConfig& c) {
            c.knife_damage = [this] { return knife_damage; };
        };
    }

    void hold(std::int32_t weapon, std::uint8_t slot = 5) {
        ActorAnimationReceiverState& view = w.world.actor(0).status_record();
        view.inventory_view = 1;
        view.selection = slot;
        view.slots[5] = {weapon, 1};
        WeaponInventory& inventory = combat->inventory(0);
        inventory.slots[5] = {0, weapon, 0, 1};
    }
};

// A graph node playing the clip "stab".
AnimationGraphNode stab_node(const std::string& name) {
    AnimationGraphNode n;
    n.kind = 0;
    n.name = name;
    n.leaf.key = "stab";
    n.leaf.duration = 1.0f;
    return n;
}

TEST(ThrowMelee, EachMeleeItemActsOnTheVictim) {
    struct Case {
        const char* name;
        std::int32_t weapon;
        std::uint8_t slot;
        std::uint8_t knife_damage;
        std::uint8_t stun_immune;
        MeleeOutcome outcome;
    };
    const Case cases[] = {
        {"knife", kKnife, 5, 1, 0, MeleeOutcome::damaged},
        {"baton", kBaton, 5, 1, 0, MeleeOutcome::stunned},
        {"baton on the stun-immune", kBaton, 5, 1, 1, MeleeOutcome::unhurt},
        {"torch", kTorch, 5, 1, 0, MeleeOutcome::ignited},
        {"knife damage off", kKnife, 5, 0, 0, MeleeOutcome::nothing},
        {"another slot drawn", kKnife, 2, 1, 0, MeleeOutcome::nothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeleeLevel level;
        level.knife_damage = c.knife_damage;
        auto throws = level.make();
        level.hold(c.weapon, c.slot);
        level.w.world.actor(1).set_stun_immune(c.stun_immune);
        throws->melee_hit(0, kVictim);
        const CombatThrowFrame frame = throws->take_frame();
        ASSERT_EQ(frame.melee_hit_log.size(), 1u);
        EXPECT_EQ(frame.melee_hit_log[0].attacker, 0u);
        EXPECT_EQ(frame.melee_hit_log[0].victim, kVictim);
        EXPECT_EQ(frame.melee_hit_log[0].result.outcome, c.outcome);
        const auto damage = level.adapter->take_damage_results();
        switch (c.outcome) {
            case MeleeOutcome::damaged:
                ASSERT_EQ(damage.size(), 1u);
                EXPECT_EQ(damage[0].first, 1u);
                EXPECT_TRUE(frame.melee_hit_log[0].result.hit_volume_shown);
                break;
            case MeleeOutcome::stunned:
                EXPECT_EQ(throws->stun_entry(1), (StunState{0.0f, 0.5f, false}));
                EXPECT_EQ(level.stun_messages,
                          (std::vector<std::string>{"1 0 0.500000 10000.000000"}));
                break;
            case MeleeOutcome::ignited:
                EXPECT_EQ(throws->fire_state(1).burning, 1);
                EXPECT_EQ(throws->fire_state(1).source, 0x100000u);
                break;
            default:
                EXPECT_TRUE(damage.empty());
                EXPECT_EQ(throws->stun_entry(1).timer, -1.0f);
                EXPECT_EQ(throws->fire_state(1).burning, 0);
        }
    }
}

// The knife strikes from the body to the body: the wound's ray starts at the
// attacker's body centre (+e4, `world_transform`), not at its root on the
// floor, and points at the victim's body centre, so the wound shows on the
// body, where its entry lies, rather than at the victim's feet.
TEST(ThrowMelee, TheKnifesWoundIsStruckFromBodyCentreToBodyCentre) {
    MeleeLevel level;
    // The victim's body: one point on its skeleton's root node, which
    // stands 1 unit up (below).
    HitScene scene;
    scene.add_part({{0, 0, 0}}, 8);
    ActorHitModel model = RealLevel::plain_model();
    model.parts = scene.parts;
    level.build_combat(model);
    auto throws = level.make();
    level.hold(kKnife);
    // Both skeletons stand 1 unit up from their roots; a teleport in place
    // measures the bodies again.
    for (HandAnimation* animation : {&level.w.player_animation, &level.w.npc_animation})
        for (Matrix16& node : animation->nodes) node[14] = 1.0f;
    for (std::uint64_t a = 0; a < 2; ++a) {
        SoloActorSimulation& actor = level.w.world.actor(a);
        const Float4 at = actor.position();
        actor.teleport(2, {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {at[0], at[1], at[2], 1}}});
    }
    const Float4 from = level.w.world.actor(0).world_transform();
    const Float4 to = level.w.world.actor(1).world_transform();
    ASSERT_FLOAT_EQ(from[2], 1.0f);
    ASSERT_FLOAT_EQ(level.w.world.actor(0).position()[2], 0.0f);
    throws->melee_hit(0, kVictim);
    const std::vector<ActorHitLocation> hits = level.adapter->take_hit_locations();
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].actor, 1u);
    EXPECT_EQ(hits[0].kind, 1);  // the entry
    // The entry lies on the ray at the body's height, not on the floor.
    EXPECT_FLOAT_EQ(hits[0].position[2], 1.0f);
    const float dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    EXPECT_NEAR(hits[0].direction[0], -dx / length, 1e-6f);
    EXPECT_NEAR(hits[0].direction[1], -dy / length, 1e-6f);
    EXPECT_NEAR(hits[0].direction[2], -dz / length, 1e-6f);
}

// A plain swing ends with its stab's clip: the layer's end of the one-shot
// comes back to the attacker with the code that releases its running attack
// (the status record's second hold byte), so the next press swings again,
// three in a row, each once the one before has ended.
TEST(ThrowMelee, EachSwingEndsWithItsClipAndTheNextPressSwingsAgain) {
    MeleeLevel level;
    level.registrations.clear();
    AnimationClip stab;
    stab.version = 7;
    stab.intervals = 4;
    stab.period = 0.25f;
    stab.loops = false;
    stab.frames.resize(5);
    const AnimationGraph graph{{stab_node("knife_stabbing")}};
    const AnimationClipBank clips{{"stab", stab}};
    level.adjust_config = [&](CombatThrowConfig& c) {
        c.knife_damage = [] { return std::uint8_t{1}; };
        SecondaryMotionRegistry registry = make_secondary_motion_registry(graph, clips);
        registry.clip_keys = nullptr;
        c.motion_registry[0] = registry;
    };
    CombatThrowHooks hooks;
    auto throws = level.make([&hooks](CombatThrowCombatHost& host) {
        host.install_hooks = [&hooks](CombatThrowHooks h) { hooks = std::move(h); };
    });
    level.hold(kKnife);
    // The attacker's secondary update as its frame runs it, 30 times a
    // second: the layer's step, then its playback.
    const auto secondary_frame = [&] {
        const ActorSecondaryState& layer = level.adapter->secondary_state(0);
        const bool first = layer.current == 0 || layer.next == 0;
        const SecondaryStep step = level.adapter->step_secondary(0, 1.0f / 30.0f);
        hooks.secondary_step(0, step, first, 1.0f / 30.0f);
    };
    // The attacker's layer stands in its plain state (1), which the combat
    // asks for again every frame (the second byte of the request pair).
    ActorSecondaryState& layer = level.adapter->secondary_state(0);
    layer.current = layer.next = layer.request = layer.request2 = 1;
    const ActorAnimationReceiverState& status = level.w.world.actor(0).status_record();
    for (int swing = 0; swing < 3; ++swing) {
        SCOPED_TRACE(swing);
        throws->melee_at(0, 0, 0);
        const CombatThrowFrame frame = throws->take_frame();
        ASSERT_EQ(frame.melee_log.size(), 1u);
        EXPECT_TRUE(frame.melee_log[0].result.started);
        EXPECT_TRUE(frame.melee_log[0].result.one_shot_accepted);
        EXPECT_EQ(status.hold[1], 1);
        int steps = 0;
        while (status.hold[1] != 0 && steps < 120) {
            secondary_frame();
            ++steps;
        }
        EXPECT_EQ(status.hold[1], 0) << "the swing never ended";
        // A second of clip and the blends about it, at 30 steps a second.
        EXPECT_LT(steps, 90);
    }
}

TEST(ThrowMelee, TheKnifeSwitchIsAskedBeforeTheVictim) {
    MeleeLevel level;
    level.adjust_config = {};
    auto throws = level.make();
    level.hold(kKnife);
    EXPECT_EQ(error_of([&] { throws->melee_hit(0, kVictim); }),
              "Combat throws: doKnifeDmg *00489da0 (CombatThrowConfig::knife_damage) is not "
              "supplied");
    EXPECT_TRUE(throws->take_frame().melee_hit_log.empty());
    EXPECT_EQ(error_of([&] { throws->melee_hit(0, 0x5000); }),
              "Combat throws: doKnifeDmg *00489da0 (CombatThrowConfig::knife_damage) is not "
              "supplied");
}

TEST(ThrowMelee, ANonActorVictimIsNamed) {
    MeleeLevel level;
    auto throws = level.make();
    level.hold(kBaton);
    EXPECT_EQ(error_of([&] { throws->melee_hit(0, 0x5000); }),
              "Combat throws: object 20480 is not an actor of the world (its class is not hosted)");
}

}  // namespace throw_melee_test

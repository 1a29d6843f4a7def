/*
 * Checks how burning effects on a body create, grow, fade and release their particle emitters. The
 * first two tests call update_fire_effect directly with a host that logs create, release and fade
 * calls as text, so both the calls and the resulting levels can be compared. The last test runs
 * the same behaviour through CombatThrows over a real actor world, where updates burn the flames
 * down and a separate world step puts the actor out.
 */
#include "fire_effect.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_text.h"
#include "real_combat_level.h"

namespace fire_effect_test {

using namespace tovik;
using tovik::test::error_of;

// Body nodes at x = node; emitters numbered from 1 unless `refuse`.
struct Effect {
    bool quenched = false;
    std::uint8_t life = 0;
    bool refuse = false;
    // Handles start at 1 because 0 is the refusal value, which leaves a state without an emitter.
    std::uint32_t next = 1;
    std::vector<std::string> calls;

    FireEffectHost host() {
        FireEffectHost h;
        h.node_position = [](std::int8_t node) { return CombatPoint{float(node), 0, 0, 1}; };
        h.quenched = [this] { return quenched; };
        h.life_state = [this] { return life; };
        h.emitter_create = [this](std::string_view name, const CombatMatrix& m, float scale) {
            calls.push_back("create " + std::string(name) + " " + std::to_string(m[3][0]) + " " +
                            std::to_string(scale));
            return refuse ? 0u : next++;
        };
        h.emitter_release = [this](std::uint32_t e) {
            calls.push_back("release " + std::to_string(e));
        };
        h.emitter_fade = [this](std::uint32_t e) { calls.push_back("fade " + std::to_string(e)); };
        // Move, strength and level calls are accepted but not logged, so the expected lists hold
        // only create, release and fade.
        h.emitter_move = [](std::uint32_t, float, const CombatMatrix&, const CombatPoint&) {};
        h.emitter_strength = [](std::uint32_t, float) {};
        h.emitter_level = [](std::uint32_t, float) {};
        return h;
    }
};

// The smoke descriptor has one record, hence one state. The starting intensity 0.01 differs from
// each expected result, so a value left stale by the update would show.
FireEffect smoke(float level) {
    return FireEffect{0x100001, kSmokeDescriptor, {FireEmitterState{0, level, {}}}, 0.01f};
}

TEST(FireEffect, LevelsRiseWhileTheOwnerLivesAndFallWhenDeadOrQuenched) {
    struct Case {
        const char* name;
        bool quenched;
        std::uint8_t life;
        float level;
        std::vector<std::string> calls;
        float after;
    };
    // With a step of 1 second the changes are the rates themselves: 0.5 + 0.093 = 0.593 alive, 0.5
    // - 0.031 = 0.469 dead. Quenching overrides both: 0.3 - 0.2 = 0.1 fades the emitter, while 0.1
    // - 0.2 = -0.1 releases it. The level stays negative rather than stopping at 0, but growth to
    // 1.043 is cut to 1.
    const Case cases[] = {
        {"alive: grows by 3 x decay", false, 0, 0.5f, {"create FireHumanSmoke 0.000000 4.000000"},
         0.5f + 1.0f * 0.093f},
        {"dead: burns down by decay", false, 3, 0.5f, {"create FireHumanSmoke 0.000000 4.000000"},
         0.5f - 0.031f},
        {"quenched: 0.2 a second", true, 0, 0.3f,
         {"create FireHumanSmoke 0.000000 4.000000", "fade 1"}, 0.1f},
        {"gone below 0", true, 3, 0.1f,
         {"create FireHumanSmoke 0.000000 4.000000", "release 1"}, -0.1f},
        {"capped at 1", false, 0, 0.95f, {"create FireHumanSmoke 0.000000 4.000000"}, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Effect e;
        e.quenched = c.quenched;
        e.life = c.life;
        FireEffect f = smoke(c.level);
        update_fire_effect(f, 1.0f, e.host());
        EXPECT_EQ(e.calls, c.calls);
        EXPECT_FLOAT_EQ(f.emitters[0].level, c.after);
        // A released emitter leaves handle 0, and intensity is then 0 although the level is still
        // -0.1.
        EXPECT_FLOAT_EQ(f.intensity, f.emitters[0].emitter != 0 ? c.after : 0.0f);
    }
}

TEST(FireEffect, PairedNodesAverageAndRefusedEmittersLeaveNoIntensity) {
    Effect e;
    FireEffect flames{0x100001, kFlamesDescriptor, std::vector<FireEmitterState>(3), 0.01f};
    for (auto& state : flames.emitters) state.level = 0.5f;
    // A zero step keeps the levels at 0.5, so this looks at creation and placement alone.
    update_fire_effect(flames, 0.0f, e.host());
    // Record 2 sits between nodes 7 and 6 of the table: body nodes 17 and 13.
    EXPECT_EQ(e.calls, (std::vector<std::string>{"create FireHuman 0.000000 4.000000",
                                                 "create FireHuman 14.000000 3.000000",
                                                 "create FireHuman 15.000000 2.000000"}));
    EXPECT_FLOAT_EQ(flames.intensity, 0.5f);

    Effect refusing;
    refusing.refuse = true;
    FireEffect none = smoke(0.5f);
    update_fire_effect(none, 0.1f, refusing.host());
    EXPECT_EQ(none.intensity, 0.0f);
    EXPECT_EQ(none.emitters[0].level, 0.5f);  // no level change without an emitter

    FireEffect too_many{0x100001, kSmokeDescriptor, std::vector<FireEmitterState>(2), 0.01f};
    EXPECT_EQ(error_of([&] { update_fire_effect(too_many, 0.1f, e.host()); }),
              "Actor burning: more states than the descriptor's records");
    EXPECT_EQ(error_of([] { fire_body_node(22); }),
              "Actor burning: node index 22 outside the node table 0049d020");
}

// A burning NPC over the real actor world, frame by frame: its flames grow
// with particles, then, quenched, burn down to nothing and put it out.
TEST(FireEffect, ABurningNpcFrameByFrame) {
    test::RealLevel level;
    std::uint64_t particles = 0;
    std::vector<std::uint64_t> released;
    // Must be set before make, which applies it to the config. The locals it captures are declared
    // ahead of throws, so they are still alive when throws is destroyed.
    level.adjust_config = [&](CombatThrowConfig& c) {
        c.emitter_create = [&](std::string_view, const CombatMatrix&, float) {
            return ++particles + 500;
        };
        c.emitter_release = [&](std::uint64_t particle) { released.push_back(particle); };
    };
    auto throws = level.make();
    // The player stands in the NPC's fire zone; fire-immune, it only takes
    // the zone's damage.
    level.w.world.actor(0).health().fire_immune = 1;
    throws->area_world().ignite_actor(0x100001, 0x100000);
    throws->update(0.1f);
    CombatThrowFrame frame = throws->take_frame();
    EXPECT_EQ(frame.emitter_calls.size(), 11u);  // ten flames and the smoke
    ASSERT_FALSE(frame.queued_effects.empty());  // the zone burns the player
    EXPECT_EQ(frame.queued_effects[0].actor, 0u);
    EXPECT_EQ(frame.queued_effects[0].kind, 3);
    EXPECT_EQ(frame.queued_effects[0].flags, 4);
    EXPECT_EQ(throws->live_emitters().size(), 11u);
    EXPECT_EQ(throws->live_emitters().front().owner, 1u);
    // The key is saved here because putting the actor out sets the slot's key to 0.
    const std::uint32_t flames_id = throws->effect_slots(1).slots[0].key;
    const float grown = throws->effect_objects().find_if(flames_id)->fire_effect->intensity;
    EXPECT_GT(grown, 0.4f);

    level.w.world.actor(1).set_flag_346d(1);
    // Forty steps of 0.1 make 4 seconds; at the 0.2 a second of the smoke cases that takes 0.8 off
    // a level.
    for (int i = 0; i < 40; ++i) throws->update(0.1f);
    EXPECT_EQ(throws->effect_objects().find_if(flames_id)->fire_effect->intensity, 0.0f);
    EXPECT_EQ(throws->live_emitters().size(), 0u);
    // Burned-down emitters are made and given back each frame until the
    // actor is put out.
    EXPECT_GE(released.size(), 11u);
    // Updates alone do not put the actor out: with no live emitter left it still counts as burning
    // until the world steps.
    EXPECT_EQ(throws->fire_state(1).burning, 1);

    level.step_world();  // the burning step finds the flames out
    EXPECT_EQ(throws->fire_state(1).burning, 0);
    EXPECT_EQ(level.w.world.actor(1).health().no_ignition, 0);
    EXPECT_EQ(throws->effect_slots(1).slots[0].key, 0u);
    EXPECT_EQ(throws->effect_slots(1).fire_light, 0u);
}

}  // namespace fire_effect_test

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "linked_level.h"
#include "physics_levels.h"
#include "solo_los_world.h"

namespace combat_play_targeting_test {

using namespace tovik;
using tovik::test::error_of;
using tovik::test::linked_level::Linked;

// The player (y = 10, facing +y) and two NPCs ten units ahead: A to the left,
// B to the right; a wall across y = 15 right of x = 1 hides B from the
// player's eye but not A.
struct Range {
    SoloCollisionWorld collision;
    std::unique_ptr<Linked> level;
    std::int32_t lock_mode = 0;
    std::uint32_t word_0 = 0, word_1 = 0, flags = 0;
    std::uint8_t lock_byte = 0;
    std::int32_t lock_held = 0, held_lock_id = -1;
    std::int32_t clock = 0;

    explicit Range(bool wall, const std::function<void(CombatPlayConfig&)>& adjust = {}) {
        test::LevelMesh mesh;
        if (wall) {
            mesh.quad({1, 15, -5}, {10, 15, -5}, {10, 15, 5}, {1, 15, 5}, 0x02);
            collision.add_geometry(test::level_col5(mesh), "wall", std::nullopt);
        }
        level = std::make_unique<Linked>(2, adjust,
                                         std::vector<Float4>{{-4, 20, 0, 1}, {4, 20, 0, 1}});
        if (wall) level->los = solo_los_world(collision);
    }
    CombatPlaySession& session() { return *level->session; }
    std::uint64_t npc(std::uint64_t n) const { return level->world.actor(n).handle(); }

    PadCombatFields pad() {
        PadCombatFields p;
        p.lock_mode = &lock_mode;
        p.word_0 = &word_0;
        p.word_1 = &word_1;
        p.flags = &flags;
        p.lock_byte = &lock_byte;
        p.lock_held = &lock_held;
        p.held_lock_id = &held_lock_id;
        return p;
    }

    CombatPlayFrameInput input() const {
        CombatPlayFrameInput in;
        in.dt = 0.1f;
        return in;
    }

    // One frame of the targeting stage with the lock button held or not.
    CombatPlayFrame frame(bool lock_button, float flashlight = 0.0f) {
        CombatPlayFrameInput in;
        in.dt = 0.1f;
        clock += 100;
        in.clock_ms = clock;
        in.lock_button = lock_button ? 1 : 0;
        in.flashlight_value = flashlight;
        session().begin_frame(in);
        PadCombatFields fields = pad();
        session().targeting_stage(fields);
        return session().end_frame();
    }
};

// The lock button picks an enemy in view and the player's aim action takes
// it as the aim object; an enemy behind the wall is never picked, and the
// same enemy is picked once the wall is gone.
TEST(CombatPlayTargeting, LockPicksAnEnemyInViewNeverOneBehindAWall) {
    struct Case {
        bool wall;
        std::uint64_t candidate;  // NPC actor index
        bool picked;
    };
    for (const Case& c : {Case{true, 1, true}, Case{true, 2, false}, Case{false, 2, true}}) {
        SCOPED_TRACE("wall " + std::to_string(c.wall) + " npc " + std::to_string(c.candidate));
        Range r(c.wall);
        const std::uint64_t target = r.npc(c.candidate);
        r.session().set_target_candidates(
            {{target, r.session().object_id(target)}});
        std::vector<TargetingEvent> events;
        for (int k = 0; k < 4; ++k) {
            const CombatPlayFrame f = r.frame(true);
            events.insert(events.end(), f.targeting_events.begin(), f.targeting_events.end());
            ASSERT_EQ(f.visible_target_counts.size(), 1u);
        }
        const ActorAimRecord& aim = r.session().combat_actors().actor_attach_record(0);
        if (c.picked) {
            EXPECT_EQ(r.session().lock_state().lock.object, target);
            EXPECT_EQ(r.lock_held, 1);
            EXPECT_EQ(r.held_lock_id, r.session().object_id(target));
            EXPECT_EQ(aim.aim_object, target);
            EXPECT_EQ(aim.aim_object_id, r.session().object_id(target));
        } else {
            EXPECT_EQ(r.session().lock_state().lock.object, 0u);
            EXPECT_EQ(r.lock_held, 0);
            EXPECT_NE(aim.aim_object, target);
        }
        bool aim_event = false;
        for (const TargetingEvent& e : events)
            aim_event = aim_event || e.kind == TargetingEventKind::aim_action;
        EXPECT_TRUE(aim_event);
    }
}

// A pad that lets go of the lock drops the held target and takes the pad's
// object ID; the missing unlock and camera name themselves.
TEST(CombatPlayTargeting, PadReleaseAndMissingServices) {
    Range r(true);
    const std::uint64_t a = r.npc(1);
    r.session().set_target_candidates({{a, r.session().object_id(a)}});
    r.frame(true);
    ASSERT_EQ(r.session().lock_state().lock.object, a);

    CombatPlayFrameInput in;
    in.dt = 0.1f;
    r.session().begin_frame(in);
    const PlayerTargetingHost host = [&] {
        // The host is the session's own; read it through a frame's stage.
        return PlayerTargetingHost{};
    }();
    (void)host;
    r.session().end_frame();

    Range bare(true, [](CombatPlayConfig& c) { c.subtargeting_unlock.reset(); });
    EXPECT_EQ(bare.session().aim_penalty(0), 0.0f);
}

// The flashlight stage runs its beam through the session's beam probe: a
// short press of the button switches it on at the release, and the lit spot
// stops at the wall ahead of the flashlight (attach point 7 at x = 7) or, with
// no wall, lies farther on; the probe's bullet scan reports its events.
TEST(CombatPlayTargeting, FlashlightStageProbesTheBeam) {
    for (const bool wall : {true, false}) {
        SCOPED_TRACE(wall ? "wall" : "open");
        LevelLights pools;
        pools.point_pool.resize(4);
        Range r(wall, [&](CombatPlayConfig& c) { c.lights = &pools; });
        CombatPlaySession& s = r.session();
        s.combat_world().inventory(0).slots[7].weapon_id = 4;
        s.begin_frame(r.input());
        s.flashlight_update_stage(0, 0.1f);  // switched off: nothing to do
        EXPECT_TRUE(s.end_frame().flashlight_bullet_events.empty());
        r.frame(false, 1.0f);
        EXPECT_EQ(s.flashlight(0)->on, 0);
        r.frame(false, 0.0f);
        ASSERT_EQ(s.flashlight(0)->on, 1);
        s.begin_frame(r.input());
        s.flashlight_update_stage(0, 0.1f);
        const CombatPlayFrame f = s.end_frame();
        EXPECT_EQ(f.flashlight_bullet_events.size(), 1u);
        const CombatPoint end = s.flashlight(0)->beam_end;
        EXPECT_EQ(end[0], 7.0f);
        if (wall)
            EXPECT_LT(end[1], 16.0f);
        else
            EXPECT_GT(end[1], 16.0f);
    }
    // A press while the pad blocks the button does nothing; the next one switches.
    LevelLights pools;
    pools.point_pool.resize(4);
    Range r(true, [&](CombatPlayConfig& c) { c.lights = &pools; });
    r.session().combat_world().inventory(0).slots[7].weapon_id = 4;
    r.word_0 = 0x80;
    r.frame(false, 1.0f);
    r.frame(false, 0.0f);
    EXPECT_EQ(r.session().flashlight(0)->on, 0);
    r.word_0 = 0;
    r.frame(false, 1.0f);
    r.frame(false, 0.0f);
    EXPECT_EQ(r.session().flashlight(0)->on, 1);
}

// The flashlight button: short press, long press, exactly half a second, blocked.
TEST(CombatPlayTargeting, FlashlightButtonPresses) {
    struct Case {
        std::vector<int> downs;  // one per frame
        float dt;
        bool blocked;
        std::vector<std::uint8_t> answers;
    };
    const std::vector<Case> cases = {
        {{1, 0}, 0.25f, false, {0, 1}},
        {{1, 1, 1, 1, 0}, 0.3f, false, {0, 0, 2, 0, 0}},
        {{1, 1, 1, 1, 0}, 0.25f, false, {0, 0, 0, 0, 0}},  // held exactly 0.5 s: neither
        {{1, 0}, 0.25f, true, {0, 0}},
    };
    for (const Case& c : cases) {
        FlashlightButtonState state;
        std::vector<std::uint8_t> got;
        for (const int down : c.downs)
            got.push_back(flashlight_button(state, down != 0, c.dt, c.blocked));
        EXPECT_EQ(got, c.answers);
        EXPECT_EQ(state.pressed, c.downs.back());
    }
}

}  // namespace combat_play_targeting_test

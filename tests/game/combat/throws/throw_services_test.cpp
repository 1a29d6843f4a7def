// The throws' entries the combat session, the NPC spawn path and the NPC
// reset call, under the names those callers know them by, each answering as
// those callers rely on.

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <string>

#include "animation_graph.h"
#include "combat_throws.h"
#include "error_text.h"
#include "real_combat_level.h"
#include "secondary_motion_registry.h"
#include "throw_arc.h"

namespace throw_services_test {

using namespace tovik;
using test::RealLevel;
using tovik::test::error_of;

// Member order matters: throws comes last, so it is destroyed first, while the level and the
// trigger states its callback reaches still exist. The callback keeps this, so a Caller has to
// stay where it was built.
struct Caller {
    RealLevel level;
    std::vector<ItemTriggerState> triggers{2};
    std::unique_ptr<CombatThrows> throws;
    Caller() {
        // A long fuse: the grenade is still flying when the test looks.
        set_weapon_record_u32(level.database.records[test::kRealGrenade], 192,
                              std::bit_cast<std::uint32_t>(10.0f));
        throws = level.make([this](CombatThrowCombatHost& host) {
            // The reference points into triggers, so that vector must not be resized while throws
            // is in use. An actor number without an entry ends in std::out_of_range from at().
            host.item_trigger_state = [this](std::uint64_t a) -> ItemTriggerState& {
                return triggers.at(a);
            };
        });
    }
};

ShotRequest grenade_shot() {
    ShotRequest shot;
    // An unrotated frame: the first three rows are the axes and the fourth is the hand's position,
    // 1.5 up, with w = 1.
    shot.frame = {CombatPoint{1, 0, 0, 0}, CombatPoint{0, 1, 0, 0}, CombatPoint{0, 0, 1, 0},
                  CombatPoint{0, 0, 1.5f, 1}};
    shot.weapon_id = test::kRealGrenade;
    return shot;
}

TEST(ThrowServices, EveryEntryTheCallersUseAnswersUnderItsThrowsName) {
    struct Service {
        const char* caller_name;  // as the session, spawn path or reset names it
        std::function<void(Caller&)> check;
    };
    const Service services[] = {
        {"actor entry (its first float)",
         [](Caller& c) {
             c.throws->receive_sensory_action(1, 69, 2.0f);
             EXPECT_EQ(c.throws->actor_entry(1).blindness, 2.0f);
         }},
        {"stun record (its first float)",
         [](Caller& c) {
             // A timer of -1 means not stunned. Actor numbers here run 0 and 1, so 2 is the first
             // one refused.
             EXPECT_EQ(c.throws->stun_entry(1).timer, -1.0f);
             EXPECT_THROW(c.throws->stun_entry(2), std::out_of_range);
         }},
        {"actor record (its death-notice byte)",
         [](Caller& c) {
             EXPECT_FALSE(c.throws->stun_entry(1).lethal);
             ASSERT_TRUE(c.throws->shock_to_death(1));
             EXPECT_TRUE(c.throws->stun_entry(1).lethal);
         }},
        {"awareness view and thrown item",
         [](Caller& c) {
             // The view found by key carries the launch number, and that number must lead back to
             // the same key. The key after it belongs to no item, so its lookup comes back empty.
             const std::uint64_t key =
                 c.throws->launch_item({0x100000, 100}, grenade_shot(), {10, 0, 0, 1}, 0.3f);
             const std::optional<NpcProjectileView> view = c.throws->thrown_item(key);
             ASSERT_TRUE(view);
             EXPECT_EQ(c.throws->thrown_item_key(view->launch_number), key);
             EXPECT_FALSE(c.throws->thrown_item(key + 1));
         }},
        {"IR goggles switch (actor, 0)",
         [](Caller& c) {
             c.throws->switch_ir(1, 0);
             EXPECT_FALSE(c.throws->take_frame().ir_events.empty());
         }},
        {"queue stun message",
         [](Caller& c) {
             c.throws->stop_stun_sound(1);
             // The last field, 0, asks for the sound to stop. The request is queued although actor
             // 1 was never stunned.
             EXPECT_EQ(c.throws->take_frame().stun_sound_requests,
                       (std::vector<StunSoundRequest>{{1, 0x4F12D0, 0}}));
             EXPECT_EQ(error_of([&] { c.throws->stop_stun_sound(2); }),
                       "Combat throws: 0020eba0: no stun of actor 2");
         }},
        {"release effect slot",
         [](Caller& c) {
             // Slots 0 to 2 can be released on an actor who never had an effect in them; an
             // exception here would fail the case.
             for (std::uint32_t slot = 0; slot < 3; ++slot) c.throws->release_effect_slot(1, slot);
             EXPECT_EQ(error_of([&] { c.throws->release_effect_slot(2, 0); }),
                       "Combat throws: 00185d40: no effect slot 0 of actor 2");
         }},
        {"smoke blocker",
         [](Caller& c) {
             // No smoke has been thrown, and 0 is the answer for no blocking area.
             EXPECT_EQ(c.throws->smoke_blocker({0, 0, 0, 1}, {9, 0, 0, 1}), 0u);
         }},
        {"projectile tuning (settings and gravity)",
         [](Caller& c) {
             EXPECT_TRUE(c.throws->projectile_tuning().projectile_tuning);
             EXPECT_TRUE(c.throws->projectile_tuning().gravity);
         }},
        {"update and frame record",
         [](Caller& c) {
             c.throws->launch_item({0x100000, 100}, grenade_shot(), {10, 0, 0, 1}, 0.3f);
             c.throws->update(0.1f);
             // take_frame hands the events over and clears them, so the second call, with no
             // update in between, finds none.
             EXPECT_FALSE(c.throws->take_frame().throw_world.events.empty());
             EXPECT_TRUE(c.throws->take_frame().throw_world.events.empty());
         }},
        {"reset actor (actor, motion registry)",
         [](Caller& c) {
             const AnimationGraph graph{{[] {
                 AnimationGraphNode n;
                 n.name = "aim";
                 n.leaf.key = "aim_clip";
                 return n;
             }()}};
             const AnimationClipBank clips;
             // A known actor is reset with a motion registry built from a one-node graph and an
             // empty clip bank. Actor 2 is refused by number, with no registry given.
             c.throws->reset_actor(1, make_secondary_motion_registry(graph, clips));
             EXPECT_EQ(error_of([&] { c.throws->reset_actor(2, std::nullopt); }),
                       "Combat throws: reset of an unknown actor");
         }},
        {"preview throw arc (at most 100000 steps)",
         [](Caller&) {
             const ThrowArc arc = preview_throw_arc({0, 0, 1.5f, 1}, {40, 10, 0, 1}, 0.6f, 60.0f,
                                                    {0, 0, -9.8f, 0}, -9.8f, {0.5f, 0.2f});
             EXPECT_GT(arc.points.size(), 1u);
         }},
    };
    for (const Service& s : services) {
        SCOPED_TRACE(s.caller_name);
        // A new Caller for each entry keeps keys, queued requests and stuns of one check out of
        // the next.
        Caller c;
        s.check(c);
    }
}

TEST(ThrowServices, AThrowStraightDownLeavesTheHandAndFalls) {
    // The target right below the hand: no horizontal distance, so the item
    // leaves at the grenade's minimum speed (0.1 x 20) straight down.
    Caller c;
    std::uint64_t key = 0;
    // error_of gives an empty string when nothing was thrown, so a division by the zero horizontal
    // distance that raised an error would show its text here.
    ASSERT_EQ(error_of([&] {
                  key = c.throws->launch_item({0x100000, 100}, grenade_shot(), {0, 0, 0, 1}, 0.3f);
              }),
              "");
    float z = 1.5f;
    // At the launch speed of 2 the item drops about 0.1 in each 0.05 s step, from 1.5 to 1.4 and
    // on, with x and y staying exactly 0. The three steps take 0.15 s, far less than the 10 s
    // fuse, so the item can still be looked up.
    for (int step = 0; step < 3; ++step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(error_of([&] { c.throws->update(0.05f); }), "");
        const std::optional<NpcProjectileView> view = c.throws->thrown_item(key);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->position[0], 0.0f);
        EXPECT_EQ(view->position[1], 0.0f);
        EXPECT_LT(view->position[2], z);
        z = view->position[2];
    }
}

}  // namespace throw_services_test

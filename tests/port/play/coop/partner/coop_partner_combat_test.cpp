/*
 * Tests the partner's combat logic in its two steps: the signal step turns shots and NPC targets
 * into the combat, may-fire and stealth state, and the engagement step uses that state to start,
 * keep up or end a fight. CombatRig feeds both with hand-made events and NPC views and records the
 * controller calls. The tests compare exact log text, call order and frame numbers. The stealth
 * mark is kept outside the rig, shared by all rigs, so building a rig resets it and several tests
 * clear it at their end.
 */
#include "coop_partner_combat.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "partner_shield.h"
#include "weapon_records_fixture.h"

namespace coop_partner_combat_test {
namespace {

using tovik::CoopCombatEvent;
using tovik::CoopNpcView;
using tovik::CoopPoint;
namespace wf = tovik::weapon_field;

// Events name an actor by index, with the player at 0, while NPC views name their target by
// handle. The two must not be mixed when a test fills the lists.
constexpr std::uint64_t kPartner = 3;  // actor index and shield key
constexpr std::uint64_t kHandle = 0x3003;
constexpr std::uint64_t kPlayerHandle = 0x1001;

// A recording controller; the NPC views and events are set per frame.
struct CombatRig {
    tovik::CoopPartnerCombatHost host;
    tovik::CoopCombatSettings settings;
    tovik::CoopCombatState combat;
    tovik::CoopHeldShots held;
    tovik::CoopPartnerOrders orders;
    tovik::CoopBridgeRecord bridge;
    std::int32_t last_ai_mode = 0;
    // Starts as a pending move, and the flag below as a pending route, so that a test can see the
    // engagement cancel both.
    std::int32_t pending_move_node = 9;
    bool point_route_pending = true;
    bool holding = false, companion = true;
    // Both lists stay as they are until a test changes them: a shot left in the events is seen
    // again at each following signal().
    std::vector<CoopCombatEvent> events;
    std::vector<CoopNpcView> npcs;
    std::ostringstream out;
    std::vector<std::string> calls;
    std::uint64_t target = 0;
    std::int32_t mode = 7;
    std::uint32_t held_counter = 0;
    bool hold_fire = false;
    tovik::WeaponInventory inventory;
    tovik::test::WeaponRecords weapons{4};
    tovik::PartnerWeaponPreference stored;
    bool stealth = true;
    float danger = 0;

    CombatRig() {
        host.perception_target = [this] { return target; };
        // The fixed 12 is what the log prints after the target handle, as in 0x77 = 12. A zero
        // handle, meaning no target, gives -1.
        host.actor_number = [this](std::uint64_t h) { return h == 0 ? -1 : 12; };
        host.ai_mode = [this] { return mode; };
        host.requested_mode = [] { return 4; };
        host.mode_priority = [] { return 50; };
        host.held_shot_counter = [this] { return held_counter; };
        host.set_hold_fire = [this](bool on) { hold_fire = on; };
        // The return value is the number of forgotten records, printed in the disengage log as 3
        // records.
        host.forget_perception = [] { return 3; };
        host.resume_ai_mode = [this] { calls.push_back("ResumeAIMode"); };
        host.release_hold = [this] { calls.push_back("release hold"); };
        host.stop_movement = [this] { calls.push_back("StopMovement"); };
        host.set_travel_speed = [this](std::int32_t s) { calls.push_back("speed " + std::to_string(s)); };
        host.clear_path_event = [this] { calls.push_back("clear path event"); };
        host.move_to_node = [this](std::int32_t n) {
            calls.push_back("MoveToNode " + std::to_string(n));
            return 1;
        };
        host.reset_follow = [this] { calls.push_back("reset follow"); };
        host.inventory = [this] { return &inventory; };
        // Only records the request; the active slot does not change. The empty pistol is thus
        // still in hand at the next weapon check.
        host.draw_weapon = [this](std::int32_t i) { calls.push_back("DrawWeapon " + std::to_string(i)); };
        host.stored_preference = [this] { return stored; };
        // Keeps what the step stores and hands it back on the next read, so an unchanged
        // preference can be recognised and not reported again.
        host.store_preference = [this](const tovik::PartnerWeaponPreference& p) { stored = p; };
        // Takes the weapon out of each slot, so that an inventory holds just what a test puts in
        // it.
        for (auto& slot : inventory.slots) slot.weapon_id = -1;
        // Gives both weapons the same clip, ranges and rate. They differ in class and damage
        // alone: weapon 1 is class 3 with 40, weapon 2 is class 2 with 70.
        const auto gun = [&](std::int32_t id, std::uint8_t cls, std::int32_t damage) {
            weapons.u8(id, wf::kClass, cls).u8(id, wf::kItemKind, 1).i32(id, wf::kDamageMid, damage);
            weapons.i32(id, wf::kClip, 15).i32(id, 96, 15).i32(id, wf::kClips, 3);
            weapons.i32(id, wf::kRangeNear, 100).i32(id, wf::kRangeMid, 100);
            weapons.i32(id, wf::kRangeFar, 100).i32(id, wf::kDamageNear, damage);
            weapons.f32(id, wf::kRate, 1.0f);
        };
        gun(1, 3, 40);
        gun(2, 2, 70);
        // The marks outlive a rig, so old ones are cleared before the partner gets its own.
        // Building a second rig in a test therefore also resets the mark the first one was using.
        tovik::clear_partner_shields();
        tovik::set_partner_shield(kPartner, true);
    }
    void signal(std::uint32_t frame) {
        // The initialiser is positional, so the values must stay in the order of the frame's
        // fields. Danger, events and NPC views are read from the rig at the moment of the call.
        const tovik::CoopCombatSignalFrame now{frame, 0.5f, true, kPartner, kHandle, kPlayerHandle,
                                               danger, events, npcs, stealth};
        tovik::coop_combat_signal_step(host, settings, now, combat, held, orders, out);
    }
    tovik::CoopEngagementStep engage(std::uint32_t frame, const CoopPoint& partner = {5, 0, 0, 1},
                                     bool record = false) {
        // The default partner position is 5 from the player at the origin, near enough to stay
        // engaged; a test passes x 50 to break off.
        tovik::CoopEngagementFrame now;
        now.frame = frame;
        now.actor = kPartner;
        now.partner = partner;
        now.combat_session = true;
        now.record_loadout = record;
        now.database = &weapons.database;
        // The braces list the state in the order its fields are declared. Changes made by the step
        // show up in the rig's members, which the tests read afterwards.
        return tovik::coop_engagement_step(
            host, settings, now,
            {combat, orders, bridge, last_ai_mode, pending_move_node, point_route_pending, holding,
             companion},
            out);
    }
    std::string take() {
        const std::string text = out.str();
        out.str("");
        return text;
    }
};

TEST(CoopCombatSignals, TheStealthMarkIsLostOnceAndComesBackWhenItIsQuiet) {
    CombatRig rig;
    // A shot by the partner itself. With no NPC aiming at it, the mark is lost and restored within
    // the same frame, so one signal() gives both lines.
    rig.events = {{kPartner, 6, true}};
    rig.target = 0x77;
    rig.signal(10);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) shot at frame 10 (0013ff40 bullet; perception target 0x77 = "
              "12, AI mode 7)\n"
              "Coop partner (port-only) fired first at frame 10: partner_stealth mark cleared, "
              "enemies perceive it\n"
              "Coop partner (port-only) partner_stealth mark restored at frame 10: out of combat, no "
              "NPC targets the partner\n");
    // Now an enemy targets the partner: it shoots again and stays marked off.
    rig.npcs = {{false, true, true, 0, kHandle, true}};
    // The shot is still in the event list, and now a living NPC targets the partner's handle. The
    // mark is cleared again, but this time it cannot come back.
    rig.signal(11);
    EXPECT_NE(rig.take().find("fired first at frame 11"), std::string::npos);
    EXPECT_FALSE(tovik::is_partner_shielded(kPartner));
    rig.events.clear();
    // 28 quiet frames without a shot show that time alone does not restore the mark while an NPC
    // still targets the partner.
    for (std::uint32_t f = 12; f < 40; ++f) rig.signal(f);  // still targeted
    EXPECT_EQ(rig.take().find("mark restored"), std::string::npos);
    EXPECT_FALSE(tovik::is_partner_shielded(kPartner));
    rig.npcs.clear();  // the may-fire latch lingers, the mark does not wait for it
    // The mark returns in the first frame without a targeting NPC, with no further delay.
    rig.signal(40);
    EXPECT_NE(rig.take().find("partner_stealth mark restored at frame 40"), std::string::npos);
    EXPECT_TRUE(tovik::is_partner_shielded(kPartner));
    // Without --partner-stealth a shot never touches the mark.
    CombatRig plain;
    // Checks the log only. The new rig has set the shared mark again, and the same shot as above
    // must not produce the fired first line.
    plain.stealth = false;
    plain.events = {{kPartner, 6, true}};
    plain.signal(5);
    EXPECT_EQ(plain.take().find("fired first"), std::string::npos);
    tovik::clear_partner_shields();
}

TEST(CoopCombatSignals, LatchLinesAndHoldFire) {
    CombatRig rig;
    // The player fires: in combat, but the partner may not fire yet.
    rig.events = {{0, 6, true}, {5, 6, false}};
    // The shot by actor 0 puts the player in combat. That alone does not break stealth, so the
    // partner is told to hold its fire.
    rig.signal(1);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) player in combat at frame 1: danger 0, player fired 1, "
              "player targeted 0\n");
    EXPECT_TRUE(rig.hold_fire);
    // An enemy targets the player: stealth broken.
    rig.events.clear();
    rig.npcs = {{false, true, true, 0, kPlayerHandle, true},
                {true, true, true, 0, kPlayerHandle, true},   // a partner: ignored
                {false, true, true, 3, kPlayerHandle, true}}; // dead: ignored
    // The first view is a living enemy aiming at the player, which sets the may-fire latch and
    // lifts the hold.
    rig.signal(2);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) may fire at frame 2: stealth broken (danger 0, player "
              "targeted 1, partner targeted 0)\n");
    EXPECT_FALSE(rig.hold_fire);
    // Hold fire overrides the latch.
    rig.orders.fire_order = 2;
    rig.signal(3);
    EXPECT_TRUE(rig.hold_fire);
}

TEST(CoopCombatSignals, HeldShotsAreReportedOnceAfterThePeriod) {
    CombatRig rig;
    rig.target = 0x42;
    // The counter rises at frames 10, 11 and 12 and then rests, so the three shots are gathered
    // into one report that names the first and last frame of the rise.
    for (std::uint32_t f = 10; f <= 15; ++f) {
        if (f <= 12) ++rig.held_counter;
        rig.signal(f);
    }
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) starts holding shots at frame 10 (player in stealth; "
              "perception target 0x42)\n"
              "Coop partner (port-only) held 3 shot(s) over frames 10-12\n");
    // The report came in frame 14.
    CombatRig again;
    // Finds the exact frame with a second rig: one frame after the last rise there is no report
    // yet, two frames after it, at frame 14, there is.
    for (std::uint32_t f = 10; f <= 13; ++f) {
        if (f <= 12) ++again.held_counter;
        again.signal(f);
    }
    EXPECT_EQ(again.take().find("held 3"), std::string::npos);
    again.signal(14);
    EXPECT_NE(again.take().find("held 3 shot(s) over frames 10-12"), std::string::npos);
}

TEST(CoopEngagement, EngagesFightsDisengagesAndStopsFighting) {
    CombatRig rig;
    // The combat flag is set directly, since signal() is not run here. Together with a target and
    // a near player it is enough for the partner to engage.
    rig.combat.in_combat = true;
    rig.target = 0x55;
    auto step = rig.engage(30);
    EXPECT_TRUE(step.fighting_hold);
    EXPECT_FALSE(step.order_this_frame);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) engaged at frame 30: partner (5, 0, 0), player (0, 0, 0)\n"
              "Coop partner (port-only) fights at frame 30: target 0x55, ResumeAIMode -> requested "
              "mode 4 (mode 7, priority 50)\n");
    // The order is part of the contract: the hold is released and the path event cleared before
    // the AI mode resumes, so the fight does not start with leftovers of the follow movement.
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"release hold", "clear path event", "ResumeAIMode"}));
    EXPECT_EQ(rig.pending_move_node, -1);
    EXPECT_FALSE(rig.point_route_pending);
    EXPECT_EQ(rig.combat.engagement_count, 1);
    EXPECT_EQ(rig.bridge.last_engaged_frame, 30u);
    EXPECT_FALSE(tovik::is_partner_shielded(kPartner));  // excluded while engaged
    // A change of AI mode is reported once. Frame 31 logs the 4, and frame 32, with the mode
    // unchanged, logs nothing.
    rig.mode = 4;
    rig.engage(31);
    EXPECT_EQ(rig.take(), "Coop partner (port-only) AI mode 4 at frame 31 (target 0x55)\n");
    rig.engage(32);
    EXPECT_EQ(rig.take(), "");
    // Beyond the keep-engaged distance: disengaged first, then it stops.
    rig.calls.clear();
    // At 50 from the player the engagement ends although the target is still there. The NPCs are
    // forgotten first, so that the partner does not go on firing while it follows.
    step = rig.engage(33, {50, 0, 0, 1});
    EXPECT_TRUE(step.order_this_frame);
    EXPECT_FALSE(step.fighting_hold);
    EXPECT_EQ(rig.take(),
              "Coop partner (port-only) disengaged at frame 33: partner (50, 0, 0), player (0, 0, 0)\n"
              "Coop partner (port-only) forgets the NPCs at frame 33 (3 records, target 0x55): "
              "disengaged and unseen, it does not fire while it follows\n"
              "Coop partner (port-only) stops fighting at frame 33 (disengaged): the follow driver "
              "resumes\n");
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"reset follow"}));
    // Frame 33 already counts as disengaged, so the last engaged frame stays 32.
    EXPECT_EQ(rig.bridge.last_engaged_frame, 32u);
    tovik::clear_partner_shields();
}

TEST(CoopEngagement, TheOrderResumesAfterTheFight) {
    struct Case {
        const char* name;
        std::uint8_t move_order;
        std::uint8_t goto_over;
        std::uint8_t guards_post;
        std::string line;
        std::vector<std::string> calls;
    };
    // The move order is 1 for hold and 2 for go there. A finished trip is treated like a hold, an
    // unfinished one is resumed, and a task post is walked back to even though its trip was over.
    const Case cases[] = {
        {"hold", 1, 0, 0, "Coop partner (port-only) holds again at frame 20 (its order)\n",
         {"reset follow", "StopMovement"}},
        {"go there arrived", 2, 1, 0, "Coop partner (port-only) holds again at frame 20 (its order)\n",
         {"reset follow", "StopMovement"}},
        {"go there on the way", 2, 0, 0,
         "Coop partner (port-only) goes on to its go-there node at frame 20: MoveToNode = 1\n",
         {"reset follow", "clear path event", "MoveToNode 8"}},
        {"a team task post", 2, 1, 1,
         "Coop partner (port-only) goes back to its team task post at frame 20: MoveToNode = 1\n",
         {"reset follow", "speed 3", "clear path event", "MoveToNode 8"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CombatRig rig;
        // Starts in the middle of a fight, so a single step is enough to end it. The missing
        // target is what stops the fighting.
        rig.combat.in_combat = true;
        rig.combat.engaged = true;
        rig.combat.fighting = true;
        rig.orders.move_order = c.move_order;
        rig.orders.goto_over = c.goto_over;
        rig.orders.guards_post = c.guards_post;
        rig.orders.goto_node = 8;
        rig.target = 0;  // engaged without a target
        const auto step = rig.engage(20, {5, 0, 0, 1});
        EXPECT_TRUE(step.order_this_frame);
        const std::string text = rig.take();
        EXPECT_NE(text.find("stops fighting at frame 20 ("), std::string::npos) << text;
        // Needed before the subtraction below: with a text shorter than the line, the unsigned
        // difference would wrap and substr would throw instead of giving a readable failure.
        ASSERT_GE(text.size(), c.line.size());
        // Compares the end of the log only, because the order must be taken up after the fight has
        // been closed, as the last thing the step reports.
        EXPECT_EQ(text.substr(text.size() - c.line.size()), c.line) << text;
        EXPECT_EQ(rig.calls, c.calls);
        if (c.guards_post != 0) {
            // The walk back reopens the trip, so the partner counts as under way again until it
            // reaches its post.
            EXPECT_EQ(rig.orders.goto_over, 0);
        }
    }
    // Orders that forbid fighting keep it out: hold does not engage.
    CombatRig held;
    held.combat.in_combat = true;
    held.target = 0x9;
    // Combat and a target are both present, so the hold order is what keeps the partner out. Frame
    // 40 is not a multiple of 15, so no weapon check adds a line.
    held.orders.move_order = 1;
    held.engage(40);
    EXPECT_EQ(held.take(), "");
    EXPECT_FALSE(held.combat.engaged);
    // A ladder or an errand keeps it out too.
    tovik::clear_partner_shields();
}

TEST(CoopEngagement, TheWeaponCheckEveryFifteenFrames) {
    CombatRig rig;
    // Resets the slot's other fields, then gives it the pistol. Slot 1 holds weapon 2 with 10
    // rounds as the one usable alternative.
    rig.inventory.slots[0] = {};
    rig.inventory.slots[0].weapon_id = 1;  // empty pistol in hand
    rig.inventory.slots[1].weapon_id = 2;
    rig.inventory.slots[1].loaded = 10;
    rig.inventory.active_slot = 0;
    // The check runs on multiples of 15: frame 14 is too early, frame 15 is skipped because of the
    // record loadout, and frame 30 is the first to act.
    rig.engage(14);
    EXPECT_EQ(rig.take(), "");
    rig.engage(15, {5, 0, 0, 1}, true);  // record loadout: no check
    EXPECT_EQ(rig.take(), "");
    rig.engage(30);
    const std::string text = rig.take();
    // DrawWeapon gets the weapon id 2, not the slot index 1. The prefix test allows the preference
    // line to follow.
    EXPECT_EQ(text.rfind("Coop partner (port-only) out of rounds at frame 30: item 1 empty; "
                         "DrawWeapon (0014bae0) 2\n",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("Coop partner (port-only) weapon preference at frame 30: +b0 2, +b4 -1"),
              std::string::npos)
        << text;
    rig.calls.clear();
    rig.engage(45);
    // Looks for the preference line alone, since the pistol is still empty and in hand and other
    // lines may appear again.
    EXPECT_EQ(rig.take().find("weapon preference"), std::string::npos);  // unchanged
}

}  // namespace
}  // namespace coop_partner_combat_test

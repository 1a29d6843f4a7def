/*
 * Drives the NPC component's burst, posture, priority and radius rules as free functions over a
 * plain component, without a real actor. Weapon data comes from a small armoury, and messages go
 * to a recorder instead of an actor. Tests often carry one component through several calls, so
 * later expectations depend on the state and priorities left by earlier ones.
 */
#include "npc_ai_component.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_host.h"
#include "npc_ai_system.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace npc_ai_component_test {
using namespace tovik;

// Bundles an inventory whose active slot 2 holds the weapon with the given clip. The ops member is
// declared last because it is initialised from the other four, and members are built in
// declaration order.
struct Armoury {
    WeaponDatabase database;
    WeaponInventory inventory;
    WeaponInventoryHost host;
    std::vector<WeaponInventoryEvent> events;
    WeaponInventoryOps ops{inventory, database, host, events};
    explicit Armoury(std::int32_t clip) {
        database = WeaponDatabase::parse(test::wdb_file({test::weapon(0), test::weapon(2, clip)}));
        inventory.slots[2].weapon_id = 1;
        inventory.active_slot = 2;
    }
};

TEST(NpcAiComponent, RerollsTheBurstToTheHeldClip) {
    struct Case {
        std::int32_t clip;
        std::uint32_t seed;
        bool coin;
        std::int32_t burst;
    };
    // The first two cases differ only in the coin and both give 2, so the coin does not change the
    // result for clip 5 with seed 7. A clip of 1 still yields a burst of one shot.
    for (const Case& c : {Case{5, 7, false, 2}, Case{5, 7, true, 2}, Case{1, 0, false, 1},
                          Case{30, 7, true, 11}, Case{30, 2, false, 5}, Case{4, 2, false, 2}}) {
        Armoury armoury(c.clip);
        NpcAiComponent component;
        // Starts away from zero so that the check below proves the reroll resets it.
        component.burst_fired = 9;
        reroll_burst(component, armoury.ops, c.seed, [&] { return c.coin; });
        EXPECT_EQ(component.burst_count, c.burst) << c.clip << " " << c.seed;
        EXPECT_EQ(component.burst_fired, 0);
    }
    Armoury unarmed(5);
    // With no active slot the empty coin function is harmless: the burst just drops from 4 to 0.
    // The armed case below passes the same empty function and gets an error.
    unarmed.inventory.active_slot = kNoSlot;
    NpcAiComponent component;
    component.burst_count = 4;
    reroll_burst(component, unarmed.ops, 7, {});
    EXPECT_EQ(component.burst_count, 0);
    Armoury armed(5);
    EXPECT_EQ(test::error_of([&] { reroll_burst(component, armed.ops, 7, {}); }),
              "NPC AI: the burst reroll (0014bae0 / 0014bbd0) for an armed NPC needs the game RNG");
}

// Records what the component sends. The send callback captures this object's address, so the
// recorder must outlive the host and stay in place.
struct Sent {
    std::vector<NpcAiSend> records;
    NpcAiHost host() {
        NpcAiHost h;
        h.send = [this](const NpcAiSend& r) { records.push_back(r); };
        h.posture_flags = [] { return 0x08u; };
        return h;
    }
    std::vector<std::int32_t> actions() const {
        std::vector<std::int32_t> out;
        for (const NpcAiSend& r : records) {
            // Only kind 2 records count as actions; other kinds stay in records but are left out
            // of this list.
            if (r.kind == 2) out.push_back(r.action);
        }
        return out;
    }
};

TEST(NpcAiComponent, PostureRequestsSendTheirActionsAndKeepTheirBits) {
    struct Case {
        std::uint32_t bits_before;
        std::int32_t crouch_priority;
        std::int32_t request;
        std::int32_t priority;
        std::vector<std::int32_t> actions;
        std::uint32_t bits_after;
    };
    // Requests 1, 2, 4 and 8 set their own bit, and 9, 10 and 11 clear 0x1, 0x4 and 0x8. Asking
    // for 8 when its bit is set, or 11 when it is clear, sends no action. Crouch requests also
    // need a priority at least equal to the stored one: 5 against 5 passes, 4 against 5 is
    // dropped.
    for (const Case& c :
         {Case{0, 5, 1, 5, {1}, 0x1}, Case{0, 5, 1, 4, {}, 0}, Case{0, -1, 2, 0, {8}, 0x2},
          Case{0, -1, 4, 0, {9}, 0x4}, Case{0, -1, 8, 0, {64}, 0x8}, Case{0x8, -1, 8, 0, {}, 0x8},
          Case{0x1, 10, 9, 10, {2}, 0}, Case{0x1, 10, 9, 9, {}, 0x1}, Case{0x4, -1, 10, 0, {10}, 0},
          Case{0x8, -1, 11, 0, {65}, 0}, Case{0, -1, 11, 0, {}, 0}, Case{0, -1, 5, 0, {}, 0}}) {
        NpcAiComponent component;
        component.posture_bits = c.bits_before;
        component.crouch_priority = c.crouch_priority;
        Sent sent;
        NpcAiHost host = sent.host();
        npc_posture_request(component, c.request, c.priority, 2.5f, host);
        EXPECT_EQ(sent.actions(), c.actions) << c.request;
        EXPECT_EQ(component.posture_bits, c.bits_after) << c.request;
    }
}

TEST(NpcAiComponent, RequestsObeyTheirPriorities) {
    NpcAiComponent c;
    EXPECT_TRUE(request_mode(c, 4, 50));
    EXPECT_FALSE(request_mode(c, 5, 49));
    EXPECT_TRUE(request_mode(c, 6, 50));  // an equal priority replaces
    EXPECT_EQ(c.pending_mode, 6);
    set_weapon_ready(c, 1, 3);
    // Priority 2 is below the stored 3, so the earlier value of 1 survives.
    set_weapon_ready(c, 0, 2);
    EXPECT_EQ(c.weapon_ready, 1);
    EXPECT_TRUE(set_flag_by_kind(c, 12, 2.0f, 0));
    EXPECT_EQ(c.fire_permission, 2);
    EXPECT_FALSE(set_flag_by_kind(c, 14, 1.0f, 0));
    // The upper limit is kept squared: 10 becomes 100.
    set_range(c, 19, 0.0f, 10.0f);
    EXPECT_EQ(c.range_high, 100.0f);
    set_range(c, 20, 4.0f, 10.0f);
    EXPECT_EQ(c.range_low, -1.0f);
    EXPECT_EQ(c.range_high, 9.0f);
    // A zero input still yields 0x34, and 0xFF adds only 0x0B to it, giving 0x3F.
    EXPECT_EQ(initial_ai_flags(0), 0x34);
    EXPECT_EQ(initial_ai_flags(0xFF), 0x3F);

    // A move request starts moving, stands a crouched NPC up and resets the stuck watch.
    Sent sent;
    NpcAiHost host = sent.host();
    c.stuck_best = 3.0f;
    npc_move_request(c, 1, 10, host);
    EXPECT_EQ(c.move_state, 1);
    EXPECT_EQ(sent.actions(), (std::vector<std::int32_t>{2}));
    EXPECT_EQ(c.stuck_best, 999999.0f);
    npc_move_request(c, 0, 9, host);  // below the stored priority
    EXPECT_EQ(c.move_state, 1);
    // Priority 10 equals the stored one, which is enough to stop the NPC, and the stop is itself
    // sent as a message.
    npc_move_request(c, 0, 10, host);
    EXPECT_EQ(c.move_state, 0);
    EXPECT_EQ(sent.records.back().message, (NpcAiMessage{0, 5, -1}));
    EXPECT_EQ(c.weapon_ready, 1);

    struct Speed {
        std::int32_t value;
        float speed;
    };
    for (const Speed s : {Speed{0, 0.0f}, Speed{1, 0.1f}, Speed{2, 0.5f}, Speed{3, 0.9f}}) {
        EXPECT_EQ(npc_travel_speed(s.value), s.speed);
    }
    // The table has entries 0 to 3, so 4 is the first value that must raise an error.
    EXPECT_EQ(test::error_of([] { npc_travel_speed(4); }),
              "NPC AI: travel speed enum outside the table 00489dd0");
}

TEST(NpcAiComponent, TheRadiusWatchActsOneFrameInEightAndReleasesPastTheMargin) {
    NpcAiSystem system;
    system.search_radius = 10.0f;  // r squared 100
    NpcAiComponent c;
    bool eligible = false;
    NpcAiHost host;
    host.eligible = [&] { return eligible; };
    std::optional<float> distance = 50.0f;
    std::vector<std::string> done;
    NpcRadiusHost radius;
    radius.closest_player_distance_sq = [&] { return distance; };
    radius.activate = [&] { done.push_back("activate"); };
    radius.deactivate = [&] { done.push_back("deactivate"); };
    radius.seed = 3;
    EXPECT_EQ(npc_radius_watch(c, system, host, radius), -1);  // no radius set
    // Zero still counts as a set radius; the distance limit then comes from the system's search
    // radius.
    set_activation_radius(c, 0.0f);
    for (std::int32_t frame = 0; frame < 16; ++frame) {
        // With seed 3 the watch acts when index plus seed is a multiple of 8, so at 5 and 13.
        // Frame 13 adds no second activation, even though the NPC is still not eligible.
        system.think_group_index = frame;
        npc_radius_watch(c, system, host, radius);
    }
    EXPECT_EQ(done, (std::vector<std::string>{"activate"}));  // frame 5 only; then triggered
    eligible = true;
    // Index 13 is one of this seed's turns and stays in place for the remaining calls; on another
    // index they would return without testing the distance.
    system.think_group_index = 13;
    distance = 725.0f;  // exactly r2 + 625: kept
    npc_radius_watch(c, system, host, radius);
    EXPECT_EQ(done.size(), 1u);
    distance = 725.5f;  // beyond it ((r + 25)^2 would be 1225)
    npc_radius_watch(c, system, host, radius);
    EXPECT_EQ(done.back(), "deactivate");
    // Clears the mark left by the release so the watch looks at the distance again, which is now
    // unset and must raise an error rather than pass for a far player.
    c.radius_released = 0;
    distance.reset();
    EXPECT_EQ(test::error_of([&] { npc_radius_watch(c, system, host, radius); }),
              "NPC AI: 0015a440 without a player reads an unset distance");
}

}  // namespace npc_ai_component_test

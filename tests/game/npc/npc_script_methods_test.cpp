/*
 * Calls the script and network methods of an NpcAiController one at a time and compares the
 * fields, lists, logs and error texts they leave behind. Most tests build a Level, which joins one
 * controller to recording actors, a two-node graph, an AI system, a small weapon database and an
 * inventory. The combat link's callbacks append to one shared call log, so both the order of the
 * calls and a missing call can be seen. A test usually plants values the method must overwrite or
 * must leave alone, makes the call and then reads the component back. Errors are compared as whole
 * strings, so rewording a message in the controller breaks tests here.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "error_text.h"
#include "npc_ai_controller.h"
#include "npc_ai_system.h"
#include "npc_route_client.h"
#include "npc_test_actors.h"
#include "weapon_fixture.h"
#include "weapon_inventory.h"

namespace npc_script_methods_test {
using namespace tovik;

// Node i stands at x = i with region 33 + i and id word 0x500 + i, so node 1 has region 34 and id
// 0x501. The node, look and teleport tests spell these numbers out and change with them. Index 2
// is the first one past the end.
NpcNodeGraph two_nodes() {
    NpcNodeGraph graph;
    for (std::int32_t i = 0; i < 2; ++i) {
        NpcPathNode n;
        n.position = {static_cast<float>(i), 0, 0};
        n.region = 33 + i;
        n.id_word = 0x500 + static_cast<std::uint32_t>(i);
        graph.nodes.push_back(n);
    }
    return graph;
}

// A combat link that writes down what the controller asks of it.
struct Level {
    test::RecordingActors actors;
    NpcAiSystem system;
    NpcNodeGraph nodes = two_nodes();
    std::uint64_t rng = 7;
    // A weapon id in these tests is a position in this list, not the first argument of
    // test::weapon. Id 0 has a clip of 10 and id 1 a clip of 4, and the burst expectations rest on
    // those sizes.
    WeaponDatabase database = WeaponDatabase::parse(
        test::wdb_file({test::weapon(0, 10, 2), test::weapon(2, 4, 3), test::weapon(3, 30, 2)}));
    WeaponInventory inventory;
    // Shared by the random, changed and event callbacks, so their relative order is kept.
    std::vector<std::string> calls;
    // The value that link.random returns. Its parity matters to the burst: an odd draw makes it
    // one longer.
    std::uint32_t draw = 1;
    std::unique_ptr<SoloActorSimulation> body = actors.make("A");
    // Takes the system, nodes and rng declared above it. Members are built in declaration order,
    // so it has to stay below them.
    NpcAiController npc{system, nodes, -1, 5, rng};
    // The callbacks capture this and the link stores addresses of members, so a Level has to stay
    // where it was built.
    Level() {
        system.actors = &actors;
        NpcCombatLink link;
        link.inventory = [this] { return &inventory; };
        link.weapon_database = &database;
        link.random = [this] {
            calls.push_back("random");
            return draw;
        };
        link.may_hold_class = [](std::uint8_t) { return true; };
        link.inventory_changed = [this] { calls.push_back("changed"); };
        link.inventory_event = [this](const WeaponInventoryEvent& e) {
            calls.push_back("event " + std::to_string(e.kind()));
        };
        // script_aim_percent has to return the first of the two values. They differ so that a
        // mix-up of the elements would show.
        link.aim_block = [] { return std::array<float, 2>{0.625f, 0.5f}; };
        npc.set_combat_link(link);
        // Drops whatever was logged while the link was being installed, so a test's log starts
        // empty.
        calls.clear();
    }
    // Writes the slot directly, past the controller: nothing is logged, no burst is rolled and the
    // slot does not become the active one.
    void hold(std::uint32_t slot, std::int32_t weapon) {
        inventory.slots[slot].weapon_id = weapon;
        inventory.slots[slot].loaded = 5;
    }
};

TEST(NpcScriptMethods, DrawWeaponEquipsTheFirstOccupiedSlotAndRerollsTheBurst) {
    struct Case {
        std::vector<std::int32_t> given;
        std::int32_t weapon;
        std::uint32_t draw;
        std::int32_t held;
        std::int32_t burst;
    };
    // The third row shows the clip limit: 5 + 3 + 1 = 9 does not fit a clip of 4, so the burst
    // becomes 4 / 2 = 2. In the fourth row the weapon asked for wins over the first occupied slot,
    // which holds weapon 0.
    const Case cases[] = {
        {{0}, -1, 2, 0, 8},    // seed 5: 5 + 3, clip 10 holds it
        {{0}, -1, 1, 0, 9},    // an odd draw adds one
        {{1}, -1, 1, 1, 2},    // clip 4 below 9: half the clip
        {{0, 2}, 2, 2, 2, 8},  // the named weapon
        {{}, -1, 1, -1, 0},    // nothing to hold
    };
    for (const Case& c : cases) {
        Level level;
        level.draw = c.draw;
        for (std::int32_t w : c.given) level.npc.script_add_weapon(w);
        // Adding weapons logs calls of its own. Clearing here makes the last entry below belong to
        // the draw.
        level.calls.clear();
        // A leftover count, so that the zero expected below has to come from the draw, even in the
        // row with nothing to hold.
        level.npc.component.burst_fired = 3;
        level.npc.script_draw_weapon(c.weapon);
        EXPECT_EQ(level.npc.script_active_weapon(), c.held) << c.weapon;
        EXPECT_EQ(level.npc.component.burst_count, c.burst) << c.weapon;
        EXPECT_EQ(level.npc.component.burst_fired, 0);
        // The inventory is reported changed even when no weapon was found to draw.
        EXPECT_EQ(level.calls.back(), "changed");
    }
}

// An armed NPC's activation rerolls its burst over the actor's inventory
// through the combat link (seed 5: 5 + 3, and one more for an odd draw), and
// tells the link the inventory was looked at; a full-auto weapon reacts at
// once. Without the link's inventory the armed activation stops.
TEST(NpcScriptMethods, ArmedActivationRerollsTheBurstOverTheActorsInventory) {
    struct Case {
        std::uint32_t draw;
        std::int32_t burst;
    };
    for (const Case& c : {Case{2, 8}, Case{1, 9}}) {
        Level level;
        level.npc.script_add_weapon(0);
        level.npc.script_draw_weapon(0);
        // The armed path is chosen by the actor's held_class, not by the inventory: the bare level
        // below has only this field set and still fails for want of an inventory.
        level.actors.of(*level.body).held_class = 2;
        level.draw = c.draw;
        // script_draw_weapon has already rolled a burst and logged calls. Both traces are wiped so
        // that the 8 or 9 can only come from activated.
        level.calls.clear();
        level.npc.component.burst_count = 0;
        level.npc.activated(*level.body);
        EXPECT_EQ(level.npc.component.inactive, 0);
        EXPECT_EQ(level.npc.component.burst_count, c.burst);
        ASSERT_FALSE(level.calls.empty());
        // The roll comes first and the change report last, so whoever is told of the change finds
        // the new burst in place.
        EXPECT_EQ(level.calls.front(), "random");
        EXPECT_EQ(level.calls.back(), "changed");
    }
    // An empty link has neither an inventory getter nor a random source, and activated throws
    // instead of carrying on without a burst.
    Level bare;
    NpcCombatLink none;
    bare.npc.set_combat_link(none);
    bare.actors.of(*bare.body).held_class = 2;
    EXPECT_EQ(test::error_of([&] { bare.npc.activated(*bare.body); }),
              "NPC AI: Activate of an armed NPC needs its inventory and the game RNG");
}

// Starting on weapon 1 in slot 2, the first call steps to the empty hand and on to slot 0, which
// is weapon 0. The second steps straight to slot 2. Calls three and four repeat this, giving 0, 1,
// 0, 1, and the active slot is not kNoSlot after any of them.
TEST(NpcScriptMethods, ChangeWeaponCyclesAgainPastTheEmptyHand) {
    Level level;
    level.npc.script_add_weapon(0);  // slot 0
    level.npc.script_add_weapon(1);  // slot 2
    level.npc.script_draw_weapon(1);
    // Cycling after the last weapon would leave the hand empty: a second
    // cycle comes round to the first weapon, twice in a row.
    std::vector<std::int32_t> held;
    for (int i = 0; i < 4; ++i) {
        level.npc.script_change_weapon();
        held.push_back(level.npc.script_active_weapon());
        EXPECT_NE(level.inventory.active_slot, kNoSlot);
    }
    EXPECT_EQ(held, (std::vector<std::int32_t>{0, 1, 0, 1}));
}

// Each operation checks its link before it works and puts its own name in the text. Two failures
// are told apart: a link that lacks the callbacks, and a getter that is there but returns null for
// this actor.
TEST(NpcScriptMethods, InventoryOperationsNameThemselvesInTheirErrors) {
    struct Case {
        const char* name;
        std::function<void(NpcAiController&)> run;
        std::string message;
    };
    const Case cases[] = {
        {"add", [](NpcAiController& c) { c.script_add_weapon(1); },
         "NPC AI: AddWeapon 0014b890 needs the combat link's inventory and weapon database"},
        {"draw", [](NpcAiController& c) { c.script_draw_weapon(-1); },
         "NPC AI: DrawWeapon 0014bae0 needs the combat link's inventory and weapon database"},
        {"store", [](NpcAiController& c) { c.script_store_weapon(); },
         "NPC AI: StoreWeapon 0014bbd0 needs the combat link's inventory and weapon database"},
        {"remove", [](NpcAiController& c) { c.script_remove_weapon(1); },
         "NPC AI: RemoveWeapon 0014b790 needs the combat link's inventory and weapon database"},
        {"hold", [](NpcAiController& c) { c.net_hold_item(1); },
         "NPC AI: 001b2d20's 001439b0 needs the combat link's inventory and weapon database"},
        {"active", [](NpcAiController& c) { c.script_active_weapon(); },
         "NPC AI: GetActiveWeapon 001855c0 for an actor without a combat inventory (+3524)"},
        {"aim", [](NpcAiController& c) { c.script_aim_percent(); },
         "NPC AI: GetAimPercent 00149150 needs the aim block +20 (NpcCombatLink::aim_block)"},
    };
    for (const Case& c : cases) {
        Level level;
        // A default link replaces the full one from the Level constructor, so the inventory,
        // database and aim callbacks are all gone.
        level.npc.set_combat_link({});
        EXPECT_EQ(test::error_of([&] { c.run(level.npc); }), c.message) << c.name;
    }
    Level level;
    EXPECT_FLOAT_EQ(level.npc.script_aim_percent(), 0.625f);
    // Copying the installed link keeps its other callbacks, so the null inventory is the only
    // thing that can fail.
    NpcCombatLink link = level.npc.combat_link;
    link.inventory = [] { return static_cast<WeaponInventory*>(nullptr); };
    level.npc.set_combat_link(link);
    EXPECT_EQ(test::error_of([&] { level.npc.script_change_weapon(); }),
              "NPC AI: ChangeWeapon 0014b9e0 for an actor without a combat inventory (+3524)");
}

TEST(NpcScriptMethods, AWeaponEventWithoutTheEventSinkKeepsThePendingEvents) {
    Level level;
    // Weapon 2 gets an attached model, so adding it announces the model (kind 3).
    // The model handle is a run-time field the level's model load fills.
    const std::uint32_t handle = 0x4400;
    // Offset 316 is the +13c named in the error text. A non-zero handle there makes the add raise
    // a model event.
    std::memcpy(level.database.record(2).bytes.data() + 316, &handle, 4);
    NpcCombatLink link = level.npc.combat_link;
    link.inventory_event = nullptr;
    level.npc.set_combat_link(link);
    // One event is pending beforehand, so a size of 1 after the error shows that the failed add
    // neither appended its event nor cleared the list.
    level.npc.frame_record.inventory_events.push_back({});
    EXPECT_EQ(test::error_of([&] { level.npc.script_add_weapon(2); }),
              "NPC AI: AddWeapon 0014b890: attached weapon models (record +13c, 0038c7d0) are not "
              "hosted");
    // The error is raised after the inventory was written and is not rolled back: the weapon stays
    // in slot 0 while the pending list still holds just the planted event.
    EXPECT_EQ(level.npc.frame_record.inventory_events.size(), 1u);
    EXPECT_EQ(level.inventory.slots[0].weapon_id, 2);  // the inventory did change
    // With the sink the events reach the pending list in order.
    Level sunk;
    // Assigning into the member keeps its address, so the link's weapon_database pointer stays
    // valid and sees the record with the handle.
    sunk.database = level.database;
    sunk.npc.script_add_weapon(2);
    ASSERT_EQ(sunk.npc.frame_record.inventory_events.size(), 1u);
    EXPECT_EQ(sunk.npc.frame_record.inventory_events[0].kind(), 3u);
    // The event is handed out before the general change report, and the add makes no random draw.
    EXPECT_EQ(sunk.calls, (std::vector<std::string>{"event 3", "changed"}));
}

// Every operation that takes a node index rejects a bad one before it writes to the component, so
// a script error leaves the pending request and the region mask as they were.
TEST(NpcScriptMethods, NodeOperationsCheckTheRangeBeforeAnyChange) {
    Level level;
    EXPECT_TRUE(level.npc.script_move_to_node(1));
    EXPECT_EQ(level.npc.component.pending_mode, 7);
    EXPECT_EQ(level.npc.component.pending_mode_priority, 100);
    EXPECT_EQ(level.npc.component.pending_node, 1);
    EXPECT_TRUE(level.npc.script_move_to_node(0));  // an equal priority replaces
    EXPECT_EQ(level.npc.component.pending_node, 0);
    // Snapshot taken after two valid moves. The failing calls share one level, so a change made by
    // any of them would show here and in the rows after it.
    const NpcAiComponent before = level.npc.component;
    struct Case {
        const char* name;
        std::function<void(NpcAiController&)> run;
    };
    const Case cases[] = {
        {"move", [](NpcAiController& c) { c.script_move_to_node(2); }},
        {"negative", [](NpcAiController& c) { c.script_move_to_node(-1); }},
        {"add group", [](NpcAiController& c) { c.script_add_group_to_path_region(2); }},
        {"remove group", [](NpcAiController& c) { c.script_remove_group_from_path_region(2); }},
        {"restrict", [](NpcAiController& c) { c.script_restrict_movement_to_node_group(2); }},
        {"id word", [](NpcAiController& c) { c.node_group(2); }},
        {"key", [](NpcAiController& c) { c.node_key(2); }},
    };
    for (const Case& c : cases) {
        const std::string message = test::error_of([&] { c.run(level.npc); });
        EXPECT_TRUE(message == "NPC path: node index 2 out of range" ||
                    message == "NPC path: node index -1 out of range")
            << c.name << ": " << message;
        EXPECT_EQ(level.npc.component.pending_node, before.pending_node) << c.name;
        EXPECT_EQ(level.npc.component.pending_mode_priority, before.pending_mode_priority);
        EXPECT_EQ(level.npc.component.allowed_regions, before.allowed_regions) << c.name;
    }
    // A move to a node past the last one leaves another mode's request as it
    // was: the range check comes before the mode-7 request would replace it.
    for (const std::int32_t node : {2, -1}) {
        Level other;
        // Mode 3 is requested at priority 100, the same as a scripted move. An equal priority
        // replaces, so only the early range check keeps this request alive.
        ASSERT_TRUE(request_mode(other.npc.component, 3, 100));
        // A marker value: a mode request that got through before the check could disturb it.
        other.npc.component.mode_object = 0x77;
        const NpcAiComponent asked = other.npc.component;
        EXPECT_EQ(test::error_of([&] { other.npc.script_move_to_node(node); }),
                  "NPC path: node index " + std::to_string(node) + " out of range");
        EXPECT_EQ(other.npc.component.pending_mode, 3) << node;
        EXPECT_EQ(other.npc.component.mode_change_pending, asked.mode_change_pending) << node;
        EXPECT_EQ(other.npc.component.pending_mode_priority, 100) << node;
        EXPECT_EQ(other.npc.component.pending_node, asked.pending_node) << node;
        EXPECT_EQ(other.npc.component.mode_object, 0x77) << node;
    }
    EXPECT_EQ(level.npc.node_group(1), 0x501);
    // A node's key is 0xE0000000 plus its index, which keeps it apart from the id word 0x501. The
    // look tests pass both for the same node.
    EXPECT_EQ(level.npc.node_key(1), 0xE0000001u);
    level.npc.script_restrict_movement_to_node_group(1);  // region 34: word 1, bit 2
    // The whole mask is compared, because a restriction has to leave no other region allowed,
    // unlike the add and remove below.
    EXPECT_EQ(level.npc.component.allowed_regions,
              (std::array<std::uint32_t, 9>{0, 4, 0, 0, 0, 0, 0, 0, 0}));
    // Adding keeps what is there: node 0 has region 33, bit 1 of word 1, so 4 | 2 = 6.
    level.npc.script_add_group_to_path_region(0);
    EXPECT_EQ(level.npc.component.allowed_regions[1], 6u);
    // Removing clears only the bit of node 1's region: 6 without 4 leaves 2.
    level.npc.script_remove_group_from_path_region(1);
    EXPECT_EQ(level.npc.component.allowed_regions[1], 2u);
}

TEST(NpcScriptMethods, MotionAndLookRequestsReachTheAiRecord) {
    Level level;
    NpcAiController& c = level.npc;
    SoloActorSimulation& actor = *level.body;
    // Selector 18 reads its argument as the bits of a float. The priority passed here is 0, yet
    // 100 is stored, so this request ignores the last argument.
    EXPECT_TRUE(c.motion_method(actor, 18, std::bit_cast<std::uint32_t>(2.5f), 0));
    EXPECT_EQ(c.component.travel_speed, 2.5f);
    EXPECT_EQ(c.component.travel_speed_priority, 100);
    // StopMovement as the network carries it: whole seconds, then priority.
    c.component.look_resume = 1;
    // Here 3 is a plain integer that becomes 3.0f. Read as float bits, as selector 18 does, it
    // would be a number close to zero. Selector 21 also takes its priority from the last argument.
    EXPECT_TRUE(c.motion_method(actor, 21, 3, 100));
    EXPECT_EQ(c.component.pause_timer, 3.0f);
    EXPECT_EQ(c.component.move_priority, 100);
    EXPECT_EQ(c.component.look_resume, 0);
    // Selector 16 carries its priority in the first argument and leaves the second unused: 60 is
    // stored, not 0.
    EXPECT_TRUE(c.motion_method(actor, 16, 60, 0));
    EXPECT_EQ(c.component.look_priority, 60);
    // False means the selector is not one that motion_method handles. Nothing is thrown, so a
    // caller can try another route.
    EXPECT_FALSE(c.motion_method(actor, 19, 0, 0));
    EXPECT_FALSE(c.motion_method(actor, 23, 0, 0));
    // SetFiringThreshold as the network carries it: the float's bits.
    EXPECT_TRUE(c.motion_method(actor, 26, std::bit_cast<std::uint32_t>(0.25f), 0));
    EXPECT_EQ(c.component.firing_threshold, 0.25f);

    // A look at node 1 for two seconds at the script's priority.
    EXPECT_TRUE(c.look_request(14, 0xE0000001u, 0x501, std::bit_cast<std::uint32_t>(2.0f), 100));
    // A reference into the component, so these checks read the entry itself and not a copy.
    const NpcLookEntry& entry = c.component.looks[0];
    EXPECT_EQ(entry.object, 0xE0000001u);
    EXPECT_EQ(entry.object_id, 0x501);
    EXPECT_EQ(entry.timer, 2.0f);
    EXPECT_EQ(entry.priority, 100);
    EXPECT_EQ(entry.active, 1);
    // A lower priority than entry 0's is ignored.
    EXPECT_TRUE(c.look_request(14, 0xE0000000u, 0x500, std::bit_cast<std::uint32_t>(1.0f), 50));
    EXPECT_EQ(c.component.looks[0].object_id, 0x501);
    EXPECT_FALSE(c.look_request(13, 0, 0, 0, 100));

    EXPECT_EQ(c.not_gasable, 0);
    c.set_not_gasable(true);
    EXPECT_EQ(c.not_gasable, 1);
    c.set_not_gasable(false);
    EXPECT_EQ(c.not_gasable, 0);
}

// RequestAction is a posture request at the script's priority: the action
// goes to the actor only when the request is taken.
TEST(NpcScriptMethods, RequestActionIsAPostureRequestAtTheScriptsPriority) {
    // The request number is not the action number: request 1 gives action 1, 9 gives action 2 and
    // 4 gives action 9. A request is refused only when the held crouch priority is higher than its
    // own, so 100 against 101 fails and 100 against 100 passes.
    struct Case {
        std::uint32_t request;
        std::uint32_t priority;
        std::int32_t crouch_priority_before;
        std::uint32_t bits_after;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {1, 100, -1, 0x1, {"A: action 1 later"}},   // crouch
        {1, 100, 101, 0x0, {}},                     // below a held crouch
        {9, 100, 100, 0x0, {"A: action 2 later"}},  // stand, equal priority
        {4, 100, -1, 0x4, {"A: action 9 later"}},
        {3, 100, -1, 0x0, {}},  // no such request
    };
    for (const Case& k : cases) {
        Level level;
        level.npc.component.crouch_priority = k.crouch_priority_before;
        // Building the level may log actor calls, and the whole log is compared below.
        level.actors.log.clear();
        // True even for the refused request and the unknown one. Only the log tells a refusal from
        // a stand, since both leave posture_bits at 0.
        EXPECT_TRUE(level.npc.motion_method(*level.body, 20, k.request, k.priority));
        EXPECT_EQ(level.npc.component.posture_bits, k.bits_after) << k.request;
        EXPECT_EQ(level.actors.log, k.log) << k.request;
    }
}

// ResumeAILookAt clears the looks held for the identity it names; the
// facial request holds the third entry unless a stronger look is current.
TEST(NpcScriptMethods, FacialRequestsAndTheirResumption) {
    Level level;
    NpcAiController& c = level.npc;
    SoloActorSimulation& actor = *level.body;
    // Selector 15 writes entry 2, where selector 14 writes entry 0, so the two kinds of look are
    // stored side by side.
    EXPECT_TRUE(c.look_request(15, 0xE0000001u, 0x501, std::bit_cast<std::uint32_t>(2.0f), 100));
    const NpcLookEntry& facial = c.component.looks[2];
    EXPECT_EQ(facial.object, 0xE0000001u);
    EXPECT_EQ(facial.object_id, 0x501);
    EXPECT_EQ(facial.timer, 2.0f);
    EXPECT_EQ(facial.priority, 100);
    EXPECT_EQ(facial.active, 1);
    EXPECT_EQ(c.component.look_entry, 2);
    // A weaker facial request leaves it.
    EXPECT_TRUE(c.look_request(15, 0xE0000000u, 0x500, std::bit_cast<std::uint32_t>(1.0f), 50));
    EXPECT_EQ(c.component.looks[2].object_id, 0x501);

    // Another identity's resumption leaves the look; its own clears it.
    EXPECT_TRUE(c.motion_method(actor, 17, 0x500, 0));
    EXPECT_EQ(c.component.looks[2].active, 1);
    EXPECT_TRUE(c.motion_method(actor, 17, 0x501, 0));
    EXPECT_EQ(c.component.looks[2].active, 0);
    // The priority goes to 0 along with the active mark, so the ended look leaves no rank behind.
    EXPECT_EQ(c.component.looks[2].priority, 0);

    // A stand-in drives no NPC AI: nothing is taken.
    c.set_player_standin(true);
    EXPECT_FALSE(c.look_request(15, 0xE0000001u, 0x501, 0, 100));
    EXPECT_FALSE(c.motion_method(actor, 20, 1, 100));
    EXPECT_EQ(c.component.looks[2].active, 0);
}

// The remote byte decides who applies a change: a local NPC applies it and returns no message,
// while a remote one returns a message for its owner. With force set, a remote NPC does both.
TEST(NpcScriptMethods, OwnerMethodsApplyLocallyOrBecomeOwnerMessages) {
    // The argument is a 32-bit integer for every selector, so a float travels as its bits.
    const std::int32_t bits = std::bit_cast<std::int32_t>(0.6f);
    struct Case {
        std::uint8_t remote;
        std::uint8_t force;
        bool message;
        // The value expected afterwards; a negative one marks a row where the old value has to
        // stay.
        float aggressiveness;
    };
    for (const Case& c :
         {Case{0, 0, false, 0.6f}, Case{1, 0, true, -1.0f}, Case{1, 1, true, 0.6f}}) {
        Level level;
        level.npc.remote = c.remote;
        const float before = level.npc.component.aggressiveness;
        const auto answer = level.npc.owner_method(8, bits, c.force, 99);
        EXPECT_EQ(answer.has_value(), c.message);
        if (c.message) {
            // The 99 passed as the last argument is missing from the message, because selector 8
            // uses only its first value.
            EXPECT_EQ(*answer, (NpcAiController::OwnerMessage{8, 8, bits, 0, 0}));
        }
        const float expected = c.aggressiveness < 0.0f ? before : c.aggressiveness;
        EXPECT_EQ(level.npc.component.aggressiveness, expected);
        // The controller's own copy has to follow the component in every case and stay put
        // together with it.
        EXPECT_EQ(level.npc.aggressiveness_copy, expected);
    }
    struct Normalised {
        std::uint8_t selector;
        std::int32_t a;
        std::int32_t b;
        NpcAiController::OwnerMessage message;
    };
    // Arguments are cut down before they are sent. Selector 9 keeps the low byte unsigned (0x1ff
    // gives 0xff) and selector 10 keeps it signed (0x1fe gives 0xfe, which is -2). Selectors 11
    // and 13 drop both values. Selector 12 keeps the low byte of the first and all of the second
    // (0x102 and 7 give 2 and 7).
    for (const Normalised& n :
         {Normalised{9, 0x1ff, 7, {9, 8, 0xff, 0, 0}}, Normalised{10, 0x1fe, 7, {10, 8, -2, 0, 0}},
          Normalised{11, 5, 7, {11, 8, 0, 0, 0}}, Normalised{12, 0x102, 7, {12, 8, 2, 7, 0}},
          Normalised{13, 5, 7, {13, 8, 0, 0, 0}}}) {
        Level level;
        level.npc.remote = 1;
        EXPECT_EQ(level.npc.owner_method(n.selector, n.a, 0, n.b), n.message);
    }
    Level level;
    // Applied locally, the argument is narrowed the same way as in a message: 0x1fe is stored as
    // -2.
    level.npc.owner_method(10, 0x1fe, 0, 0);
    EXPECT_EQ(level.npc.component.request_value, -2);
    // For selector 12 the first value is the permission and the last its priority.
    level.npc.owner_method(12, 0, 0, 50);
    EXPECT_EQ(level.npc.component.fire_permission, 0);
    EXPECT_EQ(level.npc.component.fire_permission_priority, 50);
    EXPECT_EQ(test::error_of([&] { level.npc.owner_method(14, 0, 0, 0); }),
              "002d63e0: owner method selector outside 0x08..0x0d");
    EXPECT_TRUE(level.npc.apply_owner_method(13, 0, 0));
    EXPECT_EQ(level.npc.component.fire_permission, 1);
    EXPECT_FALSE(level.npc.apply_owner_method(7, 0, 0));
    level.npc.remote = 1;
    EXPECT_FALSE(level.npc.apply_owner_method(13, 0, 0));
    level.npc.remote = 0;
    level.npc.set_player_standin(true);
    EXPECT_FALSE(level.npc.apply_owner_method(13, 0, 0));
    EXPECT_EQ(test::error_of([&] { level.npc.owner_method(8, 0, 0, 0); }),
              "002d63e0: cNetPlayer has no NPC owner method");
}

// A body that may not be picked up is moved to the dead list and gets flag 0x04; allowing it again
// moves the entry back. For a living NPC neither list is touched.
TEST(NpcScriptMethods, PickupableMovesADeadBodyBetweenTheLists) {
    Level level;
    level.npc.script_set_pickupable(*level.body, true);  // living: only the bytes
    EXPECT_EQ(level.actors.of(*level.body).pickupable, 1);
    EXPECT_EQ(level.npc.component.ai_flags & 0x04, 0);
    EXPECT_TRUE(level.system.think_list.empty());
    // With life at 3 the same method also moves the list entry, which is why one is pushed by hand
    // on the next line.
    level.actors.of(*level.body).life = 3;
    level.system.think_list.push_back({&level.npc.component, nullptr, nullptr, 5, nullptr, 1});
    level.npc.script_set_pickupable(*level.body, false);
    EXPECT_EQ(level.npc.component.ai_flags & 0x04, 0x04);
    EXPECT_TRUE(level.system.think_list.empty());
    ASSERT_EQ(level.system.dead_list.size(), 1u);
    level.npc.script_set_pickupable(*level.body, true);
    EXPECT_TRUE(level.system.dead_list.empty());
    ASSERT_EQ(level.system.think_list.size(), 1u);
    // The entry is carried over and not rebuilt: the seed of 5 survives both moves. After its
    // return the dying check is on.
    EXPECT_EQ(level.system.think_list.front().ai_seed, 5u);
    EXPECT_TRUE(level.system.think_list.front().dying_check());
}

TEST(NpcScriptMethods, SmallStateOperations) {
    Level level;
    level.npc.script_set_view_cone_angle(90.0f);
    // The script gives the full cone in degrees, while the perception stores half of it in
    // radians: 90 becomes 45 degrees, or 0.7853982.
    EXPECT_EQ(level.npc.perception.view_half_angle, 0.7853982f);
    level.npc.script_set_view_cone_radius(12.5f);
    EXPECT_EQ(level.npc.perception.sight_range, 12.5f);
    // Switched on first, so that the off call has a flag and a radius to clear.
    level.npc.activate_by_radius(3.0f, nullptr);
    level.npc.script_activate_by_radius_off();
    EXPECT_EQ(level.npc.component.ai_flags & 0x80, 0);
    EXPECT_EQ(level.npc.component.activation_radius_sq, 0.0f);
    level.npc.set_use_extra_links(true);
    EXPECT_EQ(level.npc.route_client->extra_links, 1);
    // A latch that was armed but has not fired is dropped without a message.
    level.npc.climb_latch_armed = 1;
    level.npc.flush_climb_event();
    EXPECT_EQ(level.npc.climb_latch_armed, 0);
    EXPECT_TRUE(level.npc.incoming.empty());
    // Only a fired latch puts a message in the NPC's queue.
    level.npc.climb_latch_fired = 1;
    level.npc.flush_climb_event();
    ASSERT_EQ(level.npc.incoming.size(), 1u);
    EXPECT_EQ(level.npc.incoming.front().message, (NpcAiMessage{3, 6, -1}));
    // Both fields get other values first, so -1 and 999999 have to be written by the reset.
    level.npc.component.path.next_node = 4;
    level.npc.component.stuck_best = 1.0f;
    level.npc.reset_path_distance();
    EXPECT_EQ(level.npc.component.path.next_node, -1);
    EXPECT_EQ(level.npc.component.stuck_best, 999999.0f);
}

TEST(NpcScriptMethods, AwarenessAndTargetOperationsNeedThePerceptionLink) {
    struct Case {
        const char* name;
        std::function<void(NpcAiController&, SoloActorSimulation&)> run;
        std::string message;
    };
    const std::string unlinked =
        "NPC AI: the perception is not hosted (NpcAiController::set_perception_link)";
    // Two rows expect the range error even though no perception is linked, so those methods check
    // the node before the link. The "add node" row uses index 1, which is in range, and so gets as
    // far as the link error.
    const Case cases[] = {
        {"add", [](NpcAiController& c, SoloActorSimulation& a) { c.script_add_awareness(a, 5); },
         unlinked},
        {"add node",
         [](NpcAiController& c, SoloActorSimulation& a) { c.script_add_awareness_node(a, 1); },
         unlinked},
        {"sight",
         [](NpcAiController& c, SoloActorSimulation& a) { c.add_sight_awareness(a, 5, 6, 0); },
         unlinked},
        {"remove",
         [](NpcAiController& c, SoloActorSimulation& a) { c.script_remove_awareness(a, 5); },
         unlinked},
        {"resend",
         [](NpcAiController& c, SoloActorSimulation& a) { c.script_resend_new_awareness(a, 5); },
         unlinked},
        {"cone", [](NpcAiController& c, SoloActorSimulation& a) { c.script_in_view_cone(a, 5); },
         unlinked},
        {"target", [](NpcAiController& c, SoloActorSimulation& a) { c.script_set_target(a, 5); },
         unlinked},
        {"target node range",
         [](NpcAiController& c, SoloActorSimulation& a) { c.script_set_target_node(a, 2); },
         "NPC path: node index 2 out of range"},
        {"resume targeting",
         [](NpcAiController& c, SoloActorSimulation& a) { c.script_resume_ai_targeting(a); },
         unlinked},
        {"resume mode",
         [](NpcAiController& c, SoloActorSimulation& a) { c.script_resume_ai_mode(a); }, unlinked},
        {"grenade node range",
         [](NpcAiController& c, SoloActorSimulation& a) { c.script_set_grenade_target_node(a, 2); },
         "NPC path: node index 2 out of range"},
    };
    for (const Case& c : cases) {
        Level level;
        EXPECT_EQ(test::error_of([&] { c.run(level.npc, *level.body); }), c.message) << c.name;
    }
    NpcPerceptionHost sense;
    Level level;
    // With a perception linked, the next thing refused is the object key 0, for the script call
    // and the sight call alike.
    level.npc.set_perception_link(&sense);
    EXPECT_EQ(test::error_of([&] { level.npc.script_add_awareness(*level.body, 0); }),
              "NPC AI: AddAwareness of a null object (0016c9d0 dereferences it)");
    EXPECT_EQ(test::error_of([&] { level.npc.add_sight_awareness(*level.body, 0, 6, 0); }),
              "NPC AI: AddAwareness of a null object (0016c9d0 dereferences it)");
    // A grenade target of nothing clears the throw target without the link.
    level.npc.set_perception_link(nullptr);
    // Stale values in every field that the clearing has to reset. Afterwards the spread is 4, not
    // 0, and the id is -1.
    level.npc.component.aim_object = 9;
    level.npc.component.aim_object_id = 9;
    level.npc.component.throw_spread = 1.0f;
    level.npc.component.ai_flags |= 0x10;
    level.npc.script_set_grenade_target(*level.body, 0);
    EXPECT_EQ(level.npc.component.aim_object, 0u);
    EXPECT_EQ(level.npc.component.aim_object_id, -1);
    EXPECT_EQ(level.npc.component.throw_spread, 4.0f);
    EXPECT_EQ(level.npc.component.ai_flags & 0x10, 0);
}

// A teleport to a node checks the node first; then the NPC is placed on it,
// the follower takes it as reached and the NPC stands with its mode request
// relaxed.
TEST(NpcScriptMethods, TeleportToNodePlacesTheNpcAndStandsIt) {
    Level level;
    // Values of a moving NPC. The rejected teleport must leave the state at 1, and the accepted
    // one sets both fields to 0.
    level.npc.component.move_state = 1;
    level.npc.component.move_priority = 30;
    EXPECT_EQ(test::error_of([&] { level.npc.script_teleport_to_node(*level.body, 2); }),
              "NPC path: node index 2 out of range");
    EXPECT_TRUE(level.actors.teleports.empty());
    EXPECT_EQ(level.npc.component.move_state, 1);

    NpcPerceptionHost sense;  // no target: the relaxed request is mode 0
    level.npc.set_perception_link(&sense);
    // A request for mode 4 at priority 50 is waiting, so the relaxing is seen to replace the mode
    // as well as to lower the priority.
    level.npc.component.pending_mode_priority = 50;
    level.npc.component.pending_mode = 4;
    level.npc.script_teleport_to_node(*level.body, 1);
    ASSERT_EQ(level.actors.teleports.size(), 1u);
    // The matrix has no rotation and carries its translation in the last four values: node 1
    // stands at (1, 0, 0).
    EXPECT_EQ(level.actors.teleports[0],
              (NpcMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(level.npc.component.path.current_node, 1);
    EXPECT_EQ(level.npc.component.move_state, 0);
    EXPECT_EQ(level.npc.component.move_priority, 0);
    EXPECT_EQ(level.npc.component.pending_mode_priority, 0);
    EXPECT_EQ(level.npc.component.pending_mode, 0);
}

// The disguise byte changes only when the request differs from the
// effective state (enabled and disguised): clearing the disguise of a
// disabled actor keeps its byte.
TEST(NpcScriptMethods, DisguiseKeepsTheByteWhenTheRequestMatchesTheEffectiveState) {
    struct Case {
        bool enabled;
        std::uint8_t current;
        bool requested;
        std::uint8_t stored;
    };
    // The rows cover all eight combinations. A disabled actor with byte 1 counts as not disguised,
    // so a request to clear already matches and the 1 stays. With byte 0, a request to disguise
    // differs and writes 1, although the actor is still disabled.
    const Case cases[] = {
        {true, 1, true, 1},   {true, 1, false, 0}, {true, 0, true, 1},  {true, 0, false, 0},
        {false, 1, false, 1}, {false, 1, true, 1}, {false, 0, true, 1}, {false, 0, false, 0},
    };
    for (const Case& c : cases) {
        Level level;
        level.actors.of(*level.body).enabled = c.enabled;
        level.actors.of(*level.body).disguise = c.current;
        level.npc.set_has_disguise_kept(*level.body, c.requested);
        EXPECT_EQ(level.actors.of(*level.body).disguise, c.stored)
            << c.enabled << int(c.current) << c.requested;
        // The free function has to agree with the controller method on every row.
        EXPECT_EQ(disguise_kept_value(c.enabled ? 1 : 0, c.current, c.requested ? 1 : 0), c.stored);
    }
}

// Awareness of the players adds each non-null player key the sense holds;
// the request for their new awareness only sets the perception's bit 0.
TEST(NpcScriptMethods, AwarenessOfThePlayers) {
    Level level;
    EXPECT_EQ(test::error_of([&] { level.npc.script_add_awareness_of_players(*level.body); }),
              "NPC AI: the perception is not hosted (NpcAiController::set_perception_link)");
    // Works with no perception linked, since it only sets a flag in the controller's own
    // perception state.
    level.npc.script_send_new_awareness_of_players();
    EXPECT_EQ(level.npc.perception.flags & 0x01, 0x01);

    NpcPerceptionHost sense;
    // The zero keys have to be skipped: adding awareness of a null object throws.
    sense.players = {0x100001, 0, 0x100003, 0};
    sense.object = [](std::uint64_t key) -> std::optional<NpcSenseObject> {
        NpcSenseObject v;
        // Gives each player a distinct id from the low byte of its key, here 1 and 3.
        v.id = static_cast<std::int32_t>(key & 0xFF);
        v.enabled = v.present = 1;
        v.is_actor = 1;
        return v;
    };
    level.npc.set_perception_link(&sense);
    level.npc.script_add_awareness_of_players(*level.body);
    std::vector<std::uint64_t> known;
    for (const auto& e : level.npc.perception.entries) known.push_back(e.object);
    // Sorted because the order of the entries is not part of what is checked.
    std::sort(known.begin(), known.end());
    EXPECT_EQ(known, (std::vector<std::uint64_t>{0x100001, 0x100003}));
}

// The co-op partner's route to a point is only for an NPC settled in mode 7
// and needs the route manager's regions.
TEST(NpcScriptMethods, RouteToAPointNeedsModeSevenAndTheRegions) {
    Level level;
    const std::array<float, 4> point{5.0f, 0.0f, 0.0f, 1.0f};
    const std::string unsettled =
        "NPC AI (port-only): a route to a point needs mode 7 entered with no mode request pending";
    // The mode is checked before the regions. First the mode is not 7, then it is 7 with a change
    // still pending, and both give the same error.
    EXPECT_EQ(test::error_of([&] { level.npc.route_to_point(*level.body, point); }), unsettled);
    level.npc.component.mode = 7;
    level.npc.component.mode_change_pending = 1;
    EXPECT_EQ(test::error_of([&] { level.npc.route_to_point(*level.body, point); }), unsettled);
    level.npc.component.mode_change_pending = 0;
    // A planted value: the call that passes the mode check and then fails on the regions must not
    // have touched it.
    level.npc.component.notice_countdown = 3;
    EXPECT_EQ(test::error_of([&] { level.npc.route_to_point(*level.body, point); }),
              "NPC AI (port-only): a route to a point needs the route manager's regions "
              "(0015d790)");
    EXPECT_EQ(level.npc.component.notice_countdown, 3);
}

// ForceHolster puts the held weapon away unless nothing is held or a burst
// blocks the change; the inventory is reported changed either way.
TEST(NpcScriptMethods, ForceHolsterPutsTheHeldWeaponAwayUnlessBlocked) {
    struct Case {
        std::uint8_t held;
        std::int32_t burst_left;
        std::uint8_t active_after;
        std::uint8_t last_after;
        std::vector<std::string> calls;
    };
    // Only a real holster records the slot: the first row sets last_slot to 2, while the other two
    // keep the 0 planted below.
    const Case cases[] = {
        {2, 0, kNoSlot, 2, {"event 5", "changed"}},
        {kNoSlot, 0, kNoSlot, 0, {"changed"}},  // nothing held: the last slot stays
        {2, 1, 2, 0, {"changed"}},              // a burst in progress blocks it
    };
    for (const Case& c : cases) {
        Level level;
        level.hold(2, 2);
        level.inventory.active_slot = c.held;
        level.inventory.last_slot = 0;
        // The block is read from burst_left[0] although the weapon sits in slot 2.
        level.inventory.burst_left[0] = c.burst_left;
        level.npc.script_force_holster();
        EXPECT_EQ(level.inventory.active_slot, c.active_after) << int(c.held) << c.burst_left;
        EXPECT_EQ(level.inventory.last_slot, c.last_after) << int(c.held) << c.burst_left;
        EXPECT_EQ(level.calls, c.calls) << int(c.held) << c.burst_left;
        // Each log ends with one "changed" entry, so its size less one is the number of events: 1
        // for the first row and 0 for the others.
        EXPECT_EQ(level.npc.frame_record.inventory_events.size(), c.calls.size() - 1);
    }
    Level bare;
    bare.npc.set_combat_link({});
    EXPECT_EQ(test::error_of([&] { bare.npc.script_force_holster(); }),
              "NPC AI: ForceHolster 00143cc0 needs the combat link's inventory and weapon "
              "database");
}

// DontDropWeapons marks the inventory so the dead-state drop keeps its
// weapons; without an inventory getter it answers no.
TEST(NpcScriptMethods, DontDropWeaponsSetsTheKeepWeaponsByte) {
    Level level;
    EXPECT_TRUE(level.npc.script_dont_drop_weapons());
    EXPECT_EQ(level.inventory.keep_weapons, 1);
    EXPECT_EQ(level.calls, std::vector<std::string>{"changed"});
    // A missing getter gives a plain false, but a getter that returns null is an error, as in the
    // other inventory operations.
    NpcCombatLink none;
    level.npc.set_combat_link(none);
    EXPECT_FALSE(level.npc.script_dont_drop_weapons());
    NpcCombatLink empty;
    empty.inventory = [] { return static_cast<WeaponInventory*>(nullptr); };
    level.npc.set_combat_link(empty);
    EXPECT_EQ(test::error_of([&] { level.npc.script_dont_drop_weapons(); }),
              "NPC AI: DontDropWeapons 0014a7d0 for an actor without a combat inventory (+3524)");
}

TEST(NpcScriptMethods, ForceWeaponFireWithoutAnItemOnlySetsTheForcedBurst) {
    Level level;
    // A saved weapon left over from before, which the call without an item has to forget by
    // writing -1.
    level.npc.component.saved_weapon = 4;
    level.npc.script_force_weapon_fire(*level.body, 5, -1, 0.0f);
    EXPECT_EQ(level.npc.component.saved_weapon, -1);
    EXPECT_EQ(level.npc.component.forced_fire_pending, 5);
    EXPECT_EQ(test::error_of([&] { level.npc.script_force_weapon_fire(*level.body, 5, 1, 0.5f); }),
              "NPC AI: ForceWeaponFire 0014b470 with an item needs the attack stages (perception "
              "and combat links) for +1a4 / +1ac");
}

// A ResumeMovement while the path is finished (an NPC held at its node)
// waits for the next route: when that route is ready the stop's priority is
// lifted and the NPC turns onto it, where the route's own move request alone
// is refused by the stop. A StopMovement in between cancels the waiting
// resume, and without a stop the route walks as it always did.
TEST(NpcScriptMethods, AResumeOnAFinishedPathWaitsForTheNextRoute) {
    struct Case {
        const char* name;
        bool stop;
        bool resume;
        bool stop_again;
        std::uint8_t waits;  // after the resume
        std::uint8_t move_state;
        std::int32_t move_priority;
    };
    for (const Case& k : {Case{"held, resumed", true, true, false, 1, 2, 0},
                          Case{"held, resumed, held again", true, true, true, 1, 0, 100},
                          Case{"held, not resumed", true, false, false, 0, 0, 100},
                          Case{"never held", false, false, false, 0, 1, 20}}) {
        SCOPED_TRACE(k.name);
        Level level;
        NpcAiController& c = level.npc;
        SoloActorSimulation& actor = *level.body;
        // path_events is given no actor, so the controller has to know its own before the event
        // arrives.
        c.actor = &actor;
        c.component.mode = 7;
        // The resume waits only if the path is already finished, so the test stops here if a fresh
        // path is not.
        ASSERT_TRUE(c.component.path.finished());
        // An hour's pause, so the stop cannot run out by itself during the test.
        if (k.stop) c.script_stop_movement(actor, 100, 3600.0f);
        if (k.resume) {
            c.resume_movement(actor);
            EXPECT_EQ(c.resume_waits_for_route_start, k.waits);
            EXPECT_EQ(c.component.move_priority, 100);  // nothing to resume yet
        }
        if (k.stop_again) c.script_stop_movement(actor, 100, 3600.0f);
        // The route manager writes a route to node 1, out of the actor's
        // reach at the origin, and reports it ready.
        level.nodes.nodes[1].position = {8.0f, 0.0f, 0.0f};
        auto route = std::make_shared<NpcRouteBuffer>();
        route->point = {8.0f, 0.0f, 0.0f, 1.0f};
        route->point_valid = 1;
        route->end_node = 1;
        route->active = 1;
        route->nodes = {1};
        // The route has to be in place before the event, because the event carries only numbers
        // and the controller reads the nodes from the path.
        c.component.path.route = route;
        c.route_client->path_events(NpcPathEvent{2, -1, 0});
        EXPECT_FALSE(c.component.path.finished());
        EXPECT_EQ(c.component.move_state, k.move_state);
        EXPECT_EQ(c.component.move_priority, k.move_priority);
        // No case leaves the mark set: the started route uses it up, or the second stop has
        // already cleared it. A mark left over would lift some later stop.
        EXPECT_EQ(c.resume_waits_for_route_start, 0);
        EXPECT_EQ(c.last_path_event, 2);
    }
}

}  // namespace npc_script_methods_test

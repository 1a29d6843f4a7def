/*
 * Calls script natives that order actors about (actions, holstering, weapons, body swaps) and
 * checks the exact text of what reached the recording world and NPC doubles. Level fills a small
 * population, declares script functions under short keys and opens the host; a test then calls a
 * key with handles and compares the recorded calls, the served() result or the refusal message.
 * Recorded calls pile up for the life of a Level, so a test either builds a new one or asks for
 * calls by name. A hook has to be set before the call it should answer.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_native_level.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "recording_mission_npcs.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_action_natives_test {

using tovik::kTypeFloat;
using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::kTypeText;
using tovik::MissionScriptHost;
using tovik::RuntimeObjectHandle;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionNpcs;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// In decimal this is 33554464, the form in which it appears in recorded calls.
constexpr std::uint32_t kRemote = 0x02000020;

using tovik::test::real;
using tovik::test::word;

Value text(const std::string& s) {
    return Value{s};
}

// Player 1, NPC 2, a crate 3, InteractGOBJ 5 standing at node 7 (1, 2, 3)
// with last reference (1, 2), InteractGOBJ 15 with one reference, fire zone
// 8, backpack 9; online, remote player kRemote.
struct Level : tovik::test::MissionNativeLevel {
    // The hook set in the constructor captures this and hands out the address of this member, so a
    // Level must stay where it was built.
    tovik::NpcAiComponent ai;
    // The type ids are member initialisers so that they are ready before the constructor body
    // passes them to declare().
    std::uint32_t gobj = object_type("GOBJ");
    std::uint32_t npc = object_type("NPC");
    std::uint32_t system = object_type("System");
    std::uint32_t backpack = object_type("Backpack");
    std::uint32_t action = enum_type("CAS_Action");
    std::uint32_t slot = enum_type("Weapon_WpnSlot");

    explicit Level(bool online = false) {
        add(population.npcs, {1, 2});
        add_object(3, 4);
        // The pair (1, 2) comes back in the recorded calls packed into one word: 1 * 65536 + 2 =
        // 65538.
        add_object(5, 5).references_a = {{0, 7}, {1, 2}};
        add_object(15, 5).references_a = {{0, 7}};
        add_node(7, {1, 2, 3});
        add(population.fire_zones, {8});
        add(population.crates, {9});
        const std::uint32_t V = kTypeNone;
        // act2, act3 and act4 name one native with different parameter lists; the key a test picks
        // decides which overload runs and so which values fall back to defaults.
        declare("act2", "game::PerformAction", {system, action}, V);
        declare("act3", "game::PerformAction", {system, action, kTypeText}, V);
        declare("act4", "game::PerformAction", {system, action, kTypeText, kTypeFloat}, V);
        declare("with3", "game::PerformAction_WithObject", {system, action, gobj}, V);
        declare("with6", "game::PerformAction_WithObject",
                {system, action, gobj, kTypeText, kTypeFloat, kTypeInt}, V);
        declare("stop", "game::StopPerformingAction", {system}, V);
        declare("hardpoint", "game::SetHardpointVis", {gobj, slot, kTypeInt}, V);
        declare("shock", "game::ShockToDeath", {gobj}, V);
        declare("holster", "game::ForceHolster", {gobj}, V);
        declare("weapon", "game::GetActiveWeapon", {gobj}, kTypeInt);
        declare("gas", "game::SetNotGasable", {gobj, kTypeInt}, V);
        declare("switch", "game::SwitchBodies", {gobj, npc}, V);
        declare("restore", "game::RestoreBody", {gobj}, V);
        declare("weapons", "game::SetPlayerWeapons", {kTypeInt, kTypeInt}, V);
        declare("steal3", "StealPlayerWeapons", {backpack, slot, slot}, V);
        // Population and declarations come before open(); the network setup below works on the
        // host and comes after it.
        open();
        npcs.on_component = [this](std::uint32_t id) { return id == 2 ? &ai : nullptr; };
        if (online) {
            host->set_network_context(true, true);
            host->register_remote_player(kRemote);
        }
    }
};

// Checks how the arguments turn into one {action, name, time} order. The local player is recorded
// as none, an NPC by its id.
TEST(MissionActionNatives, PerformActionDescriptor) {
    struct Case {
        std::string what;
        std::string key;
        // A function rather than ready values, because the handles must come from the Level that
        // the loop builds for each case.
        std::function<std::vector<Value>(Level&)> arguments;
        std::string call;
    };
    using L = Level&;
    const std::string sixty(60, 'X');
    const std::vector<Case> cases = {
        {"a mixed-case name", "act4",
         [](L l) {
             // A name that is not empty replaces the action number, here 5 by 37, and is turned
             // into lower case.
             return std::vector{l.component(1), word(5), text("OpenDoor_B"), real(2)};
         },
         "perform_action(none, {37, \"opendoor_b\", 2})"},
        {"an empty name keeps the action", "act4",
         [](L l) {
             return std::vector{l.component(1), word(5), text(""), real(2)};
         },
         "perform_action(none, {5, \"\", 2})"},
        {"-2.0 lasts", "act4",
         [](L l) {
             // A time of -2 becomes the largest float, printed as 3.40282e+38, while -1 in the
             // next case passes through unchanged.
             return std::vector{l.component(1), word(5), text(""), real(-2)};
         },
         "perform_action(none, {5, \"\", 3.40282e+38})"},
        {"-1.0 stays", "act4",
         [](L l) {
             return std::vector{l.component(1), word(5), text(""), real(-1)};
         },
         "perform_action(none, {5, \"\", -1})"},
        {"no time is -1.0, the action's low byte", "act3",
         [](L l) {
             // 0x305 & 0xFF = 5, so the bits above the low byte do not reach the order.
             return std::vector{l.component(1), word(0x305), text("")};
         },
         "perform_action(none, {5, \"\", -1})"},
        {"an NPC by its controller", "act2",
         [](L l) {
             return std::vector{l.component(2), word(9)};
         },
         "perform_action(2, {9, \"\", -1})"},
        {"an NPC by its GOBJ", "act2",
         [](L l) {
             return std::vector{l.object(2), word(9)};
         },
         "perform_action(2, {9, \"\", -1})"},
        {"a long name is cut to 47", "act3",
         [sixty](L l) {
             // Sixty capitals exercise two rules at once: the name is cut to 47 characters and
             // comes out in lower case.
             return std::vector{l.component(1), word(1), text(sixty)};
         },
         "perform_action(none, {37, \"" + std::string(47, 'x') + "\", -1})"},
    };
    for (const Case& c : cases) {
        Level level;
        level.call(c.key, c.arguments(level));
        EXPECT_EQ(level.world.calls_of("perform_action"), std::vector<std::string>{c.call})
            << c.what;
        // With no on_perform_action hook set, the order is still recorded but the call does not
        // count as served.
        EXPECT_FALSE(level.served()) << c.what;
    }
    Level level;
    // The same call counts as served once the hook returns true.
    level.world.on_perform_action = [](std::optional<std::uint32_t>,
                                       const tovik::MissionScriptWorld::ActionOrder&) {
        return true;
    };
    level.call("act2", {level.component(1), word(1)});
    EXPECT_TRUE(level.served());
    // A receiver of the wrong kind is refused with a message, unlike an order that no hook takes,
    // which just leaves served() false.
    EXPECT_EQ(level.error("act2", {level.object(3), word(1)}),
              "game::PerformAction to a GOBJ that is not an actor (its CAS receiver is not "
              "hosted): 3");
    EXPECT_EQ(level.error("act3", {level.component(1), word(1), word(0)}),
              "game::PerformAction without a name string");
}

TEST(MissionActionNatives, PerformActionWithObject) {
    Level level(true);
    // Once the remote player has a figure, its actions are recorded as npc_object_action under the
    // figure's id, 70, and not under kRemote.
    level.host->set_remote_player_figure(kRemote, 70);
    // The yaw is computed with node_yaw and printed through a stream, so the expected text does
    // not hang on digits rounded by hand.
    std::ostringstream yaw;
    yaw << tovik::node_yaw(level.population.nodes[0]);
    const std::string node = "{7, 1, 2, 3, " + yaw.str() + "}";
    // 0x104 is cut to its low byte, 4. The three-argument form carries no name or time, so the NPC
    // call records none in place of an order.
    level.call("with3", {level.component(2), word(0x104), level.object(5)});
    level.call("with3", {level.object(1), word(4), level.object(5)});
    level.call("with3", {level.object(kRemote), word(4), level.object(5)});
    // For the player the six-argument form takes another route than the short one:
    // player_object_action with a full order instead of player_node_action. Name and time follow
    // the PerformAction rules, and the last argument 3 is recorded as 1.
    level.call("with6",
               {level.component(1), word(4), level.object(5), text("Sit"), real(-2), word(3)});
    level.call("with6", {level.object(2), word(4), level.object(5), text(""), real(1), word(0)});
    EXPECT_EQ(level.world.calls_among(
                  {"player_node_action", "player_object_action", "npc_object_action"}),
              (std::vector<std::string>{
                  "npc_object_action(2, 4, none, 5, " + node + ", 65538)",
                  "player_node_action(4, 5, " + node + ", 65538)",
                  "npc_object_action(70, 4, none, 5, " + node + ", 65538)",
                  "player_object_action({37, \"sit\", 3.40282e+38, 1}, 5, " + node + ", 65538)",
                  "npc_object_action(2, 4, {4, \"\", 1, 0}, 5, " + node + ", 65538)",
              }));
    // Object 15 has the node reference but not the second one, from which the packed word is made.
    EXPECT_EQ(level.error("with3", {level.component(1), word(4), level.object(15)}),
              "game::PerformAction_WithObject: InteractGOBJ with fewer than two references");
    EXPECT_EQ(level.error("with3", {level.component(1), word(4), level.object(3)}),
              "game::PerformAction_WithObject on a non-InteractGOBJ record: 3");
    // The remote player is accepted through its object handle above, but its component handle is
    // refused.
    EXPECT_EQ(level.error("with3", {level.component(kRemote), word(4), level.object(5)}),
              "game::PerformAction_WithObject: a player handle of another record");
}

TEST(MissionActionNatives, BodiesWeaponsAndHardpoints) {
    Level level(true);
    std::vector<std::uint32_t> holstered;
    // Collects the ids the host announces, apart from the holster calls recorded by the doubles.
    level.host->send_force_holster = [&](std::uint32_t id) { holstered.push_back(id); };
    // A fire zone is no actor: no weapon, and gas immunity does nothing.
    EXPECT_EQ(std::get<std::uint32_t>(*level.call("weapon", {level.object(8)})), 0xFFFFFFFFu);
    // An empty handle gives the same answer as a record that is no actor: all bits set, which
    // reads as -1 when signed.
    EXPECT_EQ(std::get<std::uint32_t>(*level.call("weapon", {Value{RuntimeObjectHandle{}}})),
              0xFFFFFFFFu);
    level.call("gas", {level.object(8), word(1)});
    level.call("hardpoint", {level.object(3), word(2), word(1)});
    // These two checks look at whole call lists, so they have to come before the first call that
    // records something.
    EXPECT_TRUE(level.world.calls.empty());
    EXPECT_TRUE(level.npcs.calls.empty());

    // An NPC has to be given by its object here, while the player's component is accepted below
    // and recorded as none.
    EXPECT_EQ(level.error("hardpoint", {level.component(2), word(2), word(1)}),
              "game::SetHardpointVis: an AI component handle as the GOBJ (not hosted)");
    level.call("hardpoint", {level.object(2), word(0x102), word(1)});
    level.call("hardpoint", {level.component(1), word(3), word(0)});
    EXPECT_EQ(level.world.calls_of("set_hardpoint_visible"),
              (std::vector<std::string>{"set_hardpoint_visible(2, 2, true)",
                                        "set_hardpoint_visible(none, 3, false)"}));

    // No figure was set for kRemote in this test, so there is nothing local to holster; the
    // refused call also leaves no entry in holstered.
    EXPECT_EQ(level.error("holster", {level.object(kRemote)}),
              "game::ForceHolster on a remote player without its local figure");
    level.npcs.on_force_holster = [](std::uint32_t) { return true; };
    level.call("holster", {level.object(2)});
    EXPECT_TRUE(level.served());
    // No hook answers for the player, so the call is not served, yet it is recorded and its id is
    // still announced after that of NPC 2.
    level.call("holster", {level.object(1)});
    EXPECT_FALSE(level.served());
    EXPECT_EQ(level.world.calls_of("force_player_holster"),
              std::vector<std::string>{"force_player_holster()"});
    EXPECT_EQ(holstered, (std::vector<std::uint32_t>{2, 1}));

    // Without a hook an actor's weapon is an error and not the 0xFFFFFFFF given for a record that
    // is no actor.
    EXPECT_EQ(level.error("weapon", {level.object(2)}),
              "game::GetActiveWeapon: the world does not host the actor's weapon inventory "
              "(+3524)");
    level.npcs.on_active_weapon = [](std::uint32_t) { return std::optional<std::int32_t>(6); };
    EXPECT_EQ(std::get<std::uint32_t>(*level.call("weapon", {level.object(2)})), 6u);

    // The target decides the route: the player goes to the world double, an NPC to the NPC double
    // together with its id.
    level.call("gas", {level.object(1), word(1)});
    level.call("gas", {level.object(2), word(0)});
    EXPECT_EQ(level.world.calls_of("set_player_not_gasable"),
              std::vector<std::string>{"set_player_not_gasable(true)"});
    EXPECT_EQ(level.npcs.calls_of("set_not_gasable"),
              std::vector<std::string>{"set_not_gasable(2, false)"});
    EXPECT_TRUE(level.served());

    // Here the second argument must be the NPC's component; the object handle of the same NPC is
    // refused further down.
    level.call("switch", {level.object(1), level.component(2)});
    level.call("restore", {level.object(kRemote)});
    level.call("shock", {level.object(2)});
    // An empty handle is ignored without an error, so shock_to_death appears once in the expected
    // list.
    level.call("shock", {Value{RuntimeObjectHandle{}}});
    EXPECT_EQ(level.world.calls_among({"switch_bodies", "restore_body", "shock_to_death"}),
              (std::vector<std::string>{"switch_bodies(none, 2)",
                                        "restore_body(" + std::to_string(kRemote) + ")",
                                        "shock_to_death(2)"}));
    EXPECT_EQ(level.error("switch", {level.object(1), level.object(2)}),
              "game::SwitchBodies: 0014a690 without a live NPC component");
    // The object handle of the remote player works even without a figure; its component handle is
    // refused.
    EXPECT_EQ(level.error("shock", {level.object(kRemote)}), "");
    EXPECT_EQ(level.error("shock", {level.component(kRemote)}),
              "game::ShockToDeath: a player handle of another record");

    // 0x101 is cut to 1. The 8 in the recorded triple is not an argument: the three-argument form
    // supplies it.
    level.call("steal3", {level.object(9), word(0x101), word(2)});
    level.call("weapons", {word(3), word(4)});
    level.call("stop", {level.component(2)});
    EXPECT_EQ(level.world.calls_among(
                  {"steal_player_weapons", "set_player_weapons", "stop_performing_action"}),
              (std::vector<std::string>{"steal_player_weapons(9, {1, 2, 8})",
                                        "set_player_weapons(3, 4)", "stop_performing_action(2)"}));
    EXPECT_EQ(level.error("steal3", {level.object(3), word(1), word(2)}),
              "StealPlayerWeapons of a record that is not a backpack: 3");
}

}  // namespace mission_action_natives_test

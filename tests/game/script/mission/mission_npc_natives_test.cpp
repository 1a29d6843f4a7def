/*
 * Runs NPC natives through a mission script host and checks whether each one asks the NPC
 * interface, changes the AI component directly, or is refused with an error. Level fills a
 * population, declares the natives under keys and opens the host; a test then calls by key with
 * handles taken from that same level. For a live NPC the host first looks up the component, which
 * appears as component(2) in the recorded calls, and then acts on it or passes the call on.
 * Results are read from the recorded calls, the fields of ai and the host's latest call record.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_native_level.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "recording_mission_npcs.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_npc_natives_test {

using tovik::kTypeFloat;
using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::MissionScriptNpcs;
using tovik::RuntimeObjectHandle;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionNpcs;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// Error texts and recorded calls print this ID in decimal, as 33554464, which is why the
// expectations build it with std::to_string.
constexpr std::uint32_t kRemote = 0x02000020;

using tovik::test::real;
using tovik::test::word;

// Player 1, NPCs 2 (with an AI component) and 4 (without), a crate 3 of
// kind "object", event object 6, nodes 7 and 11 (indexes 0 and 1), hotbox
// 12, sound object 13, fire zone 8; online, remote player kRemote with
// figure 70.
struct Level : tovik::test::MissionNativeLevel {
    // The test reads and writes this record directly, while the host reaches the same one through
    // the on_component callback set in the constructor.
    tovik::NpcAiComponent ai;
    // These initializers use the builder of the base class, which is already constructed at this
    // point. The type numbers must exist before the constructor body puts them into signatures.
    std::uint32_t gobj = object_type("GOBJ");
    std::uint32_t npc = object_type("NPC");
    std::uint32_t ai_type = object_type("AI");
    std::uint32_t node = object_type("Node");
    std::uint32_t mode = enum_type("NPC_Mode");
    std::uint32_t aim = enum_type("NPC_AimMode");
    std::uint32_t speed = enum_type("NPC_TravelSpeed");
    std::uint32_t preference = enum_type("NPC_WeaponPreference");

    explicit Level(bool online = false) {
        // All records go in before open(), which makes the host from the population. The order of
        // the nodes matters: natives pass a node on by its index, so node 7 becomes 0 and node 11
        // becomes 1.
        add(population.npcs, {1, 2, 4});
        add_object(3, 4);
        add(population.event_objects, {6});
        add_node(7);
        add_node(11);
        add(population.hotboxes, {12});
        add(population.sound_objects, {13});
        add(population.fire_zones, {8});
        const std::uint32_t F = kTypeFloat, I = kTypeInt, V = kTypeNone;
        // The first string is the key a test calls by, the second the native's real name.
        // Overloads such as the two forms of Activate need different keys, because a repeated key
        // would replace the earlier entry.
        declare("Activate", "Activate", {npc}, V);
        declare("ActivateWith", "Activate", {npc, gobj}, V);
        declare("ActivateAnon", "ActivateAnon", {npc}, V);
        declare("Deactivate", "Deactivate", {npc}, V);
        declare("DeactivateToward", "Deactivate", {npc, gobj}, V);
        declare("DeactivateForAllPlayers", "DeactivateForAllPlayers", {npc}, V);
        declare("Kill", "Kill", {npc}, V);
        declare("ResetNpc", "game::ResetNpc", {npc}, V);
        declare("ResumeAIAiming", "ResumeAIAiming", {npc}, V);
        declare("ResumeAITravelSpeed", "ResumeAITravelSpeed", {npc}, V);
        declare("SetTeam", "SetTeam", {ai_type, I}, V);
        // Declared with an NPC where SetTeam takes an AI, so that a test can check the refusal.
        // GetCurrentNodeInt below serves the same end with a wrong result type.
        declare("SetTeamNpc", "SetTeam", {npc, I}, V);
        declare("Team", "Team", {ai_type}, I);
        declare("SetNotGasable", "SetNotGasable", {npc, I}, V);
        declare("SetMaxActiveNpcCount", "SetMaxActiveNpcCount", {npc, I}, V);
        declare("AddWeapon", "AddWeapon", {npc, I}, V);
        declare("DrawWeapon", "DrawWeapon", {npc}, V);
        declare("SetMode", "SetMode", {npc, mode}, V);
        declare("SetModeAtNode", "SetMode", {npc, mode, node}, V);
        declare("SetAimMode", "SetAimMode", {npc, aim}, V);
        declare("SetAggressiveness", "SetAggressiveness", {npc, F}, V);
        declare("ForceWeaponFire", "ForceWeaponFire", {npc, I, I, F}, V);
        declare("ForceWeaponFire2", "ForceWeaponFire", {npc, I}, V);
        declare("StopMovement", "StopMovement", {npc, F}, V);
        declare("ActivateByRadius", "ActivateByRadius", {npc, F}, V);
        declare("SetSkill", "SetSkill", {npc, F}, V);
        declare("SetDesiredDistance", "SetDesiredDistance", {npc, F, F}, V);
        declare("SendTimeElapsedMessage", "SendTimeElapsedMessage", {ai_type, F}, V);
        declare("SetWeaponPreference", "SetWeaponPreference", {npc, I, preference}, V);
        declare("GetWeapon", "GetWeapon", {npc, preference}, I);
        declare("GetTravelSpeed", "GetTravelSpeed", {npc, speed}, F);
        declare("SetFiringThreshold", "SetFiringThreshold", {npc, F}, F);
        declare("GetHitPoints", "GetHitPoints", {npc}, I);
        declare("GetClosestPlayer", "GetClosestPlayer", {npc}, gobj);
        declare("GetCurrentNode", "GetCurrentNode", {npc}, node);
        declare("GetNextNode", "GetNextNode", {npc}, node);
        declare("GetDestinationNode", "GetDestinationNode", {npc}, node);
        declare("GetCurrentNodeInt", "GetCurrentNode", {npc}, I);
        declare("ResendNewAwarenessMessage", "ResendNewAwarenessMessage", {npc}, V);
        declare("AddAwareness", "AddAwareness", {npc, gobj}, V);
        declare("SetTarget", "SetTarget", {npc, gobj}, V);
        declare("SetGrenadeTarget", "SetGrenadeTarget", {npc, gobj}, V);
        declare("RemoveAwareness", "RemoveAwareness", {npc, gobj}, V);
        declare("InViewCone", "InViewCone", {npc, gobj}, I);
        declare("RequestLookAt", "RequestLookAt", {npc, gobj, F}, V);
        declare("RequestFacial", "RequestFacial", {npc, gobj, F}, V);
        declare("Follow", "Follow", {npc, gobj, F, F}, V);
        declare("Teleport", "Teleport", {npc, node}, V);
        declare("MoveToNode", "MoveToNode", {npc, node}, I);
        declare("MoveToGobj", "MoveToGobj", {npc, gobj}, I);
        declare("CarryBodyToNode", "CarryBodyToNode", {npc, gobj, node}, I);
        // Builds the script from the declarations made so far, so a new declare belongs above this
        // call.
        open();
        // NPC 2 alone has a component; for NPC 4 the interface answers null. The callback keeps a
        // pointer to this Level, as does the one set in open(), so a Level must stay where it was
        // constructed.
        npcs.on_component = [this](std::uint32_t id) { return id == 2 ? &ai : nullptr; };
        if (online) {
            // The network context is set before the player is registered, and the figure is
            // attached last, to the ID registered just before.
            host->set_network_context(true, true);
            host->register_remote_player(kRemote);
            host->set_remote_player_figure(kRemote, 70);
        }
    }
    Value stale_component(std::uint32_t id) {
        // The handle is fetched first and the ID unregistered afterwards, which leaves the caller
        // with a handle such as a script would keep after its NPC is deleted.
        const Value kept = component(id);
        host->objects.registry.unregister(id);
        return kept;
    }
};

// Each method's interface call with its arguments, and the served flag when
// the interface leaves the operation to its default (false where the method
// reports the operation's answer, true where it does not).
TEST(MissionNpcNatives, InterfaceCallsAndServedFlag) {
    struct Case {
        std::string key;
        // A function and not a ready list, because handles come from a host's registry and each
        // case gets a level of its own.
        std::function<std::vector<Value>(Level&)> arguments;
        std::string call;  // "" for none
        bool served;
    };
    using L = Level&;
    // All natives in this table are void, so one whose operation goes unserved still returns and
    // can be checked; a native with a result would throw instead.
    const std::vector<Case> cases = {
        {"Activate", [](L l) { return std::vector{l.component(2)}; }, "activate(2)", false},
        {"ActivateWith",
         [](L l) {
             return std::vector{l.component(2), l.object(3)};
         },
         "activate_for(2, 3)", true},
        {"ActivateAnon", [](L l) { return std::vector{l.component(2)}; }, "activate_for(2, none)",
         true},
        {"Deactivate", [](L l) { return std::vector{l.component(2)}; }, "deactivate(2)", false},
        {"DeactivateToward",
         [](L l) {
             return std::vector{l.component(2), l.object(3)};
         },
         "deactivate_for(2, {3, none, -1, 3})", false},
        {"DeactivateToward",
         [](L l) {
             return std::vector{l.component(2), l.object(4)};
         },
         "deactivate_for(2, {1, 4, -1, 0})", false},
        {"DeactivateForAllPlayers", [](L l) { return std::vector{l.component(2)}; },
         "deactivate_for_all_players(2)", true},
        {"Kill", [](L l) { return std::vector{l.component(2)}; }, "kill(2)", false},
        {"ResetNpc", [](L l) { return std::vector{l.component(2)}; }, "reset_npc(2)", false},
        {"ResumeAIAiming", [](L l) { return std::vector{l.component(2)}; },
         "owner_method(2, 11, 0, 0)", false},
        {"SetNotGasable",
         [](L l) {
             return std::vector{l.component(2), word(3)};
         },
         "set_not_gasable(2, true)", true},
        {"AddWeapon",
         [](L l) {
             return std::vector{l.component(2), word(12)};
         },
         "add_weapon(2, 12)", false},
        {"DrawWeapon", [](L l) { return std::vector{l.component(2)}; }, "draw_weapon(2, -1)",
         false},
        {"SetMode",
         [](L l) {
             return std::vector{l.component(2), word(0x105)};
         },
         "set_mode(2, 5)", false},
        {"SetModeAtNode",
         [](L l) {
             return std::vector{l.component(2), word(6), l.object(11)};
         },
         "set_mode_at_node(2, 6, 1)", false},
        {"SetAimMode",
         [](L l) {
             return std::vector{l.component(2), word(3)};
         },
         "owner_method(2, 9, 3, 0)", false},
        {"SetAggressiveness",
         [](L l) {
             return std::vector{l.component(2), real(0.5f)};
         },
         "owner_method(2, 8, 1056964608, 0)", false},
        {"ForceWeaponFire",
         [](L l) {
             return std::vector{l.component(2), word(1), word(2), real(0.25f)};
         },
         "force_weapon_fire(2, 1, 2, 0.25)", false},
        {"StopMovement",
         [](L l) {
             return std::vector{l.component(2), real(1.5f)};
         },
         "stop_movement(2, 1.5)", false},
        {"ActivateByRadius",
         [](L l) {
             return std::vector{l.component(2), real(4.0f)};
         },
         "activate_by_radius(2, 4)", true},
        {"ResendNewAwarenessMessage", [](L l) { return std::vector{l.component(2)}; },
         "resend_new_awareness(2, none)", false},
        {"SetGrenadeTarget",
         [](L l) {
             return std::vector{l.component(2), Value{RuntimeObjectHandle{}}};
         },
         "set_grenade_target(2, {0, none, -1, 0})", false},
        {"SetGrenadeTarget",
         [](L l) {
             return std::vector{l.component(2), l.object(11)};
         },
         "set_grenade_target(2, {2, none, 1, 0})", false},
        {"SetGrenadeTarget",
         [](L l) {
             return std::vector{l.component(2), l.object(3)};
         },
         "set_grenade_target(2, {3, none, -1, 3})", false},
        {"SetGrenadeTarget",
         [](L l) {
             return std::vector{l.component(2), l.object(1)};
         },
         "set_grenade_target(2, {1, none, -1, 0})", false},
        {"RemoveAwareness",
         [](L l) {
             return std::vector{l.component(2), l.object(11)};
         },
         "remove_awareness(2, {1, none, 1, 0})", false},
        {"RemoveAwareness",
         [](L l) {
             return std::vector{l.component(2), l.object(3)};
         },
         "remove_awareness(2, {2, none, -1, 3})", false},
        {"RemoveAwareness",
         [](L l) {
             return std::vector{l.component(2), l.object(4)};
         },
         "remove_awareness(2, {0, 4, -1, 0})", false},
        {"AddAwareness",
         [](L l) {
             return std::vector{l.component(2), l.object(7)};
         },
         "add_awareness_of_node(2, 0)", false},
        {"AddAwareness",
         [](L l) {
             return std::vector{l.component(2), l.object(3)};
         },
         "add_awareness_of_gob(2, 3)", false},
        {"AddAwareness",
         [](L l) {
             return std::vector{l.component(2), l.object(1)};
         },
         "add_awareness_of_key(2, none, 1)", false},
        {"SetTarget",
         [](L l) {
             return std::vector{l.component(2), l.object(6)};
         },
         "set_target_gob(2, 6)", false},
        {"SetTarget",
         [](L l) {
             return std::vector{l.component(2), l.object(4)};
         },
         "set_target_key(2, 4)", false},
        {"RequestLookAt",
         [](L l) {
             return std::vector{l.component(2), l.object(13), real(2)};
         },
         "request_look_at_sound(2, 13, 2)", false},
        {"RequestFacial",
         [](L l) {
             return std::vector{l.component(2), l.object(12), real(1)};
         },
         "request_facial_hotbox(2, 12, 1)", false},
        {"RequestFacial",
         [](L l) {
             return std::vector{l.component(2), l.object(7), real(1)};
         },
         "request_facial_node(2, 0, 1)", false},
        {"Follow",
         [](L l) {
             return std::vector{l.component(2), l.object(1), real(3), real(1)};
         },
         "follow_target(2, 1, 3, 1)", false},
        {"Teleport",
         [](L l) {
             return std::vector{l.component(2), l.object(11)};
         },
         "teleport(2, 1)", false},
    };
    for (const Case& c : cases) {
        Level level;
        // The handles are made from the level that receives the call, before the call is recorded.
        const std::vector<Value> arguments = c.arguments(level);
        level.call(c.key, arguments);
        std::vector<std::string> calls = level.npcs.call_texts();
        ASSERT_FALSE(calls.empty()) << c.key;
        // The component lookup must come first. It is then removed, and the comparison of the
        // whole remaining list also catches any extra call after the expected one.
        EXPECT_EQ(calls.front(), "component(2)") << c.key;
        calls.erase(calls.begin());
        EXPECT_EQ(calls, std::vector<std::string>{c.call}) << c.key;
        EXPECT_EQ(level.served(), c.served) << c.key;
    }
}

TEST(MissionNpcNatives, ReceiverResolution) {
    Level level(true);
    // An owner handle, or the player's controller, where an AI controller is expected.
    EXPECT_EQ(level.error("Kill", {level.object(2)}), "Kill without a live AI component");
    EXPECT_EQ(level.error("Kill", {level.component(1)}), "Kill without a live AI component");
    EXPECT_EQ(level.error("SetTeamNpc", {level.component(2), word(1)}),
              "Unsupported native parameter: SetTeam(object:NPC, primitive:1) -> primitive:4");
    EXPECT_EQ(level.error("GetCurrentNodeInt", {level.component(2)}),
              "Unsupported native signature: GetCurrentNode(object:NPC) -> primitive:1");

    // No NPC interface: void methods go unserved quietly, the others refuse.
    level.world.on_script_npcs = [] { return nullptr; };
    EXPECT_EQ(level.call("Kill", {level.component(2)}), std::nullopt);
    EXPECT_FALSE(level.served());
    EXPECT_EQ(level.error("GetHitPoints", {level.component(2)}),
              "GetHitPoints on an NPC the world does not host: 2");
    // The active NPC limit needs no NPC, only the interface.
    level.world.on_script_npcs = [&] { return &level.npcs; };
    // NPC 4 has no component, yet the limit is set, since the value goes into the host itself. The
    // Kill after it, on the same NPC, goes unserved and never reaches the interface.
    level.call("SetMaxActiveNpcCount", {level.component(4), word(6)});
    EXPECT_EQ(level.host->max_active_npcs, 6);
    // An NPC the interface does not know.
    EXPECT_EQ(level.call("Kill", {level.component(4)}), std::nullopt);
    EXPECT_FALSE(level.served());
    EXPECT_TRUE(level.npcs.calls_of("kill").empty());

    // Target classes that are refused.
    EXPECT_EQ(level.error("AddAwareness", {level.component(2), level.object(6)}),
              "AddAwareness of a GOBJ that is not an actor (not hosted): 6");
    EXPECT_EQ(level.error("MoveToGobj", {level.component(2), level.object(kRemote)}),
              "MoveToGobj toward a GOBJ that is neither an actor nor a node (not hosted): " +
                  std::to_string(kRemote));
    EXPECT_EQ(level.error("Follow", {level.component(2), word(5), real(1), real(1)}),
              "Follow (001488f0) without an object argument");
    EXPECT_EQ(level.error("Teleport", {level.component(2), level.object(3)}),
              "Teleport on a non-node record: 3");
    // A remote player is named by figure and ID together: key 70 first, then kRemote. The local
    // player has no such key and is passed with none.
    level.call("RequestLookAt", {level.component(2), level.object(kRemote), real(1)});
    EXPECT_EQ(
        level.npcs.calls_of("request_look_at_key"),
        std::vector<std::string>{"request_look_at_key(2, 70, " + std::to_string(kRemote) + ", 1)"});
    EXPECT_TRUE(level.npcs.calls_of("move_to_gobj").empty());
    // Taken while the crate is registered, so that the call gets a handle to an object that has
    // since gone. The refusal comes before deactivate_for is asked.
    const Value crate = level.object(3);
    level.host->objects.registry.unregister(3);
    EXPECT_EQ(level.error("DeactivateToward", {level.component(2), crate}),
              "Deactivate(NPC,GOBJ) without a live GOBJ");
    EXPECT_TRUE(level.npcs.calls_of("deactivate_for").empty());
}

TEST(MissionNpcNatives, DeletedNpcs) {
    Level level;
    const Value kept = level.stale_component(2);
    // Through the handle of a deleted NPC, SetMode returns quietly while Kill and Deactivate
    // throw. None of them gets as far as the component lookup, which is why the list of calls
    // stays empty to the end of the test.
    level.call("SetMode", {kept, word(3)});
    EXPECT_TRUE(level.npcs.calls.empty());
    EXPECT_EQ(level.error("Kill", {kept}),
              "Kill through a kept AI pointer to the deleted NPC 2 (0040bf50 -> 001b57c0 freed its "
              "component, 003ccf30 -> 0036b130): the original calls the native's slot of the root "
              "vtable 004dfde0 on freed memory (003df710 -> 003e0ab0); not hosted");
    EXPECT_EQ(level.error("Deactivate", {kept}),
              "Deactivate through a kept AI pointer to the deleted NPC 2 (0040bf50 -> 001b57c0 "
              "freed its component, 003ccf30 -> 0036b130): the original calls the native's slot "
              "of the root vtable 004dfde0 on freed memory (003df710 -> 003e0ab0); not hosted");
    const std::string resend = level.error("ResendNewAwarenessMessage", {kept});
    EXPECT_EQ(
        resend.rfind("ResendNewAwarenessMessage through a kept AI pointer to the deleted NPC 2 "
                     "(0040bf50 -> 001b57c0 freed its component",
                     0),
        0u)
        << resend;
    // The skip is a switch on the host. The same call that threw a moment ago now returns and is
    // counted, so two calls give 2 in the counter and in the report line.
    level.host->freed_ai_resend_skip = true;
    level.call("ResendNewAwarenessMessage", {kept});
    level.call("ResendNewAwarenessMessage", {kept});
    EXPECT_EQ(level.host->skipped_resends, 2u);
    EXPECT_EQ(level.host->freed_ai_resend_skip_line(),
              "Freed-AI resend skip (port-only aid): 2 calls skipped");
    EXPECT_TRUE(level.npcs.calls.empty());
}

TEST(MissionNpcNatives, ComponentFields) {
    Level level;
    const Value npc = level.component(2);
    // The interface refuses the team: the component takes it directly.
    level.call("SetTeam", {npc, word(9)});
    EXPECT_EQ(level.ai.team, 9);
    EXPECT_EQ(std::get<std::uint32_t>(*level.call("Team", {npc})), 9u);
    level.call("SetSkill", {npc, real(0.75f)});
    EXPECT_EQ(level.ai.skill, 0.75f);
    // The word holds the bits of a float NaN. It is refused by name of the native, so a NaN does
    // not become the skill.
    EXPECT_EQ(level.error("SetSkill", {npc, word(0x7FC00000u)}), "SetSkill: nonfinite argument");

    // The second argument is the full width of the range around the first: 10 with a width of 4
    // gives 8 to 12. The call also sets the range priority to 100.
    level.call("SetDesiredDistance", {npc, real(10), real(4)});
    EXPECT_EQ(level.ai.range_low, 8.0f);
    EXPECT_EQ(level.ai.range_high, 12.0f);
    EXPECT_EQ(level.ai.range_priority, 100);
    // A priority above the native's 100 holds the range. Without that, 30 with a width of 2 would
    // move the lower end to 29.
    level.ai.range_priority = 150;
    level.call("SetDesiredDistance", {npc, real(30), real(2)});
    EXPECT_EQ(level.ai.range_low, 8.0f);

    // Weapon 7 is stored for preference 1. Preference 0 reads stored_weapon instead, which the
    // test fills directly with 3.
    level.call("SetWeaponPreference", {npc, word(7), word(1)});
    level.ai.stored_weapon = 3;
    EXPECT_EQ(std::get<std::uint32_t>(*level.call("GetWeapon", {npc, word(1)})), 7u);
    EXPECT_EQ(std::get<std::uint32_t>(*level.call("GetWeapon", {npc, word(0)})), 3u);

    EXPECT_EQ(std::bit_cast<float>(
                  std::get<std::uint32_t>(*level.call("GetTravelSpeed", {npc, word(2)}))),
              0.5f);
    EXPECT_EQ(level.error("GetTravelSpeed", {npc, word(4)}),
              "NPC AI: travel speed enum outside the table 00489dd0");

    level.ai.firing_threshold = 2.0f;
    // Returns the threshold that was in force before the call, 2, and stores the new one, 5.
    EXPECT_EQ(std::bit_cast<float>(
                  std::get<std::uint32_t>(*level.call("SetFiringThreshold", {npc, real(5)}))),
              2.0f);
    EXPECT_EQ(level.ai.firing_threshold, 5.0f);

    level.ai.travel_speed_priority = 100;
    level.call("ResumeAITravelSpeed", {npc});
    EXPECT_EQ(level.ai.travel_speed_priority, 0);

    // While the NPC waits for activation by radius, both anonymous and
    // targeted deactivations do nothing.
    tovik::set_activation_radius(level.ai, 5.0f);
    // Drops the calls recorded so far, so that the two component lookups below are the whole list
    // and neither deactivation can have gone further.
    level.npcs.calls.clear();
    level.call("DeactivateForAllPlayers", {npc});
    level.call("DeactivateToward", {npc, level.object(3)});
    EXPECT_EQ(level.npcs.call_texts(), (std::vector<std::string>{"component(2)", "component(2)"}));

    // The time-elapsed delay and the short ForceWeaponFire are the record's
    // own: no slot beyond the component lookup is asked.
    level.npcs.calls.clear();
    level.call("SendTimeElapsedMessage", {npc, real(1.5f)});
    EXPECT_EQ(level.ai.notice_timer, 1.5f);
    level.ai.reaction_delay = 2.5f;
    level.ai.saved_weapon = 4;
    // The form without a delay argument takes the interval from the reaction delay, 2.5 cut to 2.
    // It also resets the saved weapon from 4 to -1.
    level.call("ForceWeaponFire2", {npc, word(3)});
    EXPECT_EQ(level.ai.forced_fire_pending, 3);
    EXPECT_EQ(level.ai.forced_fire_interval, 2);  // the reaction delay, truncated
    EXPECT_EQ(level.ai.saved_weapon, -1);
    EXPECT_EQ(level.npcs.call_texts(), (std::vector<std::string>{"component(2)", "component(2)"}));
    EXPECT_TRUE(level.served());
}

TEST(MissionNpcNatives, ResultsAndNodes) {
    Level level;
    const Value npc = level.component(2);
    // The NPC has a component here, but the interface gives no hit points. A native with a result
    // then throws, with a text that differs from the one for a missing interface.
    EXPECT_EQ(level.error("GetHitPoints", {npc}),
              "GetHitPoints(NPC): the world does not host NPC health: 2");
    level.npcs.on_hit_points = [](std::uint32_t) { return std::optional<std::int32_t>(40); };
    EXPECT_EQ(std::get<std::uint32_t>(*level.call("GetHitPoints", {npc})), 40u);

    EXPECT_EQ(level.error("InViewCone", {npc, level.object(3)}),
              "InViewCone: the world does not host the NPC's perception: 2");
    // The answer is an optional bool: empty means the world cannot tell and raises the error
    // above, whereas false is a real answer that returns 0 and counts as served.
    level.npcs.on_in_view_cone = [](std::uint32_t, const MissionScriptNpcs::Target&) {
        return std::optional<bool>(false);
    };
    EXPECT_EQ(std::get<std::uint32_t>(*level.call("InViewCone", {npc, level.object(3)})), 0u);
    EXPECT_TRUE(level.served());

    EXPECT_EQ(level.error("MoveToNode", {npc, level.object(7)}),
              "MoveToNode on an NPC the world does not host: 2");
    level.npcs.on_carry_body_to_node = [](std::uint32_t, std::uint32_t, std::int32_t) {
        return std::optional<bool>(true);
    };
    // The body is passed by its NPC ID, 4, and the node by its index, 1 for node 11.
    EXPECT_EQ(std::get<std::uint32_t>(
                  *level.call("CarryBodyToNode", {npc, level.object(4), level.object(11)})),
              1u);
    EXPECT_EQ(level.npcs.calls_of("carry_body_to_node"),
              std::vector<std::string>{"carry_body_to_node(2, 4, 1)"});

    // The expected value is the player's world object handle, not the controller handle that
    // component(1) would give.
    const RuntimeObjectHandle player_object = std::get<RuntimeObjectHandle>(level.object(1));
    EXPECT_EQ(std::get<RuntimeObjectHandle>(*level.call("GetClosestPlayer", {npc})), player_object);

    const auto node_answer = [&](const std::string& key) {
        return std::get<RuntimeObjectHandle>(*level.call(key, {npc}));
    };
    // Without the world's route answer the record's path follower gives the
    // node it stands on, the node it walks to and the route's end node.
    level.ai.path.current_node = 1;
    level.ai.path.next_node = 0;
    // An index of -1 means there is no node and gives a null handle, not an error.
    level.ai.path.mode_node = -1;
    EXPECT_EQ(node_answer("GetCurrentNode"), level.host->node_handles.at(1));
    EXPECT_EQ(node_answer("GetNextNode"), level.host->node_handles.at(0));
    EXPECT_EQ(node_answer("GetDestinationNode"), RuntimeObjectHandle{});
    // The population has two nodes, so 2 is the first index past the end and raises an error.
    level.ai.path.current_node = 2;
    EXPECT_EQ(level.error("GetCurrentNode", {npc}),
              "GetCurrentNode: hold node outside the population's node list");
    // Once the world answers, its route replaces the component's path: the current node is 1 again
    // although path.current_node still holds 2. The rules for the index stay the same, with null
    // for -1 and an error for 5.
    level.npcs.on_route_nodes = [](std::uint32_t) {
        return MissionScriptNpcs::RouteNodes{1, -1, 5, true};
    };
    EXPECT_EQ(node_answer("GetCurrentNode"), level.host->node_handles.at(1));
    EXPECT_EQ(node_answer("GetNextNode"), RuntimeObjectHandle{});
    EXPECT_EQ(level.error("GetDestinationNode", {npc}),
              "GetDestinationNode: route node outside the population's node list");
    // A co-op overlay node has no script object.
    level.host->node_limit = 1;
    EXPECT_EQ(node_answer("GetCurrentNode"), RuntimeObjectHandle{});
    EXPECT_EQ(level.host->suppressed_node_answers, 1u);
    EXPECT_EQ(level.host->overlay_node_line(),
              "Co-op overlay nodes (port-only): 1 node-native answers null (no script object)");
}

}  // namespace mission_npc_natives_test

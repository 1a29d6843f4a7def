/*
 * Checks how script arguments are resolved to actors, nodes and floats, and how the natives built
 * on them answer queries about teams, hit points, distances and random numbers. The first two
 * tests call the argument helpers directly on the host; the others go through declared script
 * functions, as a script would. Level supplies records of different kinds, so one native can be
 * tried on a player, an NPC, a node and records that it refuses. Recording doubles answer through
 * hooks, and several tests change a hook or host field halfway, so the order of statements inside
 * a test matters.
 */
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_actor_arguments.h"
#include "mission_native_level.h"
#include "mission_script_host.h"
#include "npc_ai_component.h"
#include "recording_mission_npcs.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_actor_natives_test {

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

constexpr std::uint32_t kRemote = 0x03000010;  // client index 3 in bits 24 to 30

using tovik::test::real;
using tovik::test::word;

// Script floats travel as raw 32-bit words, so the bits are reinterpreted and not converted. A
// call that returned nothing, or something other than a word, throws here.
float as_float(const std::optional<Value>& v) {
    return std::bit_cast<float>(std::get<std::uint32_t>(v.value()));
}
std::uint32_t as_word(const std::optional<Value>& v) {
    return std::get<std::uint32_t>(v.value());
}

// Player 1, NPCs 2 and 4, a PathedGOBJ 3, a GameGOBJ 5, an event object 6,
// node 7 at (3, 4, 0), a fire zone 8; with `online`, remote player kRemote.
struct Level : tovik::test::MissionNativeLevel {
    // NPC 2 is the one record that gets this component; NPC 4 exists in the population without one
    // and so exercises the refusals for an NPC that is not hosted. The hook keeps a pointer to
    // this member, so a Level must not be moved.
    tovik::NpcAiComponent npc_ai;
    std::uint32_t gobj = object_type("GOBJ");
    std::uint32_t player = object_type("Player");
    std::uint32_t npc = object_type("NPC");

    explicit Level(bool online = false) {
        add(population.npcs, {1, 2, 4});
        add_object(3, 2);
        add_object(5, 1);
        add(population.event_objects, {6});
        add_node(7, {3.0f, 4.0f, 0.0f});
        add(population.fire_zones, {8});
        declare("is_npc", "IsNPC", {gobj}, kTypeInt);
        declare("cast", "game::CastNPC", {gobj}, npc);
        // cast_int, distance_int and random_int deliberately declare signatures the host does not
        // support. Opening still succeeds; the refusal comes when such a function is called.
        declare("cast_int", "game::CastNPC", {gobj}, kTypeInt);
        declare("team", "Team", {gobj}, kTypeInt);
        declare("team_player", "Team", {player}, kTypeInt);
        declare("enemy", "Enemy", {gobj, gobj}, kTypeInt);
        declare("is_player", "IsPlayer", {gobj}, kTypeInt);
        declare("weapon", "GetActiveWeapon", {player}, kTypeInt);
        declare("set_hp", "SetHitpoints", {gobj, kTypeInt}, kTypeNone);
        declare("get_hp", "GetHitpoints", {gobj}, kTypeInt);
        declare("distance", "game::Distance", {gobj, gobj}, kTypeFloat);
        declare("distance_npc", "game::Distance", {npc, gobj}, kTypeFloat);
        declare("distance_players", "game::Distance", {player, player}, kTypeFloat);
        declare("distance_int", "game::Distance", {gobj, gobj}, kTypeInt);
        declare("random1", "game::RandomInt", {kTypeFloat}, kTypeFloat);
        declare("random2", "game::RandomInt", {kTypeFloat, kTypeFloat}, kTypeFloat);
        declare("random_int", "game::RandomInt", {kTypeInt}, kTypeFloat);
        declare("randomize", "game::Randomize", {}, kTypeNone);
        declare("print", "game::Print", {kTypeText}, kTypeNone);
        open();
        // A value other than the player's 0, so that the two teams cannot be mixed up in the
        // tests.
        npc_ai.team = 6;
        npcs.on_component = [this](std::uint32_t id) { return id == 2 ? &npc_ai : nullptr; };
        if (online) {
            host->set_network_context(true, true);
            host->register_remote_player(kRemote);
        }
    }
    // A handle that was live before its NPC went away.
    Value stale(std::uint32_t id) {
        // The handle has to be taken before the record is unregistered, so that the test holds one
        // that used to be valid.
        const Value kept = object(id);
        host->objects.registry.unregister(id);
        return kept;
    }
};

// A key must come from an object handle, while a receiver may also be a component. Both give
// nullopt for the local player, the own id for an NPC and the figure's id for a remote player.
TEST(MissionActorArguments, ActorKeysReceiversAndNodes) {
    Level level(true);
    level.host->set_remote_player_figure(kRemote, 77);
    const MissionScriptHost& host = *level.host;
    // Wraps one value as an argument list and reads it at index 0; the label "Key" becomes the
    // start of the error text.
    const auto key = [&](Value v) {
        return tovik::actor_key_argument(host, {std::move(v)}, 0, "Key");
    };
    const auto receiver = [&](Value v) {
        return tovik::actor_receiver_argument(host, {std::move(v)}, 0, "Receiver");
    };
    EXPECT_EQ(key(level.object(1)), std::nullopt);
    EXPECT_EQ(key(level.object(2)), 2u);
    EXPECT_EQ(key(level.object(kRemote)), 77u);
    EXPECT_EQ(error_of([&] { key(level.object(3)); }),
              "Key of a GOBJ that is not an actor (not hosted): 3");
    // NPC 2 is a valid key through its object handle, but its component is refused, and so is a
    // plain word such as 0.
    EXPECT_EQ(error_of([&] { key(level.component(2)); }), "Key without a live GOBJ");
    EXPECT_EQ(error_of([&] { key(word(0)); }), "Key without a live GOBJ");

    EXPECT_EQ(receiver(level.component(1)), std::nullopt);
    EXPECT_EQ(receiver(level.component(2)), 2u);
    EXPECT_EQ(receiver(level.object(1)), std::nullopt);
    EXPECT_EQ(receiver(level.object(4)), 4u);
    EXPECT_EQ(receiver(level.object(kRemote)), 77u);
    // The same remote player is accepted one line earlier through its object handle.
    EXPECT_EQ(error_of([&] { receiver(level.component(kRemote)); }),
              "Receiver: a player handle of another record");
    EXPECT_EQ(error_of([&] { receiver(level.object(7)); }),
              "Receiver to a GOBJ that is not an actor (its CAS receiver is not hosted): 7");
    // A handle whose record was unregistered counts as no live actor, even though it was valid
    // when taken.
    EXPECT_EQ(error_of([&] { receiver(level.stale(4)); }), "Receiver without a live actor");

    // The result is the position in the node list, 0 for the first node, and not the record id 7.
    EXPECT_EQ(tovik::node_index_argument(host, {level.object(7)}, 0, "Node"), 0);
    EXPECT_EQ(error_of([&] { tovik::node_index_argument(host, {level.object(5)}, 0, "Node"); }),
              "Node on a non-node record: 5");
    EXPECT_EQ(error_of([&] { tovik::node_index_argument(host, {level.component(2)}, 0, "Node"); }),
              "Node without a live node object");

    EXPECT_EQ(tovik::float_argument({real(2.5f)}, 0, "F"), 2.5f);
    // 0x7F800000 is the bit pattern of positive infinity. It is a proper word, so it passes the
    // type check and is stopped by the test for finite values.
    EXPECT_EQ(error_of([] { tovik::float_argument({word(0x7F800000u)}, 0, "F"); }),
              "F: nonfinite argument");
    // Text fails earlier, when the word is read, so the message lacks the label "F".
    EXPECT_EQ(error_of([] { tovik::float_argument({Value{std::string("x")}}, 0, "F"); }),
              "Objective callback expected an integer word");
}

// Being registered is not enough: until set_remote_player_figure is called there is no local id to
// resolve to, and both helpers refuse.
TEST(MissionActorArguments, RemotePlayerWithoutFigure) {
    Level level(true);
    EXPECT_EQ(error_of([&] {
                  tovik::actor_key_argument(*level.host, {level.object(kRemote)}, 0, "Key");
              }),
              "Key of a remote player without a figure: 50331664");
    // 50331664 is kRemote, 0x03000010, in decimal.
    EXPECT_EQ(error_of([&] {
                  tovik::actor_receiver_argument(*level.host, {level.object(kRemote)}, 0, "R");
              }),
              "R to a remote player without a figure: 50331664");
}

// Both natives look at the same record: where IsNPC gives 1 the cast returns the controller, and
// where it gives 0 the cast returns an empty handle.
TEST(MissionActorNatives, IsNpcAndCastNpc) {
    Level level;
    // Taken first so that the cast can be compared with the very handle the NPC's component has.
    const RuntimeObjectHandle controller = std::get<RuntimeObjectHandle>(level.component(2));
    // A node is an ordinary "no" and not an error, unlike the PathedGOBJ 3 below.
    EXPECT_EQ(as_word(level.call("is_npc", {level.object(7)})), 0u);
    EXPECT_EQ(std::get<RuntimeObjectHandle>(level.call("cast", {level.object(7)}).value()),
              RuntimeObjectHandle{});
    EXPECT_EQ(as_word(level.call("is_npc", {level.object(2)})), 1u);
    EXPECT_EQ(std::get<RuntimeObjectHandle>(level.call("cast", {level.object(2)}).value()),
              controller);
    EXPECT_EQ(as_word(level.call("is_npc", {level.object(1)})), 0u);
    EXPECT_EQ(std::get<RuntimeObjectHandle>(level.call("cast", {level.object(1)}).value()),
              RuntimeObjectHandle{});
    EXPECT_EQ(level.error("is_npc", {level.object(3)}),
              "IsNPC of a GOBJ that is not an actor (+58 not hosted): 3");
    EXPECT_EQ(level.error("cast", {level.component(2)}),
              "game::CastNPC without a live GOBJ (the original reads +58 of null)");
    EXPECT_EQ(level.error("is_npc", {level.stale(4)}),
              "IsNPC without a live GOBJ (the original reads +58 of null)");
    // The return type is part of the signature: the same name and parameter with an integer result
    // is not supported.
    EXPECT_EQ(level.error("cast_int", {level.object(2)}),
              "Unsupported native signature: game::CastNPC(object:GOBJ) -> primitive:1");
}

TEST(MissionActorNatives, TeamsAndEnemies) {
    Level level;
    EXPECT_EQ(as_word(level.call("team", {level.object(2)})), 6u);
    // A node has no team, which is reported as all bits set, or -1 when signed.
    EXPECT_EQ(as_word(level.call("team", {level.object(7)})), 0xFFFFFFFFu);
    // Offline the player's team is 0 without any client index; NetworkTeams covers the online
    // rule.
    EXPECT_EQ(as_word(level.call("team", {level.object(1)})), 0u);
    EXPECT_EQ(as_word(level.call("team_player", {level.component(1)})), 0u);
    // NPC 4 is in the population, but the component hook returns null for it, so there is no team
    // to read.
    EXPECT_EQ(level.error("team", {level.object(4)}),
              "Team(GOBJ) of an NPC the world does not host: 4");
    EXPECT_EQ(level.error("team", {level.object(5)}),
              "Team(GOBJ) of a GOBJ that is not an actor (+58 not hosted): 5");
    // A node has no team: as the first it is everybody's enemy, as the
    // second nobody's.
    EXPECT_EQ(as_word(level.call("enemy", {level.object(7), level.object(2)})), 1u);
    EXPECT_EQ(as_word(level.call("enemy", {level.object(2), level.object(7)})), 0u);
    // NPC team 6 against the player's team 0 in the default table.
    EXPECT_EQ(as_word(level.call("enemy", {level.object(2), level.object(1)})),
              tovik::teams_are_enemies(level.host->team_table, 6, 0) ? 1u : 0u);
    // The table is flat with 16 entries to a row: the first argument's team picks the row and the
    // second's the column, so team 6 against team 0 is entry 96. Setting it to 1 and then to 0
    // shows that the answer comes from the table.
    level.host->team_table[6 * 16 + 0] = 1;
    EXPECT_EQ(as_word(level.call("enemy", {level.object(2), level.object(1)})), 1u);
    level.host->team_table[6 * 16 + 0] = 0;
    EXPECT_EQ(as_word(level.call("enemy", {level.object(2), level.object(1)})), 0u);
    EXPECT_EQ(level.error("enemy", {level.object(2), level.object(3)}),
              "Enemy(GOBJ, GOBJ) b of a GOBJ that is not an actor (+58 not hosted): 3");

    // Takes away the NPC side as a whole, which gives another message than a single unhosted NPC.
    // It comes last because it would break the NPC checks above.
    level.world.on_script_npcs = [] { return nullptr; };
    EXPECT_EQ(level.error("team", {level.object(2)}),
              "Team(GOBJ) of an NPC while NPCs are not hosted: 2");
}

// In a network game the team comes from the client index and not from the fixed 0: client 3 gives
// team 2 and client 1 gives team 1.
TEST(MissionActorNatives, NetworkTeams) {
    Level level(true);
    EXPECT_EQ(as_word(level.call("team", {level.object(kRemote)})), 2u);
    EXPECT_EQ(as_word(level.call("team_player", {level.component(kRemote)})), 2u);
    // Must run before local_client is set below; until then the host refuses to guess the local
    // player's team.
    EXPECT_EQ(level.error("team", {level.object(1)}),
              "Team of the local player in a network game without its client index "
              "(set_local_client)");
    level.host->local_client = 1;
    EXPECT_EQ(as_word(level.call("team", {level.object(1)})), 1u);
    EXPECT_EQ(as_word(level.call("team_player", {level.component(1)})), 1u);
    // The Player overload wants the component, although the GOBJ overload took the object handle
    // of the same player.
    EXPECT_EQ(level.error("team_player", {level.object(1)}),
              "Team(Player) requires the local player's component");
}

TEST(MissionActorNatives, IsPlayerAndActiveWeapon) {
    Level level(true);
    struct Case {
        std::uint32_t id;
        std::string expected;  // "0", "1" or the refusal
    };
    // Node 7 and fire zone 8 are not actors either, but they answer 0; the PathedGOBJ 3 and the
    // event object 6 are refused.
    const std::vector<Case> cases = {
        {1, "1"},
        {kRemote, "1"},
        {2, "0"},
        {5, "0"},
        {7, "0"},
        {8, "0"},
        {3, "IsPlayer(GOBJ) of a GOBJ that is not an actor (+58 not hosted): 3"},
        {6, "IsPlayer(GOBJ) of a GOBJ that is not an actor (+58 not hosted): 6"},
    };
    for (const Case& c : cases) {
        std::string got;
        // error_of gives an empty string when nothing was thrown, so one comparison covers both
        // answers and refusals.
        const std::string error = error_of(
            [&] { got = std::to_string(as_word(level.call("is_player", {level.object(c.id)}))); });
        EXPECT_EQ(error.empty() ? got : error, c.expected) << c.id;
    }

    EXPECT_EQ(level.error("weapon", {level.component(1)}),
              "GetActiveWeapon(Player): the world does not host the actor's weapon inventory "
              "(+3524)");
    level.world.on_player_active_weapon = [] { return std::optional<std::uint32_t>(12); };
    EXPECT_EQ(as_word(level.call("weapon", {level.component(1)})), 12u);
    // The hook speaks for the local player alone, so the remote player's component is refused even
    // while it is set.
    EXPECT_EQ(level.error("weapon", {level.component(kRemote)}),
              "GetActiveWeapon(Player) requires the local player's component");
}

// Hit points are kept on the host as floats, by record id, and turned into integers on reading.
TEST(MissionActorNatives, HitPoints) {
    Level level;
    EXPECT_EQ(as_word(level.call("get_hp", {level.object(7)})), 0u);
    // There is no default: a read before the first write is an error and not 0, except for a node,
    // which gave 0 above.
    EXPECT_EQ(level.error("get_hp", {level.object(5)}),
              "GetHitpoints: +40 read before any SetHitpoints (initial value not established): 5");
    // 16777217 is 2^24 + 1, the first whole number a float cannot hold, so it comes back as
    // 16777216.
    level.call("set_hp", {level.object(5), word(16777217)});
    EXPECT_EQ(as_word(level.call("get_hp", {level.object(5)})), 16777216u);
    // The word is taken as signed; read as unsigned, -40 would become a huge positive value and
    // fall outside the range on reading.
    level.call("set_hp", {level.object(6), word(static_cast<std::uint32_t>(-40))});
    EXPECT_EQ(as_word(level.call("get_hp", {level.object(6)})), static_cast<std::uint32_t>(-40));
    EXPECT_EQ(level.error("set_hp", {level.object(2), word(5)}),
              "SetHitpoints: +40 of this record class is not hosted: 2 (npc)");
    EXPECT_EQ(level.error("get_hp", {level.component(2)}),
              "GetHitpoints without a live world object");
    // The refused write to NPC 2 must not leave an entry behind.
    EXPECT_FALSE(level.host->hit_points.contains(2));
    // Written straight into the map because a signed 32-bit argument ends at 2147483647 and cannot
    // carry 3e9, which is needed to reach the range check on reading.
    level.host->hit_points[5] = 3e9f;
    EXPECT_EQ(level.error("get_hp", {level.object(5)}),
              "GetHitpoints: +40 outside the cvt.w.s range");
}

// The positions are chosen so that each distance is the 5 of a 3-4-5 triangle: the player stands
// at the origin, objects at (3, 0, 4), NPC 2 at (0, 4, 3) and the node at (3, 4, 0).
TEST(MissionActorNatives, Distance) {
    Level level;
    level.world.on_player_position = [] {
        return std::optional<tovik::MissionScriptWorld::Position>({0, 0, 0, 1});
    };
    level.world.on_object_position = [](std::uint32_t) {
        return std::optional<tovik::MissionScriptWorld::Position>({3, 0, 4, 1});
    };
    level.npcs.on_position = [](std::uint32_t id) {
        return id == 2 ? std::optional<tovik::MissionScriptWorld::Position>({0, 4, 3, 1})
                       : std::nullopt;
    };
    EXPECT_EQ(as_float(level.call("distance", {level.object(7), level.object(7)})), 0.0f);
    EXPECT_EQ(as_float(level.call("distance", {level.object(1), level.object(7)})), 5.0f);
    EXPECT_EQ(as_float(level.call("distance", {level.object(5), level.object(1)})), 5.0f);
    EXPECT_EQ(as_float(level.call("distance_npc", {level.component(2), level.object(1)})), 5.0f);
    // The overload for NPC takes the controller; the object handle of the same NPC does not do.
    EXPECT_EQ(level.error("distance_npc", {level.object(2), level.object(1)}),
              "game::Distance without a live NPC controller");
    // The position hook returns nothing for NPC 4, which is an error and not a position at the
    // origin.
    EXPECT_EQ(level.error("distance", {level.object(4), level.object(1)}),
              "game::Distance of an NPC the world does not host: 4");
    EXPECT_EQ(level.error("distance", {level.object(8), level.object(1)}),
              "game::Distance of a GOBJ that is not an actor (+e4 not hosted): 8");
    EXPECT_EQ(level.error("distance", {word(0), level.object(1)}),
              "game::Distance without a live GOBJ");
    // Here the parameter types are what the host rejects; in distance_int below it is the integer
    // result.
    EXPECT_EQ(level.error("distance_players", {level.component(1), level.component(1)}),
              "Unsupported native parameter: game::Distance(object:Player, object:Player) -> "
              "primitive:2");
    EXPECT_EQ(level.error("distance_int", {level.object(7), level.object(7)}),
              "Unsupported native signature: game::Distance(object:GOBJ, object:GOBJ) -> "
              "primitive:1");
    // Cleared at the end, since most of the distances above are measured to the player.
    level.world.on_player_position = nullptr;
    EXPECT_EQ(level.error("distance", {level.object(1), level.object(7)}),
              "game::Distance: the world has no player actor");
}

TEST(MissionActorNatives, RandomNumbers) {
    Level level;
    // The hook captures this by reference, so a new value assigned later takes effect at the next
    // draw. Half here means half of 2^31.
    std::uint32_t draw = 0x40000000;  // one half of the range
    level.world.on_next_random = [&] { return draw; };
    EXPECT_EQ(as_float(level.call("random1", {real(0.0f)})), 0.0f);
    // The result is a whole number although it is returned as a float: half of the range below
    // 10.9 gives 5.
    EXPECT_EQ(as_float(level.call("random1", {real(10.9f)})), 5.0f);
    // Equal bounds leave an empty range, and the result is the lower bound cut to a whole number,
    // 3.
    EXPECT_EQ(as_float(level.call("random2", {real(3.9f), real(3.9f)})), 3.0f);
    // The range is 8 wide, so half of it is 4, and -4 + 4 = 0.
    EXPECT_EQ(as_float(level.call("random2", {real(-4.0f), real(4.0f)})), 0.0f);
    draw = 0x7FFFFFFF;
    // Even the largest draw stays below the bound: with 7 the highest result is 6.
    EXPECT_EQ(as_float(level.call("random1", {real(7.0f)})), 6.0f);
    EXPECT_EQ(level.error("random1", {real(3e9f)}),
              "game::RandomInt: bound outside the integer range");
    EXPECT_EQ(level.error("random_int", {word(3)}),
              "Unsupported native signature: game::RandomInt(primitive:1) -> primitive:2");

    // Without a seed from the world nothing is served, and set_random_seed must not be called with
    // a made-up value.
    level.call("randomize", {});
    EXPECT_FALSE(level.served());
    EXPECT_TRUE(level.world.calls_of("set_random_seed").empty());
    level.world.on_randomize_seed = [] { return std::optional<std::uint32_t>(99); };
    level.world.on_set_random_seed = [](std::uint32_t) { return true; };
    // With both hooks set, the 99 from on_randomize_seed is passed on to set_random_seed.
    level.call("randomize", {});
    EXPECT_TRUE(level.served());
    EXPECT_EQ(level.world.calls_of("set_random_seed"),
              std::vector<std::string>{"set_random_seed(99)"});

    level.call("print", {Value{std::string("hello")}});
    EXPECT_TRUE(level.served());
}

}  // namespace mission_actor_natives_test

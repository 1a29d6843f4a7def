/*
 * Calls natives on a mission script host and checks where each call ends: its returned value or
 * error text, its entry in the host's call log, and any call passed on to the recording world. A
 * test declares its natives, builds the script, then hands the script and one of its functions to
 * the host. Level supplies a host over player 1, NPC 2 and object 3. The call log and team table
 * last for a whole test, so later checks depend on the calls before them. The signature text and
 * the default team table are tested without a host.
 */
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_script_host.h"
#include "recording_mission_npcs.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_native_dispatch_test {

using tovik::Function;
using tovik::kTypeFloat;
using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::RuntimeObjectHandle;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionNpcs;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// A word is 32 bare bits: a signed number goes in by cast, so -1 becomes 0xFFFFFFFF, and a float
// goes in by its bit pattern. The caller must pick the form the native's parameter expects.
Value word(std::uint32_t w) {
    return Value{w};
}

// The word a native answered; none for no value (a non-word fails the test).
std::optional<std::uint32_t> answer(const std::optional<Value>& value) {
    if (!value) return std::nullopt;
    // get_if gives null for any other alternative, so a handle or string is reported as a test
    // failure; std::get would throw out of the test instead.
    const auto* w = std::get_if<std::uint32_t>(&*value);
    EXPECT_NE(w, nullptr);
    return w ? std::optional<std::uint32_t>(*w) : std::nullopt;
}

// One module declaring natives of any signature, with the object types GOBJ
// and NPC.
struct Natives {
    ScriptBuilder builder;
    // Members are initialized in declaration order, so builder must stay above gobj and npc, whose
    // initializers register their types through it.
    std::uint32_t gobj = builder.type(tovik::ScriptType{"GOBJ", false, std::nullopt, {}});
    std::uint32_t npc = builder.type(tovik::ScriptType{"NPC", false, std::nullopt, {}});
    std::vector<std::uint32_t> declared;
    Script script;

    // The returned number is a position in declared, not the builder's own index; operator[]
    // translates between them. Since nothing is looked up by name, one name can be declared
    // several times with different signatures, as with game::Unknown below.
    std::size_t add(const std::string& name, std::vector<std::uint32_t> params,
                    std::uint32_t result) {
        declared.push_back(builder.native(name, std::move(params), result));
        return declared.size() - 1;
    }
    // Has to run after the last add and before the first operator[], which reads script through
    // the checked at() and finds no function in it until then.
    void build() { script = builder.build(); }
    const Function& operator[](std::size_t i) const { return script.functions.at(declared.at(i)); }
};

// The host works on this very world, so a callback set on it after construction still takes
// effect. Members are destroyed in reverse order, which removes the host while the world it refers
// to still exists.
struct Level {
    RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;

    Level() {
        tovik::PopulationNpc player;
        player.id = 1;
        tovik::PopulationNpc guard;
        guard.id = 2;
        // The order counts, because the first NPC is the player. The footstep test relies on it:
        // ID 1 leads to the world and ID 2 to the NPC interface. The records must be in place
        // before the host is made from them.
        population.npcs = {player, guard};
        tovik::PopulationObject crate;
        crate.id = 3;
        crate.kind = 1;
        population.objects = {crate};
        host = std::make_unique<MissionScriptHost>(std::map<std::string, Script>{}, population,
                                                   world, tovik::MissionObjectiveInputs{});
    }
    Value object(std::uint32_t id) const {
        // With the projection bit the registry gives the handle of the world object itself; a bare
        // ID, as used for player 50 further down, gives the controller.
        return Value{
            host->objects.registry.lookup(id | tovik::RuntimeObjectRegistry::kProjectionBit)};
    }
};

// Object types are written by name and the others by number, so a float parameter reads
// primitive:2 and a missing result primitive:4. Error messages and the call log use the same text,
// so a change of format breaks expectations in many tests.
TEST(MissionNativeDispatch, SignatureText) {
    Natives natives;
    const auto get_gobj = natives.add("GetGobj", {}, natives.gobj);
    const auto footsteps =
        natives.add("game::SetFootstepSoundRadius", {natives.gobj, kTypeFloat}, kTypeNone);
    natives.build();
    EXPECT_EQ(tovik::native_signature_text(natives.script, natives[get_gobj]),
              "GetGobj() -> object:GOBJ");
    EXPECT_EQ(tovik::native_signature_text(natives.script, natives[footsteps]),
              "game::SetFootstepSoundRadius(object:GOBJ, primitive:2) -> primitive:4");
}

// A void native that nobody serves can be passed over, but a native with a result cannot, as the
// script would need a value. The two game::Unknown declarations differ only in their result type,
// and that alone decides between a logged call and an error.
TEST(MissionNativeDispatch, UnservedNatives) {
    Level level;
    Natives natives;
    const auto void_unknown = natives.add("game::Unknown", {kTypeInt}, kTypeNone);
    const auto int_unknown = natives.add("game::Unknown", {kTypeInt}, kTypeInt);
    const auto enable = natives.add("Enable", {natives.gobj}, kTypeNone);
    const auto objective_three =
        natives.add("game::IsObjectiveComplete", {natives.gobj, 7, kTypeInt}, kTypeInt);
    natives.build();
    MissionScriptHost& host = *level.host;
    EXPECT_EQ(host.call(natives.script, natives[void_unknown], {word(4)}), std::nullopt);
    EXPECT_EQ(host.call(natives.script, natives[enable], {level.object(3)}), std::nullopt);
    EXPECT_EQ(error_of([&] { host.call(natives.script, natives[int_unknown], {word(4)}); }),
              "Unhosted non-void native game::Unknown(primitive:1) -> primitive:1");
    EXPECT_EQ(error_of([&] {
                  host.call(natives.script, natives[objective_three],
                            {level.object(1), Value{std::string("k")}, word(0)});
              }),
              "Unhosted non-void native game::IsObjectiveComplete(object:GOBJ, primitive:7, "
              "primitive:1) -> primitive:1");
    // Only the void calls are logged; a failed call leaves no record.
    ASSERT_EQ(host.mission_calls.size(), 2u);
    EXPECT_FALSE(host.mission_calls[0].served);
    EXPECT_FALSE(host.mission_calls[0].result.has_value());
    EXPECT_EQ(host.unserved_call_count(), 2u);
    EXPECT_TRUE(host.interface_calls.empty());
}

TEST(MissionNativeDispatch, CallLogKeepsActivityAndArgumentTexts) {
    Level level;
    Natives natives;
    const auto note = natives.add("game::Note", {kTypeInt, 3, natives.gobj}, kTypeNone);
    const auto enemy = natives.add("game::TeamEnemy", {kTypeInt, kTypeInt}, kTypeInt);
    natives.build();
    MissionScriptHost& host = *level.host;
    // The host's current activity is stored with each call, so the first record keeps this text
    // after the field changes to "running".
    host.activity = "HotboxMsg 3 -> 7";
    // One argument of each form: the word prints as unsigned decimal, the tab in the string
    // becomes an escape, and the handle prints its three numbers as 2:7/12. Strings and handles
    // are quoted in the log, words are not.
    host.call(
        natives.script, natives[note],
        {word(4294967295u), Value{std::string("a\tb")}, Value{RuntimeObjectHandle{2, 7, 12}}});
    host.activity = "running";
    // Teams 0 and 4 are enemies in the default table, hence the logged result "1". This call is
    // served, which leaves the note above as the single unserved one.
    host.call(natives.script, natives[enemy], {word(0), word(4)});
    ASSERT_EQ(host.mission_calls.size(), 2u);
    const auto& first = host.mission_calls[0];
    EXPECT_EQ(first.activity, "HotboxMsg 3 -> 7");
    EXPECT_EQ(first.native, "game::Note(primitive:1, primitive:3, object:GOBJ) -> primitive:4");
    EXPECT_EQ(first.arguments,
              (std::vector<std::string>{"4294967295", "\"a\\u0009b\"", "\"runtime 2:7/12\""}));
    const auto& second = host.mission_calls[1];
    EXPECT_EQ(second.activity, "running");
    EXPECT_EQ(second.result, std::optional<std::string>("1"));
    EXPECT_TRUE(second.served);
    EXPECT_EQ(host.unserved_call_count(), 1u);
}

TEST(MissionNativeDispatch, StaleDepartedPlayerIsSkippedForAnyName) {
    Level level;
    MissionScriptHost& host = *level.host;
    host.set_network_context(true, true);
    host.register_remote_player(50);
    // The handle has to be looked up while the player is registered. Unregistering returns the
    // owner handle, and the player stays retained until destroy_retained_player is given that
    // handle.
    const RuntimeObjectHandle controller = host.objects.registry.lookup(50);
    const RuntimeObjectHandle owner = host.unregister_remote_player(50);
    Natives natives;
    const auto enemy = natives.add("game::TeamEnemy", {kTypeInt, kTypeInt}, kTypeInt);
    const auto unknown_int = natives.add("game::Nowhere", {natives.gobj}, kTypeInt);
    const auto unknown_void = natives.add("game::Nowhere", {natives.gobj}, kTypeNone);
    natives.build();
    // Still retained: the handle is live and passes on.
    EXPECT_EQ(
        error_of([&] { host.call(natives.script, natives[unknown_int], {Value{controller}}); }),
        "Unhosted non-void native game::Nowhere(object:GOBJ) -> primitive:1");
    EXPECT_EQ(host.destroy_retained_player(owner), 1u);
    // The call that threw above now answers 0, so the check for a departed player's handle comes
    // before the error for an unknown name. The void form returns nothing.
    EXPECT_EQ(answer(host.call(natives.script, natives[unknown_int], {Value{controller}})), 0u);
    EXPECT_EQ(host.call(natives.script, natives[unknown_void], {Value{controller}}), std::nullopt);
    // The stale handle stands second, where an integer is declared. The answer is 0 although team
    // 0 may have enemies and although a handle is no integer word, so the skip applies to a served
    // name too.
    EXPECT_EQ(answer(host.call(natives.script, natives[enemy], {word(0), Value{controller}})), 0u);
    ASSERT_EQ(host.mission_calls.size(), 3u);
    for (const auto& call : host.mission_calls) EXPECT_FALSE(call.served) << call.native;
    EXPECT_EQ(host.mission_calls[0].result, std::optional<std::string>("0"));
}

TEST(MissionNativeDispatch, FootstepSoundRadius) {
    Level level;
    RecordingMissionNpcs npcs;
    Natives natives;
    const auto good =
        natives.add("game::SetFootstepSoundRadius", {natives.gobj, kTypeFloat}, kTypeNone);
    const auto short_one = natives.add("game::SetFootstepSoundRadius", {natives.gobj}, kTypeNone);
    const auto npc_first =
        natives.add("game::SetFootstepSoundRadius", {natives.npc, kTypeFloat}, kTypeNone);
    natives.build();
    MissionScriptHost& host = *level.host;
    // The float travels as its bits, here 0x40200000, and shows up as 2.5 again in the recorded
    // calls.
    const Value radius = word(std::bit_cast<std::uint32_t>(2.5f));
    // The four refusals have texts of their own: wrong parameter count, wrong parameter type, a
    // live object that is no actor, and no object at all. They throw, so the log further down
    // holds just the three calls that follow.
    EXPECT_EQ(
        error_of([&] { host.call(natives.script, natives[short_one], {level.object(1)}); }),
        "Unsupported native signature: game::SetFootstepSoundRadius(object:GOBJ) -> primitive:4");
    EXPECT_EQ(
        error_of([&] {
            host.call(natives.script, natives[npc_first], {level.object(1), radius});
        }),
        "Unsupported native parameter: game::SetFootstepSoundRadius(object:NPC, primitive:2) -> "
        "primitive:4");
    EXPECT_EQ(
        error_of([&] {
            host.call(natives.script, natives[good], {level.object(3), radius});
        }),
        "unhosted(0x00169b70): game::SetFootstepSoundRadius on a GOBJ that is not an actor (3): "
        "its controller +58 is not hosted");
    EXPECT_EQ(
        error_of([&] {
            host.call(natives.script, natives[good], {word(0), radius});
        }),
        "game::SetFootstepSoundRadius (00169b70) without a live GOBJ (the original reads +58 of "
        "it)");
    host.call(natives.script, natives[good], {level.object(1), radius});  // the player: world
    host.call(natives.script, natives[good], {level.object(2), radius});  // no NPC interface
    // From here NPC 2 reaches the interface, and the served flag follows the true returned by its
    // callback. The same call one step earlier found no interface and, being void, went unserved
    // without an error.
    level.world.on_script_npcs = [&npcs] { return &npcs; };
    npcs.on_set_footstep_sound_radius = [](std::uint32_t, float) { return true; };
    host.call(natives.script, natives[good], {level.object(2), radius});
    EXPECT_EQ(level.world.calls_of("set_player_footstep_radius"),
              (std::vector<std::string>{"set_player_footstep_radius(2.5)"}));
    EXPECT_EQ(npcs.calls_of("set_footstep_sound_radius"),
              (std::vector<std::string>{"set_footstep_sound_radius(2, 2.5)"}));
    ASSERT_EQ(host.mission_calls.size(), 3u);
    EXPECT_FALSE(host.mission_calls[0].served);  // the world has no footstep service
    EXPECT_FALSE(host.mission_calls[1].served);
    EXPECT_TRUE(host.mission_calls[2].served);
}

TEST(MissionNativeDispatch, TeamNatives) {
    Level level;
    Natives natives;
    const auto enemy = natives.add("game::TeamEnemy", {kTypeInt, kTypeInt}, kTypeInt);
    const auto set = natives.add("game::TeamSetEnemy", {kTypeInt, kTypeInt}, kTypeNone);
    const auto del_players = natives.add("game::TeamDelEnemyAllPlayers", {kTypeInt}, kTypeNone);
    const auto set_npcs = natives.add("game::TeamSetEnemyAllNpcs", {kTypeInt}, kTypeNone);
    const auto set_void_enemy = natives.add("game::TeamEnemy", {kTypeInt, kTypeInt}, kTypeNone);
    natives.build();
    MissionScriptHost& host = *level.host;
    auto is_enemy = [&](std::int32_t a, std::int32_t b) {
        return answer(
            host.call(natives.script, natives[enemy],
                      {word(static_cast<std::uint32_t>(a)), word(static_cast<std::uint32_t>(b))}));
    };
    struct Case {
        std::int32_t row, column;
        std::uint32_t answer;
    };
    // By default two teams are enemies when exactly one of them is below 4: 0 and 4 are, 0 and 1
    // or 4 and 5 are not. Reading with an index outside 0-15 answers 0, while writing with one
    // throws.
    for (const Case& c : std::vector<Case>{
             {0, 4, 1}, {4, 0, 1}, {0, 1, 0}, {4, 5, 0}, {4, 4, 0}, {-1, 3, 0}, {3, 16, 0}}) {
        EXPECT_EQ(is_enemy(c.row, c.column), std::optional<std::uint32_t>(c.answer))
            << c.row << "," << c.column;
    }
    // The table is stored row by row, so row 5, column 6 is entry 86. Setting an enemy turns on
    // the lowest bit alone, which makes 0xF0 into 0xF1.
    host.team_table[5 * 16 + 6] = 0xF0;  // the unused bits survive a write
    host.call(natives.script, natives[set], {word(5), word(6)});
    EXPECT_EQ(host.team_table[5 * 16 + 6], 0xF1);
    EXPECT_EQ(is_enemy(5, 6), std::optional<std::uint32_t>(1));
    // The relation has a direction: writing (5, 6) leaves (6, 5) as it was.
    EXPECT_EQ(is_enemy(6, 5), std::optional<std::uint32_t>(0));
    // Clears row 7 in the player columns 0 to 3. The opposite entries, from each player's row to
    // column 7, keep their default of 1.
    host.call(natives.script, natives[del_players], {word(7)});
    for (std::int32_t player = 0; player < 4; ++player) {
        EXPECT_EQ(is_enemy(7, player), std::optional<std::uint32_t>(0));
        EXPECT_EQ(is_enemy(player, 7), std::optional<std::uint32_t>(1));
    }
    host.call(natives.script, natives[set_npcs], {word(0)});
    EXPECT_EQ(is_enemy(0, 15), std::optional<std::uint32_t>(1));
    // Copied so that the four refused writes below can be shown to leave the whole table
    // unchanged. With both indexes bad, as in (-1, 99), the row is the one reported, and it prints
    // as a signed number.
    const tovik::TeamTable before = host.team_table;
    EXPECT_EQ(error_of([&] {
                  host.call(natives.script, natives[set], {word(16), word(2)});
              }),
              "Team index outside 0-15: 16");
    EXPECT_EQ(error_of([&] {
                  host.call(natives.script, natives[set], {word(0xFFFFFFFFu), word(99)});
              }),
              "Team index outside 0-15: -1");
    EXPECT_EQ(error_of([&] {
                  host.call(natives.script, natives[set], {word(2), word(99)});
              }),
              "Team index outside 0-15: 99");
    EXPECT_EQ(error_of([&] { host.call(natives.script, natives[set_npcs], {word(16)}); }),
              "Team index outside 0-15: 16");
    EXPECT_EQ(host.team_table, before);
    // A known name with the wrong result type is a signature error, even for a void declaration;
    // it does not fall back to the quiet unserved path of unknown void natives.
    EXPECT_EQ(
        error_of([&] {
            host.call(natives.script, natives[set_void_enemy], {word(0), word(1)});
        }),
        "Unsupported native signature: game::TeamEnemy(primitive:1, primitive:1) -> primitive:4");
    EXPECT_EQ(error_of([&] {
                  host.call(natives.script, natives[set], {Value{std::string("x")}, word(1)});
              }),
              "Objective callback expected an integer word");
}

TEST(TeamTable, DefaultAndRange) {
    tovik::TeamTable table{};
    tovik::default_team_table(table);
    for (std::uint32_t r = 0; r < 16; ++r) {
        // Rows are unsigned and columns signed here. A row of 0xFFFFFFFF is therefore a huge
        // index, not -1, and the lookup after the loops must answer false for it.
        for (std::int32_t c = 0; c < 16; ++c) {
            EXPECT_EQ(tovik::teams_are_enemies(table, r, c), (r < 4) != (c < 4)) << r << "," << c;
        }
    }
    EXPECT_FALSE(tovik::teams_are_enemies(table, 16, 0));
    EXPECT_FALSE(tovik::teams_are_enemies(table, 0xFFFFFFFFu, 5));
}

}  // namespace mission_native_dispatch_test

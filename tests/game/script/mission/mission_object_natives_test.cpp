/*
 * Calls mission script natives through MissionScriptHost and checks what comes back: the return
 * value, the exact error text, the served flag and the calls the recording world logged. Level
 * sets up the numbered records, and its call() builds a one-native script for each call, so a test
 * picks the signature as well as the arguments. The world log and host state build up over the
 * life of a Level, so tests either start a new Level or clear the log before comparing. Callbacks
 * set on the world, NPC side or host partway through a test change the outcome of later calls,
 * which makes statement order matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "localization.h"
#include "mission_native_level.h"
#include "mission_script_host.h"
#include "recording_mission_npcs.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_object_natives_test {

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

// Type index that call() declares for a parameter written "key"; the matching argument is a Value
// holding a std::string.
constexpr std::uint32_t kStrictText = 7;

using tovik::test::word;

// Builds a table with a single entry, key "open". std::copy does no bounds check, so a longer key
// must still fit in e.key.
tovik::Localization texts() {
    tovik::StringPool pool;
    tovik::StringPoolEntry e;
    const std::string key = "open";
    std::copy(key.begin(), key.end(), e.key.begin());
    e.text = "Open the gate";
    pool.entries.push_back(e);
    return tovik::Localization(pool);
}

// Player 1, NPC 2, a GameGOBJ 3, a lift 5 (type 3), generator 20, fire zone
// 21, particle placement 22, sound object 23, hotbox 24, event object 25,
// event light 26.
struct Level : tovik::test::MissionNativeLevel {
    // call() declares these names afresh in each script it builds. A parameter type missing here
    // makes local.at() throw std::out_of_range before the native is reached.
    std::map<std::string, std::uint32_t> types;

    // With with_texts false, inputs.localization is left unset, which is a different case from a
    // table that lacks the key; the Hotboxes test covers both.
    explicit Level(bool with_texts = true) {
        add(population.npcs, {1, 2});
        add_object(3, 1);
        add_object(5, 3);
        add(population.generators, {20});
        add(population.fire_zones, {21});
        // 22 is the record that ScaleBBox later accepts as a PARTICLE_GOBJ receiver.
        add(population.players, {22});
        add(population.sound_objects, {23});
        add(population.hotboxes, {24});
        add(population.event_objects, {25});
        add(population.event_lights, {26});
        tovik::MissionObjectiveInputs inputs;
        if (with_texts) inputs.localization = texts();
        for (const char* name :
             {"Generator", "FireObj", "PARTICLE_GOBJ", "SoundGOBJ", "GameGOBJ", "NIEventOBJ",
              "NIEventLight", "Hotbox", "GOBJ", "NPC", "AI", "Player", "GameGobjController"}) {
            types[name] = object_type(name);
        }
        open(std::move(inputs));
    }
    // Declares `name` in a script of its own (its parameters: type names,
    // "float", "int" or "key"; result 100 a Hotbox, 101 a GOBJ) and calls it.
    std::optional<Value> call(const std::string& name, std::vector<std::string> params,
                              std::uint32_t result, std::vector<Value> arguments) {
        ScriptBuilder one_call;
        std::vector<std::uint32_t> indexes;
        // Type indexes belong to one script's own table, so the name-to-index map is rebuilt for
        // every call and is never carried over from another script.
        std::map<std::string, std::uint32_t> local;
        for (const auto& [type, index] : types) {
            local[type] = one_call.type(tovik::ScriptType{type, false, std::nullopt, {}});
        }
        for (const std::string& p : params) {
            indexes.push_back(p == "float" ? kTypeFloat
                              : p == "int" ? kTypeInt
                              : p == "key" ? kStrictText
                                           : local.at(p));
        }
        // 100 and 101 are markers, needed because the real indexes exist only once this script's
        // types are declared. Other results, such as kTypeNone or kTypeInt, pass through
        // unchanged.
        if (result == 100) result = local.at("Hotbox");
        if (result == 101) result = local.at("GOBJ");
        const std::uint32_t index = one_call.native(name, indexes, result);
        scripts.push_back(std::make_unique<Script>(one_call.build()));
        return host->call(*scripts.back(), scripts.back()->functions.at(index), arguments);
    }
    // Returns the message as error_of reports it, so tests can match the whole text. The lambda
    // moves from params and arguments, so it must run no more than once per call to error().
    std::string error(const std::string& name, std::vector<std::string> params,
                      std::uint32_t result, std::vector<Value> arguments) {
        return error_of([&] { call(name, std::move(params), result, std::move(arguments)); });
    }
    // Each script sits behind a unique_ptr, so its address stays the same when the vector grows
    // with later calls.
    std::vector<std::unique_ptr<Script>> scripts;
};

// One row per receiver: the world operation a method reaches with its
// arguments, and the served flag while the world answers its default (false).
TEST(MissionObjectNatives, ReceiversReachTheirOperations) {
    // calls is the full expected world log in order, not a subset; an empty list means the native
    // must not reach the world at all.
    struct Case {
        std::string name;
        std::string receiver;
        std::uint32_t id;
        std::vector<std::string> calls;
        bool served;
    };
    // The record decides as well as the declared type: Disable on a GameGOBJ reaches the hotbox
    // operation for 24 but nothing for 5. Mind the flags too: ActivateCamera sends false and
    // DeactivateCamera sends true, while Play sends true only for the NIEventLight row.
    const std::vector<Case> cases = {
        // Enable on every receiver, with the generator world installed, is
        // the play NPC tests' table; here the generator operations are absent.
        {"Enable", "Generator", 20, {"generator_world()"}, false},
        {"Disable", "FireObj", 21, {"set_fire_enabled(21, false)"}, false},
        {"Disable", "GameGOBJ", 24, {"set_hotbox_enabled(24, false)"}, false},
        {"Disable", "GameGOBJ", 5, {}, false},
        {"Trigger", "SoundGOBJ", 23, {"sound_object(23, true)"}, false},
        {"KillSnd", "SoundGOBJ", 23, {"sound_object(23, false)"}, false},
        {"Reset", "NIEventOBJ", 25, {"reset_event_object(25)"}, false},
        {"Stop", "NIEventOBJ", 25, {"stop_event_object(25)"}, false},
        {"SetEndState", "NIEventOBJ", 25, {"end_event_object(25)"}, false},
        {"ActivateCamera", "NIEventOBJ", 25, {"set_event_camera(25, false)"}, false},
        {"DeactivateCamera", "NIEventOBJ", 25, {"set_event_camera(25, true)"}, false},
        {"Play", "NIEventOBJ", 25, {"play_event_object(25, false)"}, false},
        {"Play", "NIEventLight", 26, {"play_event_object(26, true)"}, false},
        {"Pause", "Generator", 20, {"generator_world()"}, false},
    };
    for (const Case& c : cases) {
        // A new Level per row keeps the log and the served flag free of earlier rows, which the
        // whole-list comparison relies on.
        Level level;
        EXPECT_EQ(level.call(c.name, {c.receiver}, kTypeNone, {level.object(c.id)}), std::nullopt);
        EXPECT_EQ(level.world.call_texts(), c.calls) << c.name << " " << c.receiver;
        EXPECT_EQ(level.served(), c.served) << c.name << " " << c.receiver;
    }
    Level level;
    // The float travels as its raw bits: 0x3FC00000 has exponent 127 and fraction 0.5, so it is
    // 1.5, the number expected in the log.
    level.call("ScaleBBox", {"PARTICLE_GOBJ", "float"}, kTypeNone,
               {level.object(22), word(0x3FC00000u)});
    EXPECT_EQ(level.world.call_texts(), std::vector<std::string>{"scale_particle_object(22, 1.5)"});
    // The game object's own enable state.
    level.call("Disable", {"GameGOBJ"}, kTypeNone, {level.object(3)});
    EXPECT_EQ(level.host->object_enable_states, (std::map<std::uint32_t, bool>{{3, false}}));
    // Object 5 was added with type 3, and disabling it must add no entry. Comparing the whole map
    // would reveal a stray key 5.
    level.call("Disable", {"GameGOBJ"}, kTypeNone, {level.object(5)});
    EXPECT_EQ(level.host->object_enable_states, (std::map<std::uint32_t, bool>{{3, false}}));
}

// The stages build on each other: refusals by record kind, then no generator world, a world
// without operations, installed operations, and lastly a find that denies the ID. Moving a block
// changes which error the later calls meet.
TEST(MissionObjectNatives, ReceiverRefusalsAndGenerators) {
    Level level;
    // The handle itself is fine here; 25 is refused because its record is of another kind than the
    // declared NIEventLight.
    EXPECT_EQ(level.error("Play", {"NIEventLight"}, kTypeNone, {level.object(25)}),
              "Play(NIEventLight) on a record that is not an NIL: object: 25");
    EXPECT_EQ(level.error("Enable", {"FireObj"}, kTypeNone, {level.object(23)}),
              "Enable(FireObj) on a record that is not a FIR: zone: 23");
    // The declared signature is part of the lookup, so a receiver type without this native is
    // refused even though 25 accepts SetEndState as an NIEventOBJ. The kTypeNone result prints as
    // primitive:4.
    EXPECT_EQ(level.error("SetEndState", {"GOBJ"}, kTypeNone, {level.object(25)}),
              "Unsupported native parameter: SetEndState(object:GOBJ) -> primitive:4");
    EXPECT_EQ(level.error("Enable", {"PARTICLE_GOBJ"}, kTypeNone, {level.component(2)}),
              "Enable(PARTICLE_GOBJ) without a live particle object");
    EXPECT_EQ(level.error("Pause", {"Generator"}, kTypeNone, {level.object(21)}),
              "Pause(Generator) on a record that is not a generator: 21");
    // EnableBy never reads its GOBJ: a stale one changes nothing.
    const Value stale = level.object(3);
    level.host->objects.registry.unregister(3);
    // Drops whatever the calls above logged, so the comparison below sees EnableBy alone.
    level.world.calls.clear();
    level.call("EnableBy", {"Generator", "GOBJ"}, kTypeNone, {level.object(20), stale});
    EXPECT_FALSE(level.served());
    EXPECT_EQ(level.world.call_texts(), std::vector<std::string>{"generator_world()"});
    // A world with generators: the natives need the generator operations, which
    // this seam names. The generator world is never touched, so any address
    // stands for it.
    int generators = 0;
    level.world.on_generator_world = [&] {
        return reinterpret_cast<tovik::GeneratorWorld*>(&generators);
    };
    EXPECT_EQ(level.error("EnableBy", {"Generator", "GOBJ"}, kTypeNone, {level.object(20), stale}),
              "EnableBy(Generator): the generator world's operations are not hosted "
              "(GeneratorWorld::find of 20)");

    // With the operations installed each native reaches its own, on the
    // world the script world gives.
    std::vector<std::string> ops;
    // Compares addresses as void pointers and reads nothing through them, since there is no
    // GeneratorWorld object behind the reference.
    const auto on_world = [&](tovik::GeneratorWorld& world) {
        EXPECT_EQ(static_cast<void*>(&world), static_cast<void*>(&generators));
    };
    auto& bundle = level.host->generator_ops;
    // Answers true for 20 only, and also checks that the host passed on the world it got from
    // on_generator_world.
    bundle.find = [&](tovik::GeneratorWorld& world, std::uint32_t id) {
        on_world(world);
        return id == 20;
    };
    // std::to_string turns the bool into 1 or 0, so switching 20 on is logged as "enabled 20 1"
    // and pausing it as "paused 20 1".
    bundle.set_enabled = [&](tovik::GeneratorWorld&, std::uint32_t id, bool on) {
        ops.push_back("enabled " + std::to_string(id) + " " + std::to_string(on));
    };
    bundle.set_paused = [&](tovik::GeneratorWorld&, std::uint32_t id, bool on) {
        ops.push_back("paused " + std::to_string(id) + " " + std::to_string(on));
    };
    bundle.reset_pulse = [&](tovik::GeneratorWorld&, std::uint32_t id) {
        ops.push_back("reset " + std::to_string(id));
    };
    struct Case {
        std::string name;
        std::string op;
    };
    // Enable and EnableAnon must end in the same operation, as must Disable and DisableAnon. The
    // Level is shared by all rows, so ops is emptied each round.
    for (const Case& c : std::vector<Case>{{"Enable", "enabled 20 1"},
                                           {"EnableAnon", "enabled 20 1"},
                                           {"DisableAnon", "enabled 20 0"},
                                           {"Disable", "enabled 20 0"},
                                           {"Pause", "paused 20 1"},
                                           {"Unpause", "paused 20 0"},
                                           {"ResetPulse", "reset 20"}}) {
        ops.clear();
        level.call(c.name, {"Generator"}, kTypeNone, {level.object(20)});
        EXPECT_TRUE(level.served()) << c.name;
        EXPECT_EQ(ops, std::vector<std::string>{c.op}) << c.name;
    }
    ops.clear();
    // The stale second argument is still accepted now that the operation really runs.
    level.call("DisableBy", {"Generator", "GOBJ"}, kTypeNone, {level.object(20), stale});
    EXPECT_EQ(ops, std::vector<std::string>{"enabled 20 0"});
    // A slot left empty is named; the world not hosting the ID is refused.
    EXPECT_EQ(level.error("SetMinSpawnDistance", {"Generator", "float"}, kTypeNone,
                          {level.object(20), word(0x40400000u)}),
              "GeneratorScriptHost: the host has no set_min_spawn_distance service.");
    // set_paused is still installed, yet Pause must fail, because a denied ID stops the native
    // before its operation.
    bundle.find = [](tovik::GeneratorWorld&, std::uint32_t) { return false; };
    EXPECT_EQ(level.error("Pause", {"Generator"}, kTypeNone, {level.object(20)}),
              "Pause(Generator) on a generator the world does not host: 20");
}

TEST(MissionObjectNatives, Hotboxes) {
    Level level;
    // Record 24 is a valid hotbox; the refusal comes from the declared result, since Occupied is
    // accepted with kTypeInt and not with kTypeNone.
    EXPECT_EQ(level.error("Occupied", {"Hotbox"}, kTypeNone, {level.object(24)}),
              "Unsupported hotbox native: Occupied(object:Hotbox) -> primitive:4");
    EXPECT_EQ(level.call("Enable", {"Hotbox", "int"}, kTypeNone, {level.object(24), word(1)}),
              std::nullopt);
    EXPECT_FALSE(level.served());
    // The log has not been cleared since the Level was made, so this also shows that the refused
    // Occupied call left no trace.
    EXPECT_TRUE(level.world.calls.empty());
    EXPECT_EQ(level.error("Occupied", {"Hotbox"}, kTypeInt, {level.object(3)}),
              "Hotbox native on a non-hotbox record: 3");
    EXPECT_EQ(level.error("Occupied", {"Hotbox"}, kTypeInt, {level.object(24)}),
              "Occupied(Hotbox) on a box the world does not host: 24");
    // Without this callback the world has no answer and the native reports the box as not hosted.
    // An optional holding true is an answer, and comes back to the script as the word 1.
    level.world.on_hotbox_occupied = [](std::uint32_t) { return std::optional<bool>(true); };
    EXPECT_EQ(
        std::get<std::uint32_t>(*level.call("Occupied", {"Hotbox"}, kTypeInt, {level.object(24)})),
        1u);

    // Leaves only the three message calls below in the log.
    level.world.calls.clear();
    level.call("SetInteractMessage", {"Hotbox", "key"}, kTypeNone,
               {level.object(24), Value{std::string("open")}});
    // A key that is absent from the table still reaches the world, as none, so it has the same
    // effect there as ClearInteractMessage.
    level.call("SetInteractMessage", {"Hotbox", "key"}, kTypeNone,
               {level.object(24), Value{std::string("nothing")}});
    level.call("ClearInteractMessage", {"Hotbox"}, kTypeNone, {level.object(24)});
    EXPECT_EQ(level.world.call_texts(), (std::vector<std::string>{
                                            "set_hotbox_interact_message(24, \"Open the gate\")",
                                            "set_hotbox_interact_message(24, none)",
                                            "set_hotbox_interact_message(24, none)",
                                        }));
    EXPECT_EQ(level.error("ClearInteractMessage", {"Hotbox"}, kTypeNone, {level.object(25)}),
              "ClearInteractMessage on a non-hotbox record: 25");

    // With no table at all the native stops earlier: nothing is sent, not even none, and the call
    // counts as not served.
    Level untranslated(false);
    untranslated.call("SetInteractMessage", {"Hotbox", "key"}, kTypeNone,
                      {untranslated.object(24), Value{std::string("open")}});
    EXPECT_FALSE(untranslated.served());
    EXPECT_TRUE(untranslated.world.calls.empty());
}

// component() gives the controller handle and object() the object handle for the same ID. These
// natives take the first and must return the second, so handing them an object handle is an error.
TEST(MissionObjectNatives, Controllers) {
    Level level;
    const RuntimeObjectHandle player_object = std::get<RuntimeObjectHandle>(level.object(1));
    EXPECT_EQ(std::get<RuntimeObjectHandle>(
                  *level.call("Gobj", {"GameGobjController"}, 101, {level.component(1)})),
              player_object);
    EXPECT_EQ(
        std::get<RuntimeObjectHandle>(*level.call("GetGOBJ", {"AI"}, 101, {level.component(2)})),
        std::get<RuntimeObjectHandle>(level.object(2)));
    EXPECT_EQ(std::get<RuntimeObjectHandle>(
                  *level.call("GetPlayerObject", {"Player"}, 101, {level.component(1)})),
              player_object);
    EXPECT_EQ(level.error("Gobj", {"GameGobjController"}, 101, {level.object(1)}),
              "GetGOBJ requires a live controller owner");
    // Component 1 is live but belongs to the player, so the AI native turns it down, while
    // GetPlayerObject accepted it above.
    EXPECT_EQ(level.error("GetGOBJ", {"AI"}, 101, {level.component(1)}),
              "GetGOBJ(AI) requires an AI controller handle");
    // A plain number in place of a handle must give an error text, not a failed variant access.
    EXPECT_EQ(level.error("GetPlayerObject", {"Player"}, 101, {word(4)}),
              "GetPlayerObject requires a controller handle");
    EXPECT_EQ(level.error("GetGOBJ", {"AI"}, kTypeInt, {level.component(2)}),
              "Unsupported native signature: GetGOBJ(object:AI) -> primitive:1");
}

// Follows one native through a refusing world, an accepting world and a network game. make reads
// the callbacks in force at the time of each call, so the same lambda gives different results as
// they are set.
TEST(MissionObjectNatives, MakeNpcInteractable) {
    Level level;
    level.npcs.on_interact_bounds = [](std::uint32_t id) {
        MissionScriptNpcs::InteractBounds bounds;
        // Only NPC 2 is reported as engaged; the bounds themselves are the same for every ID.
        bounds.engaged = id == 2;
        bounds.position = {10, 0, 20, 1};
        bounds.minimum = {-1, 0, -1, 0};
        bounds.maximum = {1, 10, 1, 0};
        return bounds;
    };
    const auto make = [&] {
        return level.call("game::MakeNPCInteractable", {"NPC"}, 100, {level.component(2)});
    };
    // The world refuses: the new ID stays registered as a hotbox.
    EXPECT_EQ(error_of(make),
              "game::MakeNPCInteractable: the world does not host run-time hotboxes");
    // Counted after the refused attempt, whose ID stays in kinds, so the check for kinds + 2
    // covers just the two successful calls.
    const std::size_t kinds = level.host->objects.kinds.size();
    level.world.on_create_runtime_hotbox = [](std::uint32_t, std::uint32_t,
                                              const tovik::HotboxBounds&) { return true; };
    const auto first = std::get<RuntimeObjectHandle>(*make());
    const auto second = std::get<RuntimeObjectHandle>(*make());
    EXPECT_NE(first.id, second.id);
    // The upper 16 bits of a new ID are fixed at 244, which puts the ID between 0xF40000 and
    // 0xF4FFFF, clear of the small IDs in Level.
    EXPECT_EQ(first.id >> 16, 244u);
    EXPECT_EQ(level.host->objects.kinds.at(first.id), "hotbox");
    EXPECT_EQ(level.host->objects.kinds.size(), kinds + 2);
    EXPECT_TRUE(level.host->objects.registry.is_live(first));
    const std::vector<std::string> created = level.world.calls_of("create_runtime_hotbox");
    // Three and not two, because the refused attempt was logged as well. It is created[0], so
    // created[1] belongs to first.
    ASSERT_EQ(created.size(), 3u);
    // The box is centred on the position (10, 0, 20): x runs 2.5 to each side, y 10 and z 4. That
    // is wider than the NPC's own bounds, which reach 1 on x and z. The 2 is the NPC's ID.
    EXPECT_EQ(created[1], "create_runtime_hotbox(" + std::to_string(first.id) +
                              ", 2, [7.5 -10 16 1 | 12.5 10 24 1])");
    EXPECT_EQ(error_of([&] {
                  level.call("game::MakeNPCInteractable", {"NPC"}, 100, {level.component(1)});
              }),
              "game::MakeNPCInteractable without a live AI component");
    EXPECT_EQ(error_of([&] {
                  level.call("game::MakeNPCInteractable", {"NPC"}, kTypeInt, {level.component(2)});
              }),
              "Unsupported native signature: game::MakeNPCInteractable(object:NPC) -> primitive:1");

    // A network game without the NPC hotbox sender fails before an ID is taken.
    level.host->set_network_context(true, true);
    // The sender is checked before an ID is registered, so kinds must not grow, unlike the refusal
    // by the world at the start.
    const std::size_t before = level.host->objects.kinds.size();
    EXPECT_EQ(error_of(make), "game::MakeNPCInteractable: unhosted cNetNPCMsgs 0x2a sender");
    EXPECT_EQ(level.host->objects.kinds.size(), before);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> sent;
    // Once a sender is set the same call succeeds, using the create callback installed earlier.
    level.host->send_npc_hotbox = [&](std::uint32_t npc, std::uint32_t hotbox) {
        sent.emplace_back(npc, hotbox);
    };
    const auto third = std::get<RuntimeObjectHandle>(*make());
    // Exactly one message goes out, with the NPC's ID first and the ID of the returned hotbox
    // second.
    EXPECT_EQ(sent, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{2, third.id}}));
}

}  // namespace mission_object_natives_test

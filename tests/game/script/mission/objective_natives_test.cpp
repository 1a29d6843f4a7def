/*
 * Checks the natives that mission scripts use to create, stage and finish objectives, with their
 * texts, map markers, HUD lines and network messages. Mission declares the natives in one script
 * and passes calls straight to the host, except add, which runs a small script function on a
 * virtual machine. Objectives live in the host and are named by a nonzero ID, while ID 0 is the
 * null objective. Inputs such as string pools and registrations are handed over when a Mission is
 * made, and network services must be installed before its first objective.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "awards_registration.h"
#include "error_text.h"
#include "hud_object.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"
#include "script_vm.h"

namespace objective_natives_test {

using tovik::kTypeInt;
using tovik::kTypeNone;
using tovik::MissionScriptHost;
using tovik::ObjectHandle;
using tovik::ObjectiveStages;
using tovik::Script;
using tovik::ScriptOp;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

// Both codes take a string value; this one marks the parameters that are looked up as keys in the
// string pools.
constexpr std::uint32_t kKey = 7;
constexpr std::uint32_t kText = 3;

Value word(std::uint32_t w) {
    return Value{w};
}
Value manager() {
    return Value{ObjectHandle{0, 0}};
}
// The first number follows the order in which Mission declares its types: ObjectiveMan is 0 and
// Objective is 1. The second is the objective's ID.
Value objective(std::uint32_t id) {
    return Value{ObjectHandle{1, id}};
}

// Row order matters, because a key's position is its pool ID: with OBJ_KEY and OBJ_B, OBJ_B has ID
// 1. Keys are stored in lower case, and the tests look them up in either case.
tovik::StringPool pool_of(const std::vector<std::pair<std::string, std::string>>& rows) {
    tovik::StringPool pool;
    for (const auto& [key, text] : rows) {
        tovik::StringPoolEntry entry;
        for (std::size_t i = 0; i < key.size(); ++i)
            entry.key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
        entry.text = text;
        pool.entries.push_back(entry);
    }
    return pool;
}

// A mission whose objective script declares every objective native.
struct Mission {
    RecordingMissionWorld world;
    tovik::Population population;
    std::unique_ptr<MissionScriptHost> host;
    ScriptBuilder b;
    // These two must stay the first types declared, since manager and objective build handles with
    // type numbers 0 and 1.
    std::uint32_t man = b.type(tovik::ScriptType{"ObjectiveMan", false, std::nullopt, {}});
    std::uint32_t obj = b.type(tovik::ScriptType{"Objective", false, std::nullopt, {}});
    std::map<std::string, std::uint32_t> natives;
    std::uint32_t gobj = 0;
    Script script;

    explicit Mission(tovik::MissionObjectiveInputs inputs = {}) {
        // Files each native's index under its name, so call can find it; a name declared twice
        // would keep only the later index.
        const auto declare = [this](const std::string& name, std::vector<std::uint32_t> params,
                                    std::uint32_t result) {
            natives[name] = b.native(name, std::move(params), result);
        };
        declare("game::GetObjectiveManager", {}, man);
        declare("game::GetString", {kKey}, kText);
        declare("game::AddObjective", {kKey}, kTypeNone);
        declare("AddObjective", {man, kTypeInt}, kTypeInt);
        declare("GetObjective", {man, kTypeInt}, obj);
        declare("SetCompleteString", {obj, kText}, kTypeNone);
        declare("SetMapString", {obj, kText}, kTypeNone);
        declare("IsComplete", {obj}, kTypeInt);
        declare("IsActive", {obj}, kTypeInt);
        declare("Succeed", {man, obj}, kTypeNone);
        declare("Fail", {man, obj}, kTypeNone);
        declare("StartStage", {man, kTypeInt}, kTypeNone);
        declare("Activate", {obj}, kTypeNone);
        declare("DestroyObjectives", {man}, kTypeNone);
        declare("game::IsMultiplayer", {}, kTypeInt);
        declare("SetMapLabel", {obj, kKey}, kTypeNone);
        declare("SetDisplayString", {man, kText}, kTypeNone);
        gobj = b.type(tovik::ScriptType{"GOBJ", false, std::nullopt, {}});
        declare("SetMapObject", {obj, gobj, kKey}, kTypeNone);
        declare("ClearMapObject", {obj}, kTypeNone);
        // A script that adds an objective to stage `arg 1` and returns its ID.
        b.function("objectives::Add", {kTypeInt}, kTypeInt);
        // Arguments are pushed from last to first: the stage goes on the stack, then the manager
        // that GetObjectiveManager returns, and AddObjective takes both. Its result is what ret
        // hands back.
        b.enter(0).arg(1).op(ScriptOp::load).call(natives["game::GetObjectiveManager"]);
        b.call(natives["AddObjective"]).ret(1);
        script = b.build();
        population.npcs.resize(1);
        population.npcs[0].id = 1;
        population.objects.resize(2);
        population.objects[0].id = 3;
        population.objects[1].id = 4;
        host = std::make_unique<MissionScriptHost>(std::map<std::string, Script>{}, population,
                                                   world, std::move(inputs));
    }
    std::optional<Value> call(const std::string& name, std::vector<Value> arguments) {
        return host->call(script, script.functions.at(natives.at(name)), arguments);
    }
    // Runs the fixture script's objectives::Add on a virtual machine.
    std::uint32_t add(std::int32_t stage) {
        // The machine is new each time, but objectives are held by the host, so IDs run on between
        // calls.
        tovik::Vm vm(script, *host, 100000, 16);
        vm.initialize();
        const std::optional<Value> id =
            vm.call_entry("objectives::Add", {word(static_cast<std::uint32_t>(stage))});
        return std::get<std::uint32_t>(*id);
    }
    std::uint32_t is(const char* native, std::uint32_t id) {
        return std::get<std::uint32_t>(*call(native, {objective(id)}));
    }
};

TEST(ObjectiveStages, BucketsStagesAndRemoval) {
    Mission m;
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(m.add(1), static_cast<std::uint32_t>(i));
    EXPECT_EQ(m.add(1), 0u);  // the 33rd of stage 1
    // The refused 33rd objective uses up no ID and leaves no prototype.
    EXPECT_EQ(m.host->objective_natives.stages().next_id(), 33u);
    EXPECT_EQ(m.host->objective_natives.configuration().prototypes().size(), 32u);
    // Stage -1 is a valid bucket, while -2 and 32 are outside the range and consume no ID: next_id
    // goes from 33 to 35 through the two accepted calls only.
    EXPECT_EQ(m.add(-1), 33u);
    EXPECT_EQ(m.add(2), 34u);
    EXPECT_NE(error_of([&] { m.add(32); }).find("Objective stage outside supported bucket range"),
              std::string::npos);
    EXPECT_NE(error_of([&] { m.add(-2); }).find("Objective stage outside supported bucket range"),
              std::string::npos);
    EXPECT_EQ(m.host->objective_natives.stages().next_id(), 35u);

    // Stage 0 to 1 deactivates nothing of stage 1; 1 to 2 deactivates stage 1 only.
    m.call("StartStage", {manager(), word(1)});
    EXPECT_EQ(m.is("IsActive", 5), 1u);
    m.call("StartStage", {manager(), word(2)});
    EXPECT_EQ(m.is("IsActive", 5), 0u);
    // Objective 33 belongs to stage -1 and 34 to stage 2, so ending stage 1 touches neither.
    EXPECT_EQ(m.is("IsActive", 33), 1u);
    EXPECT_EQ(m.is("IsActive", 34), 1u);
    EXPECT_EQ(error_of([&] {
                  m.call("StartStage", {manager(), word(32)});
              }),
              "Current objective stage outside supported bucket range");

    m.call("DestroyObjectives", {manager()});
    EXPECT_EQ(error_of([&] { m.is("IsComplete", 5); }),
              "IsComplete on an objective outside the stage");
    // ID 0 is what the full stage returned above, so a script may ask about it and gets 0, whereas
    // a destroyed ID throws.
    EXPECT_EQ(m.is("IsComplete", 0), 0u);
    // The throw inside the conditional turns a null lookup into a message that error_of can
    // compare.
    EXPECT_EQ(error_of([&] {
                  m.host->objective_natives.stages().objective(5) == nullptr
                      ? throw std::runtime_error("removed")
                      : void();
              }),
              "removed");
    // The bucket accepts 32 more, with IDs continuing.
    EXPECT_EQ(m.add(1), 35u);
    EXPECT_EQ(std::get<ObjectHandle>(*m.call("GetObjective", {manager(), word(99)})).index, 0u);
    EXPECT_EQ(error_of([&] { m.host->objective_natives.stages().set_outcome(5, true); }),
              "Invalid nonnull objective outcome ID");
}

TEST(ObjectiveNatives, ProgressCuesOutcomeTextsAndTicker) {
    struct Case {
        std::uint32_t level;
        // With four objectives, cue 22 comes at two successes and 23 at four; three give none.
        std::vector<std::optional<std::uint32_t>> cues;  // of successes 2, 3 and 4
        std::optional<std::string> last_cue_name;
    };
    // Level 0 still records the cue numbers but has no cue name, and so no cue among the outcome's
    // elements.
    for (const Case& c : {Case{22, {22u, std::nullopt, 23u}, "22_23_1"},
                          Case{0, {22u, std::nullopt, 23u}, std::nullopt}}) {
        tovik::MissionObjectiveInputs inputs;
        inputs.level_number = c.level;
        Mission m(std::move(inputs));
        tovik::HudObject hud;
        m.host->hud = &hud;
        for (int i = 0; i < 4; ++i) m.add(0);
        // Only objective 2 gets a text, so its outcome, log[1], holds the text and, at level 22,
        // the cue after it, while log[3] begins with its cue.
        m.call("SetCompleteString", {objective(2), Value{std::string("Bomb defused")}});
        m.call("Succeed", {manager(), objective(1)});
        for (std::uint32_t id = 2; id <= 4; ++id) m.call("Succeed", {manager(), objective(id)});
        const auto& log = m.host->objective_natives.outcome_log();
        ASSERT_EQ(log.size(), 4u);
        EXPECT_EQ(log[1].counted, 4u);
        EXPECT_EQ(log[1].succeeded, 2u);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(log[i + 1].progress_cue, c.cues[i]);
        // The text first, then the cue; no sound manager, no cue played.
        EXPECT_EQ(std::get<std::string>(log[1].elements[0]), "Bomb defused");
        EXPECT_EQ(log[1].elements.size(), c.level > 0 ? 2u : 1u);
        EXPECT_FALSE(log[3].cues_played);
        EXPECT_TRUE(log[1].texts_shown);
        EXPECT_EQ(hud.ticker_slots[0].text, "Bomb defused");
        const tovik::ObjectiveVoiceCue all{static_cast<std::int32_t>(c.level), 23, 1};
        EXPECT_EQ(tovik::objective_voice_cue_name(all), c.last_cue_name);
        if (c.level > 0) {
            EXPECT_EQ(std::get<tovik::ObjectiveVoiceCue>(log[3].elements[0]), all);
        }
        EXPECT_EQ(m.is("IsComplete", 4), 1u);
        EXPECT_EQ(error_of([&] {
                      m.call("Fail", {manager(), objective(9)});
                  }),
                  "Fail on an objective outside the stage");
        // The HUD is declared after the mission and so is destroyed first; clearing the pointer
        // keeps the host from holding a dead object.
        m.host->hud = nullptr;
    }
}

TEST(ObjectiveNatives, TextsRegistrationsAndInputs) {
    tovik::MissionObjectiveInputs inputs;
    inputs.localization.emplace(pool_of({{"OBJ_KEY", "Find the key"}, {"OBJ_B", "B"}}));
    tovik::ObjectiveRegistrationTable table;
    // Registration 33 alone gets pool ID 1, the ID of OBJ_B, and both flags, so that adding obj_b
    // below lands past the first 32-bit word.
    for (int i = 0; i < 40; ++i) table.add_registration(i == 33 ? 1 : 5, i, i == 33, i == 33);
    EXPECT_EQ(table.registered_a[1], 2u);  // the 34th registration is bit 1 of word 1
    EXPECT_EQ(table.registered_b[1], 2u);
    inputs.registrations = table;
    inputs.string_pools = pool_of({{"OBJ_KEY", ""}, {"OBJ_B", ""}});
    Mission m(std::move(inputs));
    EXPECT_EQ(std::get<std::string>(*m.call("game::GetString", {Value{std::string("OBJ_KEY")}})),
              "Find the key");
    EXPECT_EQ(m.host->objective_natives.text_log(),
              (std::vector<tovik::ObjectiveTextLogEntry>{{"OBJ_KEY", 0, "Find the key"}}));
    EXPECT_EQ(error_of([&] { m.call("game::GetString", {Value{std::string("NOPE")}}); }),
              "game::GetString: key not in the loaded pools: NOPE");

    m.call("game::AddObjective", {Value{std::string("obj_b")}});
    // The key resolves to pool ID 1, that to registration 33, and 33 = 32 + 1 sets bit 1 of word
    // 1, which is 2.
    EXPECT_EQ(m.host->objective_natives.reached().first[1], 2u);
    // Unlike GetString, this accepts a key that the pools lack: it is logged with ID -1 and sets
    // bit 0 of the second set.
    m.call("game::AddObjective", {Value{std::string("ABSENT")}});
    EXPECT_EQ(m.host->objective_natives.reached().second[0], 1u);
    EXPECT_EQ(m.host->objective_natives.awards_key_log().back(),
              (tovik::ObjectiveAwardsKey{"ABSENT", -1, 0}));

    tovik::ObjectiveRegistrationTable full;
    // ID -1 can be registered repeatedly, up to 256 entries in the table; the 257th registration
    // throws. A lookup of ID -2 throws as well.
    for (int i = 0; i < 256; ++i) full.add_registration(-1, 0, false, false);
    EXPECT_EQ(error_of([&] { full.add_registration(0, 0, true, true); }),
              "Objective registration exceeds 256-bit native boundary");
    EXPECT_EQ(error_of([&] { full.registration_index(-2); }),
              "Unsupported objective string-pool ID");
}

TEST(ObjectiveNatives, InputsFromTheAwardsScript) {
    ScriptBuilder b;
    const auto print = b.native("client::Print", {kText});
    const auto reg = b.native("game::RegisterObjective", {kKey, kTypeInt, kTypeInt, kTypeInt});
    const auto level = b.native("game::RegisterLevel", {kKey, kTypeInt, kTypeInt, kTypeInt});
    b.function("awards::Init");
    b.enter(0).op(ScriptOp::push_string, static_cast<std::int32_t>(b.string("AWARDS"))).call(print);
    // Pushes the arguments from last to first, key on top, with integers made from floats. The
    // value a is the one that differs: 1 for OBJ_A, 0 for OBJ_C.
    const auto group = [&](const std::string& name, float a) {
        b.push_float(0).op(ScriptOp::float_to_int).push_float(a).op(ScriptOp::float_to_int);
        b.push_float(10).op(ScriptOp::float_to_int);
        b.op(ScriptOp::push_string_strict, static_cast<std::int32_t>(b.string(name))).call(reg);
    };
    group("OBJ_A", 1);
    group("OBJ_C", 0);
    b.op(ScriptOp::push_string_strict, static_cast<std::int32_t>(b.string("x"))).call(print);
    // The 4 is pushed first and is therefore RegisterLevel's last parameter, the one that comes
    // back as level_number.
    for (float v : {4.0f, 2.0f, 1.0f}) b.push_float(v).op(ScriptOp::float_to_int);
    b.op(ScriptOp::push_string_strict, static_cast<std::int32_t>(b.string("level04"))).call(level);
    b.ret(0);
    const Script awards = b.build();

    const auto inputs = tovik::build_mission_objective_inputs(
        awards, pool_of({{"OBJ_C", ""}, {"OBJ_A", ""}}), "LEVEL04", pool_of({{"L1", "t"}}));
    EXPECT_EQ(inputs.level_number, 4u);
    ASSERT_TRUE(inputs.registrations);
    EXPECT_EQ(inputs.registrations->entries,
              (std::vector<tovik::ObjectiveRegistration>{{1, 0, 10}, {0, 1, 10}}));
    // Only bit 0 is set: OBJ_A, the first registration, passed 1, and OBJ_C, the second, passed 0.
    EXPECT_EQ(inputs.registrations->registered_a[0], 1u);
    // The base pool's two rows take IDs 0 and 1, so the first row of the extra pool is 2.
    EXPECT_EQ(inputs.localization->id_of("L1"), 2);
    // A level that the script does not register gets number 22, not an error.
    EXPECT_EQ(tovik::build_mission_objective_inputs(awards, pool_of({{"OBJ_C", ""}, {"OBJ_A", ""}}),
                                                    "level05")
                  .level_number,
              22u);
    EXPECT_EQ(error_of([&] {
                  tovik::build_mission_objective_inputs(awards, pool_of({{"OBJ_A", ""}}), "x");
              }),
              "AWARDS objective key outside the base pool: OBJ_C");
}

TEST(NetworkObjectives, ServicesActivationAndOutcomes) {
    std::vector<std::string> log;
    // Builds a bundle whose callbacks append to log, which is declared before the missions so that
    // it outlives them.
    const auto services = [&log](bool server) {
        tovik::ObjectiveNetworkServices s;
        s.creation = [&log](std::uint32_t id) { log.push_back("create " + std::to_string(id)); };
        s.removal = [&log](std::uint32_t id) { log.push_back("remove " + std::to_string(id)); };
        s.outcome = [&log](std::uint32_t id, bool ok) {
            log.push_back("outcome " + std::to_string(id) + (ok ? " ok" : " failed"));
        };
        s.activation = [&log](std::uint32_t id, bool on) {
            log.push_back("active " + std::to_string(id) + (on ? " on" : " off"));
        };
        s.server = server;
        return s;
    };
    // A client: objectives start inactive until the host activates them.
    Mission client;
    client.host->set_network_context(true, false);
    auto bundle = services(false);
    client.host->objective_natives.install_network_services(bundle);
    // Installing takes the callbacks out of the bundle and leaves creation empty, so each mission
    // needs a bundle of its own.
    EXPECT_FALSE(bundle.creation);
    EXPECT_EQ(error_of([&] { client.host->receive_outcome(1, true); }),
              "Network objective delivery requires a started multiplayer mission");
    EXPECT_EQ(client.add(0), 1u);
    EXPECT_EQ(client.is("IsActive", 1), 0u);
    // Deliveries throw until the mission is started, even though the context and services are in
    // place.
    client.host->started = true;
    EXPECT_TRUE(client.host->receive_activation(1, true));
    EXPECT_EQ(client.is("IsActive", 1), 1u);
    client.call("SetCompleteString", {objective(1), Value{std::string("Done")}});
    EXPECT_TRUE(client.host->receive_outcome(1, true));
    EXPECT_EQ(client.is("IsComplete", 1), 1u);
    EXPECT_EQ(std::get<std::string>(client.host->objective_natives.outcome_log()[0].elements[0]),
              "Done");
    client.call("Fail", {manager(), objective(1)});
    client.call("DestroyObjectives", {manager()});
    EXPECT_FALSE(client.host->receive_outcome(1, false));
    EXPECT_FALSE(client.host->receive_activation(1, false));
    // The received activation and outcome are missing here: only the client's own creation,
    // failure and removal reach the services, so deliveries are not sent back.
    EXPECT_EQ(log, (std::vector<std::string>{"create 1", "outcome 1 failed", "remove 1"}));

    // Installed late, even after every objective was destroyed.
    auto late = services(true);
    EXPECT_EQ(error_of([&] { client.host->objective_natives.install_network_services(late); }),
              "Objective network services must be installed once before objective creation");
    Mission server;
    server.add(3);
    // No services were installed and no objective is left, yet the install is still refused:
    // having once created one is enough.
    server.call("DestroyObjectives", {manager()});
    EXPECT_EQ(error_of([&] { server.host->objective_natives.install_network_services(late); }),
              "Objective network services must be installed once before objective creation");
    EXPECT_FALSE(server.host->objective_natives.networked());
    Mission incomplete;
    auto partial = services(true);
    // One missing callback refuses the whole bundle, and the mission stays without a network.
    partial.activation = nullptr;
    EXPECT_EQ(
        error_of([&] { incomplete.host->objective_natives.install_network_services(partial); }),
        "Incomplete objective network services");
    EXPECT_FALSE(incomplete.host->objective_natives.networked());
}

TEST(ObjectiveNatives, HostedLabelsMapObjectsAndTheCoOpAid) {
    tovik::MissionObjectiveInputs inputs;
    inputs.localization.emplace(pool_of({{"MAP_K", "The bridge"}, {"CUE", "c"}}));
    Mission m(std::move(inputs));
    tovik::HudObject hud;
    m.host->hud = &hud;
    m.add(0);
    m.call("SetMapLabel", {objective(1), Value{std::string("MAP_K")}});
    EXPECT_EQ(m.host->objective_natives.configuration().map_string(1), "The bridge");
    // A key the pools lack is no end of the level: the objective keeps the
    // key as its text, and the host lists it once for the report.
    EXPECT_EQ(error_of([&] {
                  m.call("SetMapLabel", {objective(1), Value{std::string("K9")}});
              }),
              "");
    EXPECT_EQ(m.host->objective_natives.configuration().map_string(1), "K9");
    EXPECT_EQ(m.host->unresolved_labels,
              (std::vector<tovik::MissionScriptHost::UnresolvedLabel>{{"SetMapLabel 00228850", "K9"}}));
    // A missing key is tolerated but a missing objective is not: ID 7 throws even with a key the
    // pools have.
    EXPECT_EQ(error_of([&] {
                  m.call("SetMapLabel", {objective(7), Value{std::string("MAP_K")}});
              }),
              "SetMapLabel on an objective outside the stage");

    const auto gobj = [&](std::uint32_t id) { return Value{m.host->objects.registry.lookup(id)}; };
    m.call("SetMapObject", {objective(1), gobj(3), Value{std::string("CUE")}});
    // The objective already has a marker, so this call adds no event: the single one still names
    // object 3.
    m.call("SetMapObject", {objective(1), gobj(4), Value{std::string("CUE")}});
    const auto& events = m.host->objective_natives.marker_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].marker.object_id, 3u);
    // CUE is the second row of the pool, hence 1.
    EXPECT_EQ(events[0].marker.value, 1);
    m.call("ClearMapObject", {objective(1)});
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].action, tovik::MarkerAction::removed);

    // The text goes both to the list the host keeps and to the first ticker slot.
    m.call("SetDisplayString", {manager(), Value{std::string("Reach the roof")}});
    EXPECT_EQ(m.host->display_strings, std::vector<std::string>{"Reach the roof"});
    EXPECT_EQ(hud.ticker_slots[0].text, "Reach the roof");

    // The aid answers only the listed call sites; a native called from no
    // module's code matches none.
    m.host->co_op_aid = true;
    EXPECT_EQ(std::get<std::uint32_t>(*m.call("game::IsMultiplayer", {})), 0u);
    // The call is recorded even though it matches no listed site, and the script is told 0.
    ASSERT_EQ(m.host->co_op_call_sites.size(), 1u);
    EXPECT_FALSE(m.host->co_op_call_sites[0].matched);
    m.host->hud = nullptr;
}

}  // namespace objective_natives_test

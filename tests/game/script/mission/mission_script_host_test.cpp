/*
 * Builds mission script hosts from small populations and checks the tables they fill: object
 * kinds, receivers, nodes and bound entity scripts. Most tests fill a Level and call build, which
 * hands over the parsed modules and runs the constructor under test. Spawned NPCs are added,
 * flushed and deleted on a built host, and each step is compared with a map that states what the
 * registry should answer. The last test covers only how script values are written as text and
 * needs no host.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_script_host.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace mission_script_host_test {

using tovik::MissionObjectiveInputs;
using tovik::MissionScriptHost;
using tovik::Population;
using tovik::RuntimeObjectHandle;
using tovik::Script;
using tovik::Value;
using tovik::test::error_of;
using tovik::test::RecordingMissionWorld;
using tovik::test::ScriptBuilder;

tovik::PopulationNpc npc(std::uint32_t id, std::string script = {}) {
    tovik::PopulationNpc record;
    record.id = id;
    record.label = std::move(script);
    return record;
}

tovik::PopulationObject object(std::uint32_t id, std::uint32_t kind, std::string script = {}) {
    tovik::PopulationObject record;
    record.id = id;
    record.kind = kind;
    record.label = std::move(script);
    return record;
}

// A module "guard" that defines the entity type Guard with two members.
Script guard_module() {
    ScriptBuilder builder;
    // The two int members are what give a bound NPC its two cells in the construction test. The
    // module goes through image and parse_script_image, so the host receives a script read back
    // from its serialized form.
    builder.type(tovik::ScriptType{
        "Guard", false, std::nullopt, {{"alert", tovik::kTypeInt}, {"seen", tovik::kTypeInt}}});
    builder.function("guard::Idle", {}, tovik::kTypeNone);
    builder.enter(0).ret(0);
    return tovik::parse_script_image(builder.image());
}

// Holds the inputs of one host. Call build once per Level: it moves the script map out, so a
// second host would get a moved-from map.
struct Level {
    RecordingMissionWorld world;
    std::map<std::string, Script> scripts;
    Population population;

    MissionScriptHost build() {
        return MissionScriptHost(std::move(scripts), population, world, MissionObjectiveInputs{});
    }
};

TEST(MissionScriptHost, ConstructionFromAPopulation) {
    {  // Only the player: NPC entity scripts stay unbound, whatever it names.
        Level level;
        level.scripts["guard"] = guard_module();
        // The first NPC row becomes the player, here ID 7. Its script name matches a loaded
        // module, yet no entity record may appear.
        level.population.npcs = {npc(7, "guard")};
        MissionScriptHost host = level.build();
        EXPECT_TRUE(host.entity_store.records.empty());
        EXPECT_EQ(host.objects.player_id, 7u);
        EXPECT_EQ(host.population_receiver(7).kind, "player");
        EXPECT_EQ(host.population_receiver(7).receiver.type_name, "Player");
    }
    {  // Two nodes of one ID: the table keeps the first, the lists both.
        Level level;
        level.population.npcs = {npc(1)};
        tovik::PopulationNode first;
        first.id = 40;
        first.value_a = 1;
        tovik::PopulationNode second = first;
        second.value_a = 2;
        // Both rows carry ID 40 but value_a 1 and 2. Reading back 1 proves that the second row
        // does not overwrite the first, and the equal handles show that one registry entry serves
        // both.
        level.population.nodes = {first, second};
        MissionScriptHost host = level.build();
        ASSERT_EQ(host.nodes.size(), 1u);
        EXPECT_EQ(host.nodes.at(40).value_a, 1u);
        EXPECT_EQ(host.node_ids, (std::vector<std::uint32_t>{40, 40}));
        ASSERT_EQ(host.node_handles.size(), 2u);
        EXPECT_EQ(host.node_handles[0], host.node_handles[1]);
        EXPECT_TRUE(host.objects.registry.is_live(host.node_handles[0]));
        EXPECT_EQ(host.objects.kinds.at(40), "node");
    }
    {  // An object whose module is missing keeps its record and stays scripted;
       // an NPC's script binds with the module's cells.
        Level level;
        level.scripts["guard"] = guard_module();
        // NPC 1 is the player and gets no record; NPC 2 names the same module and is bound with
        // one cell for each of its two members.
        level.population.npcs = {npc(1, "guard"), npc(2, "guard")};
        level.population.objects = {object(30, 2, "nowhere"), object(31, 5)};
        level.population.objects[1].references_a = {{4, 5}};
        MissionScriptHost host = level.build();
        const auto& record = host.entity_store.records.at(30);
        EXPECT_EQ(record.script_name, "nowhere");
        EXPECT_EQ(record.bound_module, "");
        EXPECT_TRUE(record.cells.empty());
        EXPECT_EQ(host.scripted_objects, (std::set<std::uint32_t>{30}));
        EXPECT_FALSE(host.entity_store.records.contains(1));
        EXPECT_EQ(host.entity_store.records.at(2).bound_module, "guard");
        EXPECT_EQ(host.entity_store.records.at(2).cells.size(), 2u);
        EXPECT_EQ(host.interact_references.at(31).size(), 1u);
        EXPECT_EQ(host.population_receiver(30).kind, "object/PathedGOBJ");
        EXPECT_EQ(host.population_receiver(30).receiver.type_name, "PathedGOBJ");
        EXPECT_EQ(host.population_receiver(2).kind, "ai");
        EXPECT_EQ(host.population_receiver(2).receiver.type_name, "NPC");
    }
}

TEST(MissionScriptHost, ConstructionRefusals) {
    Level empty;
    EXPECT_EQ(error_of([&] { empty.build(); }), "Mission script host needs the player record");
    Level twice;
    twice.population.npcs = {npc(1), npc(2), npc(2)};
    EXPECT_EQ(error_of([&] { twice.build(); }), "Duplicate population NPC ID");
}

TEST(MissionScriptHost, RecordKindsAndReceivers) {
    Level level;
    level.population.npcs = {npc(1)};
    level.population.objects = {object(10, 1)};
    tovik::PopulationNode node;
    node.id = 10;  // shares the object's ID: the object's kind wins
    level.population.nodes = {node};
    tovik::PopulationPlayer placement;
    placement.id = 11;
    level.population.players = {placement};
    tovik::PopulationPointLight light;
    // The light's key is value_a * 65536 + value_b, here 2 * 65536 + 3 = 131075.
    light.value_a = 2;
    light.value_b = 3;
    level.population.point_lights = {light};
    MissionScriptHost host = level.build();
    EXPECT_EQ(host.objects.kinds.at(10), "object");
    EXPECT_EQ(host.population_receiver(11).kind, "placement");
    EXPECT_EQ(host.population_receiver(11).receiver.type_name, "GOBJ");
    EXPECT_EQ(host.objects.kinds.at(2 * 65536 + 3), "point_light");
    EXPECT_EQ(error_of([&] { host.population_receiver(99); }),
              "Receiver outside the population: 99");
}

// Which keys the registry still answers, against a plain model of spawn,
// flush and delete.
TEST(MissionScriptHost, SpawnedNpcsAgainstAModel) {
    Level level;
    level.population.npcs = {npc(1)};
    MissionScriptHost host = level.build();
    // True means spawned and answered, false means flushed but still registered, and a missing key
    // means deleted. After the first three steps, 100 is false and 101 is true.
    std::map<std::uint32_t, bool> model;  // key -> answered by lookup
    std::map<std::uint32_t, RuntimeObjectHandle> handles;
    // Covers deleting a key that was not flushed (101), deleting one after its flush (100 and
    // 102), and spawning 101 again after its deletion.
    const std::vector<std::pair<char, std::uint32_t>> steps = {
        {'a', 100}, {'a', 101}, {'f', 100}, {'a', 102}, {'d', 101}, {'d', 100},
        {'a', 101}, {'f', 102}, {'d', 102}, {'a', 103}, {'f', 103}};
    for (const auto& [step, key] : steps) {
        if (step == 'a') {
            host.add_spawned_npc(key, key + 1000);
            model[key] = true;
            // Taken right after the spawn because lookup stops answering once the NPC is flushed,
            // while the handle is still needed to test is_live. The respawn of 101 replaces its
            // old handle.
            handles[key] = host.objects.registry.lookup(key);
        } else if (step == 'f') {
            host.flush_spawned_npc(key);
            model[key] = false;
        } else {
            EXPECT_EQ(host.delete_spawned_npc(key), 0u);
            model.erase(key);
        }
        // The four keys are checked after each step, so a step that disturbs another NPC fails at
        // once. A generation of zero is how lookup reports a miss.
        for (std::uint32_t k = 100; k <= 103; ++k) {
            const bool answered = host.objects.registry.lookup(k).generation != 0;
            const auto found = model.find(k);
            EXPECT_EQ(answered, found != model.end() && found->second) << step << key << " " << k;
            EXPECT_EQ(host.objects.kinds.contains(k), found != model.end());
            EXPECT_EQ(host.spawned_npc_actors.contains(k), found != model.end());
            // A flushed NPC's handles stay live; a deleted one's do not.
            if (handles.contains(k)) {
                EXPECT_EQ(host.objects.registry.is_live(handles[k]), found != model.end());
            }
        }
    }
    // The registry's own refusal passes through.
    EXPECT_EQ(error_of([&] { host.flush_spawned_npc(103); }),
              "Runtime object already out of the traversal tree");
    // ID 1 is the player: it is taken, so it cannot be spawned, but it is not a spawned NPC
    // either, so a flush does not know it.
    EXPECT_EQ(error_of([&] { host.add_spawned_npc(1, std::nullopt); }),
              "Spawned NPC ID already registered: 1");
    EXPECT_EQ(error_of([&] { host.flush_spawned_npc(1); }), "Flush of an unknown spawned NPC: 1");
    EXPECT_EQ(error_of([&] { host.delete_spawned_npc(100); }),
              "Delete of an unknown spawned NPC: 100");
}

TEST(MissionScriptHost, ValueText) {
    struct Case {
        Value value;
        std::string text;
    };
    const std::vector<Case> cases = {
        {Value{std::uint32_t{4294967295u}}, "4294967295"},
        {Value{RuntimeObjectHandle{2, 7, 12}}, "\"runtime 2:7/12\""},
        {Value{std::string("a\tb")}, "\"a\\u0009b\""},
        {Value{std::string("say \"hi\\\"")}, "\"say \\\"hi\\\\\\\"\""},
        {Value{std::string("\xC3\xA9\n")}, "\"\xC3\xA9\\u000a\""},
        {Value{tovik::ObjectHandle{0xFFFFFFFFu, 3}}, "\"object -1:3\""},
        {Value{tovik::Address{}}, "\"address\""},
    };
    for (const Case& c : cases) EXPECT_EQ(MissionScriptHost::value_text(c.value), c.text);
}

}  // namespace mission_script_host_test

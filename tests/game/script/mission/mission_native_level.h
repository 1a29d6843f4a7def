#pragma once
// A level for the native tests: a mission script host over a population the
// test fills, with a recording world that hands out recording script NPCs,
// and natives the test declares under keys of its own.

#include <bit>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "mission_script_host.h"
#include "recording_mission_npcs.h"
#include "recording_mission_world.h"
#include "script_image_writer.h"

namespace tovik::test {

inline Value word(std::uint32_t w) {
    return Value{w};
}
inline Value real(float f) {
    return Value{std::bit_cast<std::uint32_t>(f)};
}

struct MissionNativeLevel {
    RecordingMissionWorld world;
    RecordingMissionNpcs npcs;
    Population population;
    std::unique_ptr<MissionScriptHost> host;
    ScriptBuilder builder;
    std::map<std::string, std::uint32_t> declared;
    Script script;

    // Population records by ID (the first NPC is the player).
    template <class Record>
    static void add(std::vector<Record>& records, std::initializer_list<std::uint32_t> ids) {
        for (const std::uint32_t id : ids) {
            Record record;
            record.id = id;
            records.push_back(std::move(record));
        }
    }
    PopulationObject& add_object(std::uint32_t id, std::uint32_t type) {
        add(population.objects, {id});
        population.objects.back().kind = type;
        return population.objects.back();
    }
    void add_node(std::uint32_t id, PopulationVec3 position = {}) {
        add(population.nodes, {id});
        population.nodes.back().position = position;
    }

    std::uint32_t object_type(const std::string& name) {
        return builder.type(ScriptType{name, false, std::nullopt, {}});
    }
    std::uint32_t enum_type(const std::string& name) {
        return builder.enumeration(ScriptEnum{name, false, {}});
    }
    void declare(const std::string& key, const std::string& name, std::vector<std::uint32_t> params,
                 std::uint32_t result) {
        declared[key] = builder.native(name, std::move(params), result);
    }
    // Builds the host from the population and the script from the
    // declarations.
    void open(MissionObjectiveInputs inputs = {}) {
        host = std::make_unique<MissionScriptHost>(std::map<std::string, Script>{}, population,
                                                   world, std::move(inputs));
        script = builder.build();
        world.on_script_npcs = [this] { return &npcs; };
    }
    // A world object's own handle, and an actor's controller handle.
    Value object(std::uint32_t id) const {
        return Value{host->objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit)};
    }
    Value component(std::uint32_t id) const { return Value{host->objects.registry.lookup(id)}; }
    std::optional<Value> call(const std::string& key, std::vector<Value> arguments) {
        return host->call(script, script.functions.at(declared.at(key)), arguments);
    }
    std::string error(const std::string& key, std::vector<Value> arguments) {
        return error_of([&] { call(key, std::move(arguments)); });
    }
    bool served() const { return host->mission_calls.back().served; }
};

}  // namespace tovik::test

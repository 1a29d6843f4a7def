#pragma once
// The host that joins a mission's compiled scripts to the running level: the
// outer host of the level's script context, owner of the object table (the
// identity and record kind of every ID scripts may name), the entity storage
// of scripted records, the call logs, the team table and the level start.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "item_table.h"
#include "mission_script_world.h"
#include "objective_natives.h"
#include "population.h"
#include "runtime_object_registry.h"
#include "script_context.h"
#include "script_host.h"
#include "script_image.h"
#include "script_value.h"
#include "team_table.h"

namespace tovik {

// "name(type, type) -> type", the text every signature check compares.
std::string native_signature_text(const Script& script, const Function& function);
// Refuses a declaration that differs from the one a native was written for:
// "Unsupported native signature: " for the return type or the parameter
// count, "Unsupported native parameter: " for a parameter's type.
void check_native_signature(const Script& script, const Function& function,
                            std::uint32_t return_type,
                            const std::vector<std::string>& parameter_types);

class MissionScriptHost final : public Host {
public:
    struct ObjectTable {
        explicit ObjectTable(const Population& population);

        RuntimeObjectRegistry registry;
        std::map<std::uint32_t, std::string> kinds;
        std::map<std::uint32_t, std::uint32_t> object_types;
        std::set<std::uint32_t> spawned_npcs;
        std::uint32_t player_id = 0;
    };

    struct PopulationReceiver {
        std::string kind;  // "ai", "player", "object/<type>" or the record kind
        ScriptContext::Receiver receiver;
    };

    struct CallRecord {
        std::string activity;
        std::string native;
        std::vector<std::string> arguments;
        std::optional<std::string> result;
        bool served = true;
    };

    // Entity script cells per record ID; an address's frame is the record ID.
    class EntityStorage final : public AddressSpace {
    public:
        struct Record {
            std::string script_name;
            std::string bound_module;
            std::vector<Value> cells;
        };
        Value& resolve(const Address& address) override;
        Address member_address(const Address& base, const ScriptType& type,
                               std::int64_t position) override;
        std::map<std::uint32_t, Record> records;
    };

    MissionScriptHost(std::map<std::string, Script> scripts, const Population& population,
                      MissionScriptWorld& world, MissionObjectiveInputs objective_inputs);
    MissionScriptHost(const MissionScriptHost&) = delete;
    MissionScriptHost& operator=(const MissionScriptHost&) = delete;
    ~MissionScriptHost() override;

    // Population records and run-time registrations.
    PopulationReceiver population_receiver(std::uint32_t id) const;
    void add_spawned_npc(std::uint32_t key, std::optional<std::uint32_t> actor);
    void flush_spawned_npc(std::uint32_t key);
    std::size_t delete_spawned_npc(std::uint32_t key);
    void bind_entity_script(std::uint32_t id, const std::string& script_name);

    // The host's script interface.
    std::optional<Value> call(const Script& script, const Function& function,
                              const std::vector<Value>& arguments) override;
    std::uint32_t external_enum(const ScriptEnum& enumeration, std::uint32_t position) override;
    Value lookup_runtime_object(std::uint32_t id) override;
    std::uint32_t runtime_object_id(const Value& object) override;
    RuntimeObjectHandle create_world_object(std::int32_t category) override;
    std::uint32_t random() override;

    static std::string value_text(const Value& value);
    std::size_t unserved_call_count() const;

    // Level start, event pump and harness calls.
    void set_network_context(bool networked, bool is_server);
    bool load_level();
    void run_start_level();
    void start_level();
    std::uint64_t pump_events(std::uint32_t milliseconds);
    void harness_call(const std::string& name);

    // Members, in construction order (destroyed in reverse).
    std::map<std::string, Script> scripts;
    ObjectTable objects;
    std::map<std::uint32_t, PopulationNode> nodes;
    std::vector<std::uint32_t> node_ids;
    std::vector<RuntimeObjectHandle> node_handles;
    std::map<std::uint32_t, std::vector<PopulationReference>> interact_references;
    MissionScriptWorld& world;
    ObjectiveNatives objective_natives;
    ItemInventory player_inventory;
    std::map<std::uint32_t, ItemInventory> actor_inventories;
    TeamTable team_table{};
    std::map<std::uint32_t, std::uint32_t> spawned_npc_actors;
    EntityStorage entity_storage;
    std::set<std::uint32_t> scripted_objects;
    EngineStruct to_hit;
    ScriptContext context;
    std::string activity;
    std::vector<CallRecord> mission_calls;
    std::vector<CallRecord> interface_calls;
    const void* interface_settings = nullptr;  // lent while the interface script runs
    bool started = false;
    bool loaded = false;
    bool authority = true;
    bool networked = false;
    bool is_server = false;
    std::set<std::uint32_t> departed_remote_players;

private:
    std::optional<Value> hosted_call(const Script& script, const Function& function,
                                     const std::vector<Value>& arguments, bool& served);
    std::optional<Value> team_native(const Script& script, const Function& function,
                                     const std::vector<Value>& arguments);
    void run_level_load();
};

}  // namespace tovik

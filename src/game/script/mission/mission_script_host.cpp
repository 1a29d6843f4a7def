#include "mission_script_host.h"

#include <cstdio>
#include <stdexcept>
#include <utility>

#include "script_engine_tables.h"

namespace tovik {

namespace {

constexpr std::uint32_t kLevelScope = 1;
constexpr std::uint32_t kAiController = 1;
constexpr std::uint32_t kPlayerController = 2;
constexpr std::uint32_t kInteractObjectType = 5;
constexpr std::uint64_t kInstructionLimit = 1000000;
constexpr std::uint64_t kCallDepthLimit = 128;

std::uint32_t packed_id(std::uint32_t first, std::uint32_t second) {
    return (first << 16) | second;
}

std::string script_type_name(const std::string& kind, std::uint32_t object_type) {
    static const std::map<std::string, std::string> kByKind = {
        {"hotbox", "Hotbox"},          {"generator", "Generator"},
        {"node", "Node"},              {"backpack", "Backpack"},
        {"fire", "FireObj"},           {"event_object", "NIEventOBJ"},
        {"event_light", "NIEventLight"}, {"sound", "SoundGOBJ"},
        {"camera", "GameCamera"},      {"tank", "Tank"},
    };
    if (kind == "object") {
        switch (object_type) {
            case 1: return "GameGOBJ";
            case 2: return "PathedGOBJ";
            case 3: return "ElevatorGOBJ";
            case 5: return "InteractGOBJ";
            default: return "GOBJ";
        }
    }
    const auto found = kByKind.find(kind);
    return found == kByKind.end() ? "GOBJ" : found->second;
}

std::string quoted(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The seven team-table natives, matched by name.
const std::set<std::string>& team_natives() {
    static const std::set<std::string> kNames = {
        "game::TeamDelEnemyAllPlayers", "game::TeamSetEnemyAllPlayers", "game::TeamDelEnemyAllNpcs",
        "game::TeamSetEnemyAllNpcs",    "game::TeamDelEnemy",           "game::TeamSetEnemy",
        "game::TeamEnemy",
    };
    return kNames;
}

// The activity label goes back to "running" however the step ends.
class RunningAfter {
public:
    explicit RunningAfter(std::string& activity) : activity_(activity) {}
    RunningAfter(const RunningAfter&) = delete;
    RunningAfter& operator=(const RunningAfter&) = delete;
    ~RunningAfter() { activity_ = "running"; }

private:
    std::string& activity_;
};

}  // namespace

std::string native_signature_text(const Script& script, const Function& function) {
    std::string text = function.name + "(";
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        if (i != 0) text += ", ";
        text += script.type_name(function.params[i]);
    }
    return text + ") -> " + script.type_name(function.return_type);
}

void check_native_signature(const Script& script, const Function& function,
                            std::uint32_t return_type,
                            const std::vector<std::string>& parameter_types) {
    if (function.return_type != return_type || function.params.size() != parameter_types.size()) {
        throw std::runtime_error("Unsupported native signature: " +
                                 native_signature_text(script, function));
    }
    for (std::size_t i = 0; i < parameter_types.size(); ++i) {
        if (script.type_name(function.params[i]) != parameter_types[i]) {
            throw std::runtime_error("Unsupported native parameter: " +
                                     native_signature_text(script, function));
        }
    }
}

// ---- Object table ----

MissionScriptHost::ObjectTable::ObjectTable(const Population& population) {
    registry.add_scope(kLevelScope, std::nullopt);
    registry.set_current_scope(kLevelScope);
    for (std::size_t i = 0; i < population.npcs.size(); ++i) {
        const std::uint32_t id = population.npcs[i].id;
        if (kinds.contains(id)) throw std::runtime_error("Duplicate population NPC ID");
        kinds[id] = "npc";
        registry.register_actor_id(id, kLevelScope);
        registry.project_controller(id, i == 0 ? kPlayerController : kAiController);
    }
    if (!population.npcs.empty()) player_id = population.npcs.front().id;
    auto add = [this](std::uint32_t id, const char* kind) {
        if (kinds.contains(id)) return;  // the first registration wins
        kinds[id] = kind;
        registry.register_object_id(id, kLevelScope);
    };
    for (const auto& record : population.objects) add(record.id, "object");
    for (const auto& record : population.nodes) add(record.id, "node");
    for (const auto& record : population.terrain_pieces) add(record.id, "terrain");
    for (const auto& record : population.players) add(record.id, "placement");
    for (const auto& record : population.hotboxes) add(record.id, "hotbox");
    for (const auto& record : population.point_lights)
        add(packed_id(record.value_a, record.value_b), "point_light");
    for (const auto& record : population.directional_lights)
        add(packed_id(record.value_a, record.value_b), "directional_light");
    for (const auto& record : population.environments)
        add(packed_id(record.value_a, record.value_b), "environment");
    for (const auto& record : population.generators) add(record.id, "generator");
    for (const auto& record : population.crates) add(record.id, "backpack");
    for (const auto& record : population.fire_zones) add(record.id, "fire");
    for (const auto& record : population.event_lights) add(record.id, "event_light");
    for (const auto& record : population.event_objects) add(record.id, "event_object");
    for (const auto& record : population.sound_objects) add(record.id, "sound");
    for (const auto& record : population.cameras) add(record.id, "camera");
    for (const auto& record : population.objects) object_types.try_emplace(record.id, record.kind);
}

// ---- Entity storage ----

Value& MissionScriptHost::EntityStorage::resolve(const Address& address) {
    const auto found = records.find(static_cast<std::uint32_t>(address.frame));
    if (address.frame > 0xFFFFFFFFu || found == records.end() || address.index < 0 ||
        static_cast<std::uint64_t>(address.index) >= found->second.cells.size()) {
        throw std::runtime_error("Entity script storage word outside its holder");
    }
    return found->second.cells[static_cast<std::size_t>(address.index)];
}

Address MissionScriptHost::EntityStorage::member_address(const Address&, const ScriptType& type,
                                                         std::int64_t) {
    refuse_member_access(type);
}

// ---- Construction ----

MissionScriptHost::MissionScriptHost(std::map<std::string, Script> scripts_in,
                                     const Population& population, MissionScriptWorld& world_in,
                                     MissionObjectiveInputs objective_inputs)
    : scripts(std::move(scripts_in)),
      objects(population),
      world(world_in),
      objective_natives(std::move(objective_inputs)),
      to_hit("ToHitSettings", weapon_accuracy_keys()),
      context(*this,
              [this](const std::string& name) -> std::optional<Script> {
                  const auto found = scripts.find(name);
                  if (found == scripts.end()) return std::nullopt;
                  return found->second;
              },
              kInstructionLimit, kCallDepthLimit) {
    default_team_table(team_table);
    if (population.npcs.empty()) {
        throw std::runtime_error("Mission script host needs the player record");
    }
    for (const PopulationNode& node : population.nodes) {
        nodes.try_emplace(node.id, node);
        node_ids.push_back(node.id);
        node_handles.push_back(
            objects.registry.lookup(node.id | RuntimeObjectRegistry::kProjectionBit));
    }
    for (const PopulationObject& object : population.objects) {
        if (object.kind == kInteractObjectType) {
            interact_references.try_emplace(object.id, object.references_a);
        }
    }
    context.define_engine_variable("game::ToHit", Value{to_hit.base_address()},
                                   "object:ToHitSettings");
    declare_game_variables(context);
    for (const PopulationObject& object : population.objects) {
        if (object.label.empty()) continue;
        bind_entity_script(object.id, object.label);
        scripted_objects.insert(object.id);
    }
    for (std::size_t i = 1; i < population.npcs.size(); ++i) {
        bind_entity_script(population.npcs[i].id, population.npcs[i].label);
    }
}

MissionScriptHost::~MissionScriptHost() = default;

// ---- Population records and run-time registrations ----

MissionScriptHost::PopulationReceiver MissionScriptHost::population_receiver(
    std::uint32_t id) const {
    const auto kind = objects.kinds.find(id);
    if (kind == objects.kinds.end()) {
        throw std::runtime_error("Receiver outside the population: " + std::to_string(id));
    }
    PopulationReceiver result;
    RuntimeObjectHandle handle;
    std::string type_name;
    if (kind->second == "npc" || kind->second == "remote_player") {
        handle = objects.registry.lookup(id);
        type_name = kind->second == "remote_player" ? "GameGobjController"
                    : handle.kind == kPlayerController ? "Player"
                                                       : "NPC";
        result.kind = handle.kind == kPlayerController ? "player" : "ai";
    } else {
        handle = objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit);
        const auto type = objects.object_types.find(id);
        type_name = script_type_name(kind->second, type == objects.object_types.end() ? 0 : type->second);
        result.kind = kind->second == "object" ? "object/" + type_name : kind->second;
    }
    result.receiver = ScriptContext::Receiver{Value{handle}, id, type_name};
    return result;
}

void MissionScriptHost::add_spawned_npc(std::uint32_t key, std::optional<std::uint32_t> actor) {
    if (objects.kinds.contains(key)) {
        throw std::runtime_error("Spawned NPC ID already registered: " + std::to_string(key));
    }
    objects.registry.register_actor_id(key, kLevelScope);
    objects.registry.project_controller(key, kAiController);
    objects.kinds[key] = "npc";
    objects.spawned_npcs.insert(key);
    if (actor) spawned_npc_actors[key] = *actor;
}

void MissionScriptHost::flush_spawned_npc(std::uint32_t key) {
    if (!objects.spawned_npcs.contains(key)) {
        throw std::runtime_error("Flush of an unknown spawned NPC: " + std::to_string(key));
    }
    objects.registry.leave_traversal_tree(key);
}

std::size_t MissionScriptHost::delete_spawned_npc(std::uint32_t key) {
    if (!objects.spawned_npcs.contains(key)) {
        throw std::runtime_error("Delete of an unknown spawned NPC: " + std::to_string(key));
    }
    objects.registry.unregister(key);
    objects.kinds.erase(key);
    objects.spawned_npcs.erase(key);
    spawned_npc_actors.erase(key);
    actor_inventories.erase(key);
    return entity_storage.records.erase(key);
}

void MissionScriptHost::bind_entity_script(std::uint32_t id, const std::string& script_name) {
    if (script_name.empty()) return;
    std::optional<std::uint64_t> slots = context.entity_slot_count(script_name);
    if (!slots && context.load_module(script_name)) slots = context.entity_slot_count(script_name);
    EntityStorage::Record& record = entity_storage.records[id];
    record.script_name = script_name;
    record.bound_module = slots ? script_name : std::string();
    record.cells.assign(slots ? static_cast<std::size_t>(*slots) : 0, Value{std::uint32_t{0}});
}

// ---- Script interface ----

std::optional<Value> MissionScriptHost::call(const Script& script, const Function& function,
                                             const std::vector<Value>& arguments) {
    CallRecord record{activity, native_signature_text(script, function), {}, std::nullopt, true};
    for (const Value& argument : arguments) record.arguments.push_back(value_text(argument));
    bool served = true;
    std::optional<Value> result = hosted_call(script, function, arguments, served);
    if (result) record.result = value_text(*result);
    record.served = served;
    (interface_settings != nullptr ? interface_calls : mission_calls).push_back(std::move(record));
    return result;
}

std::optional<Value> MissionScriptHost::hosted_call(const Script& script, const Function& function,
                                                    const std::vector<Value>& arguments,
                                                    bool& served) {
    served = true;
    for (const Value& argument : arguments) {
        const auto* handle = std::get_if<RuntimeObjectHandle>(&argument);
        if (handle != nullptr && departed_remote_players.contains(handle->id) &&
            !objects.registry.is_live(*handle)) {
            served = false;
            if (function.return_type == kTypeNone) return std::nullopt;
            return Value{std::uint32_t{0}};
        }
    }
    // Groups whose natives have not landed pass every call on, so it ends as
    // an unserved call below.
    if (team_natives().contains(function.name)) return team_native(script, function, arguments);
    served = false;
    if (function.return_type == kTypeNone) return std::nullopt;
    throw std::runtime_error("Unhosted non-void native " + native_signature_text(script, function));
}

std::optional<Value> MissionScriptHost::team_native(const Script& script, const Function& function,
                                                    const std::vector<Value>& arguments) {
    const std::string& name = function.name;
    const bool all_players = ends_with(name, "AllPlayers");
    const bool all_npcs = ends_with(name, "AllNpcs");
    const bool pair =
        name == "game::TeamEnemy" || name == "game::TeamSetEnemy" || name == "game::TeamDelEnemy";
    if (pair) {
        check_native_signature(script, function, name == "game::TeamEnemy" ? kTypeInt : kTypeNone,
                               {"primitive:1", "primitive:1"});
    } else if (!all_players && !all_npcs) {
        throw std::runtime_error("Unsupported team native: " + native_signature_text(script, function));
    } else {
        check_native_signature(script, function, kTypeNone, {"primitive:1"});
    }
    const auto word_at = [&arguments](std::size_t position) {
        const auto* word = std::get_if<std::uint32_t>(&arguments.at(position));
        if (word == nullptr) throw std::runtime_error("Objective callback expected an integer word");
        return static_cast<std::int32_t>(*word);
    };
    const std::int32_t row = word_at(0);
    if (name == "game::TeamEnemy") {
        const std::int32_t column = word_at(1);
        return Value{std::uint32_t{
            teams_are_enemies(team_table, static_cast<std::uint32_t>(row), column) ? 1u : 0u}};
    }
    const bool on = name.starts_with("game::TeamSetEnemy");
    if (all_players) {
        set_team_enemy_of_players(team_table, row, on);
    } else if (all_npcs) {
        set_team_enemy_of_npcs(team_table, row, on);
    } else {
        set_team_enemy(team_table, row, word_at(1), on);
    }
    return std::nullopt;
}

std::uint32_t MissionScriptHost::external_enum(const ScriptEnum& enumeration, std::uint32_t) {
    throw std::runtime_error("External enum table not hosted: " + enumeration.name);
}

Value MissionScriptHost::lookup_runtime_object(std::uint32_t id) {
    return Value{objects.registry.lookup(id)};
}

std::uint32_t MissionScriptHost::runtime_object_id(const Value& object) {
    const auto* handle = std::get_if<RuntimeObjectHandle>(&object);
    if (handle == nullptr) throw std::runtime_error("Object ID of a non-runtime object");
    return objects.registry.id_of(*handle);
}

RuntimeObjectHandle MissionScriptHost::create_world_object(std::int32_t category) {
    return objects.registry.create_world_object(category, kLevelScope);
}

std::uint32_t MissionScriptHost::random() {
    return world.next_random();
}

std::string MissionScriptHost::value_text(const Value& value) {
    switch (value.index()) {
        case kValueWord: return std::to_string(std::get<std::uint32_t>(value));
        case kValueText: return quoted(std::get<std::string>(value));
        case kValueObject: {
            const auto& object = std::get<ObjectHandle>(value);
            return quoted("object " + std::to_string(static_cast<std::int32_t>(object.kind)) + ":" +
                          std::to_string(object.index));
        }
        case kValueRuntimeObject: {
            const auto& handle = std::get<RuntimeObjectHandle>(value);
            return quoted("runtime " + std::to_string(static_cast<std::int32_t>(handle.kind)) + ":" +
                          std::to_string(handle.id) + "/" + std::to_string(handle.generation));
        }
        default: return quoted("address");
    }
}

std::size_t MissionScriptHost::unserved_call_count() const {
    std::size_t count = 0;
    for (const CallRecord& record : mission_calls) count += record.served ? 0 : 1;
    return count;
}

// ---- Level start, event pump and harness calls ----

void MissionScriptHost::set_network_context(bool networked_in, bool is_server_in) {
    if (loaded || started) {
        throw std::runtime_error("Mission script network context changed after initialization");
    }
    networked = networked_in;
    is_server = is_server_in;
    objective_natives.configuration().multiplayer_answer = networked_in ? 1 : 0;
    authority = !networked_in || is_server_in;
}

void MissionScriptHost::run_level_load() {
    if (loaded || started) throw std::runtime_error("Mission scripts already started");
    activity = "start_level";
    if (!context.run_init()) {
        const auto& log = context.load_log();
        throw std::runtime_error("Mission script level start failed: " +
                                 (log.empty() ? std::string("no log") : log.back()));
    }
    loaded = true;
}

bool MissionScriptHost::load_level() {
    run_level_load();
    return true;
}

void MissionScriptHost::start_level() {
    run_level_load();
    run_start_level();
}

void MissionScriptHost::run_start_level() {
    if (!loaded) throw std::runtime_error("003e1a20 before the level load's 003e20a0 (init::Init)");
    if (started) throw std::runtime_error("Mission scripts already started");
    for (const char* name : {"init::ClientStartLevel", "init::StartLevel"}) {
        if (!authority && std::string(name) == "init::StartLevel") continue;
        activity = name;
        const std::optional<std::string> function = context.find_function(name, 0);
        if (!function) {
            std::printf("003e1b60: error!  function %s with 0 params not found!\n", name);
            std::fflush(stdout);
            continue;
        }
        context.require_entry(*function, {});
    }
    activity = "running";
    started = true;
}

std::uint64_t MissionScriptHost::pump_events(std::uint32_t milliseconds) {
    if (!loaded) throw std::runtime_error("Script event pump before the mission scripts started");
    activity = "event pump";
    const RunningAfter running(activity);
    return context.scheduler().advance(static_cast<std::int32_t>(milliseconds));
}

void MissionScriptHost::harness_call(const std::string& name) {
    if (!started) {
        throw std::runtime_error("Script call " + name + " before the mission scripts started");
    }
    activity = "harness call " + name;
    const RunningAfter running(activity);
    context.require_entry(name, {});
}

}  // namespace tovik

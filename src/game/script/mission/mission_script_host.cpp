/*
 * Answers the native calls of a mission's scripts and keeps the records they act on. The
 * constructor registers the population and binds entity scripts. A network context can be set only
 * before the level load; run_level_load and run_start_level then follow in that order, and
 * harness_call needs both behind it. call passes each native call to hosted_call, which offers it
 * to one group of natives after another until one claims it, and logs it. The object registry, the
 * kinds map, the entity storage and the inventories are shared state keyed by object, so
 * registering and removing methods must keep them in step.
 */
#include "mission_script_host.h"

#include <array>
#include <bit>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "mission_host_internal.h"
#include "mission_script_npcs.h"
#include "script_engine_tables.h"
#include "script_tanks.h"

namespace tovik {

// The seven team-table natives, matched by name, with what each does:
// answer, or set (on) a pair of teams, all player teams or all NPC teams.
enum class TeamColumns : std::uint8_t { pair, all_players, all_npcs };
// For a query, team_native returns before it reads `on`, so that flag has a meaning only for the
// entries that set or clear enmity.
struct TeamNative {
    TeamColumns columns;
    bool query;  // game::TeamEnemy answers and changes nothing
    bool on;
};
namespace {

// Every registration the host makes names this one scope, which the ObjectTable constructor adds
// and makes current first.
constexpr std::uint32_t kLevelScope = 1;
// Compared with RuntimeObjectHandle::kind. A handle of kind 0 is the world object itself; 1 and 2
// are the AI and player controllers that project_controller attaches to an actor.
constexpr std::uint32_t kMissionScriptHostAiController = 1;
constexpr std::uint32_t kMissionScriptHostPlayerController = 2;
// The same object type that script_type_name turns into "InteractGOBJ"; only records of this type
// get an entry in interact_references.
constexpr std::uint32_t kInteractObjectType = 5;
constexpr std::int32_t kNpcHotboxCategory = 244;
constexpr std::int32_t kBackpackCategory = 245;
// Both limits go to the ScriptContext when it is constructed, and are the same for mission and
// interface scripts because the two share that context.
constexpr std::uint64_t kInstructionLimit = 1000000;
constexpr std::uint64_t kCallDepthLimit = 128;

// Joins a two-part record key into one id: (3, 7) gives 0x00030007, or 196615. The second part has
// to stay below 65536, since higher bits would run into the first part and let two different pairs
// share an id.
std::uint32_t packed_id(std::uint32_t first, std::uint32_t second) {
    return (first << 16) | second;
}

// Maps a population kind to the type name that script handlers are selected by. object_type
// matters only for the kind "object"; for other kinds it is ignored, which is why
// population_receiver may pass 0. Kinds without an entry, such as "terrain" or "point_light",
// become plain "GOBJ".
std::string script_type_name(const std::string& kind, std::uint32_t object_type) {
    static const std::map<std::string, std::string> kByKind = {
        {"hotbox", "Hotbox"},
        {"generator", "Generator"},
        {"node", "Node"},
        {"backpack", "Backpack"},
        {"fire", "FireObj"},
        {"event_object", "NIEventOBJ"},
        {"event_light", "NIEventLight"},
        {"sound", "SoundGOBJ"},
        {"camera", "GameCamera"},
        {"tank", "Tank"},
    };
    if (kind == "object") {
        switch (object_type) {
            case 1:
                return "GameGOBJ";
            case 2:
                return "PathedGOBJ";
            case 3:
                return "ElevatorGOBJ";
            case 5:
                return "InteractGOBJ";
            default:
                return "GOBJ";
        }
    }
    const auto found = kByKind.find(kind);
    return found == kByKind.end() ? "GOBJ" : found->second;
}

std::string quoted(const std::string& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // The unsigned cast matters where char is signed: a byte of 0xC3 would otherwise be
        // negative, count as less than 32 and be escaped as a control character.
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

struct NamedTeamNative {
    std::string_view name;
    TeamNative native;
};
// Scanned in order with whole-name equality, which tests the length first:
// cheaper than an ordered lookup whose comparisons all run through the
// common "game::Team" prefix.
constexpr std::array<NamedTeamNative, 7> kTeamNatives{{
    {"game::TeamDelEnemyAllPlayers", {TeamColumns::all_players, false, false}},
    {"game::TeamSetEnemyAllPlayers", {TeamColumns::all_players, false, true}},
    {"game::TeamDelEnemyAllNpcs", {TeamColumns::all_npcs, false, false}},
    {"game::TeamSetEnemyAllNpcs", {TeamColumns::all_npcs, false, true}},
    {"game::TeamDelEnemy", {TeamColumns::pair, false, false}},
    {"game::TeamSetEnemy", {TeamColumns::pair, false, true}},
    {"game::TeamEnemy", {TeamColumns::pair, true, false}},
}};

// The result points into the constant table, so it stays valid for the whole run. Null means the
// name is no team native, and hosted_call goes on to the next group.
const TeamNative* find_team_native(std::string_view name) {
    for (const NamedTeamNative& entry : kTeamNatives) {
        if (entry.name == name) return &entry.native;
    }
    return nullptr;
}

// Whether the type index prints as `name`. A primitive type ("primitive:N",
// one digit) is compared by its index, so the common case builds no text.
bool has_type_name(const Script& script, std::uint32_t type_index, std::string_view name) {
    static constexpr std::string_view kPrimitive = "primitive:";
    // "primitive:2" has 11 characters, one more than the prefix, so its last digit gives index 2.
    // A longer name such as "object:GOBJ", or a type index from kFirstEnumType up, takes the
    // slower text comparison below.
    if (name.size() == kPrimitive.size() + 1 && name.starts_with(kPrimitive) &&
        type_index < kFirstEnumType) {
        return type_index == static_cast<std::uint32_t>(name.back() - '0');
    }
    return script.type_name(type_index) == name;
}

}  // namespace

// Builds "name(type, type) -> type" from the script's own type names. The same text serves the
// error messages and the call log, so a logged call can be matched with a refused one.
std::string native_signature_text(const Script& script, const Function& function) {
    std::string text = function.name + "(";
    for (std::size_t i = 0; i < function.params.size(); ++i) {
        if (i != 0) text += ", ";
        text += script.type_name(function.params[i]);
    }
    return text + ") -> " + script.type_name(function.return_type);
}

// Lets callers write the expected types as a braced list. The explicit span selects the other
// overload; it only views the list, which lives until this call has returned.
void check_native_signature(const Script& script, const Function& function,
                            std::uint32_t return_type,
                            std::initializer_list<std::string_view> parameter_types) {
    check_native_signature(
        script, function, return_type,
        std::span<const std::string_view>(parameter_types.begin(), parameter_types.size()));
}

// Throws unless the script declares the native exactly as the host expects. Natives call this
// before reading their arguments, because argument words carry no type of their own and would be
// misread under a different declaration.
void check_native_signature(const Script& script, const Function& function,
                            std::uint32_t return_type,
                            std::span<const std::string_view> parameter_types) {
    if (function.return_type != return_type || function.params.size() != parameter_types.size()) {
        throw std::runtime_error("Unsupported native signature: " +
                                 native_signature_text(script, function));
    }
    // The sizes were compared above, so the index advanced with each expected type can't run past
    // function.params.
    std::size_t i = 0;
    for (const std::string_view expected : parameter_types) {
        if (!has_type_name(script, function.params[i++], expected)) {
            throw std::runtime_error("Unsupported native parameter: " +
                                     native_signature_text(script, function));
        }
    }
}

// ---- Object table ----

MissionScriptHost::ObjectTable::ObjectTable(const Population& population) {
    // The scope has to be in place before the loops below, as all their registrations refer to it.
    registry.add_scope(kLevelScope, std::nullopt);
    registry.set_current_scope(kLevelScope);
    // The first NPC record is the player and gets the player controller; the others get AI
    // controllers. All of them are entered as "npc", so code that must tell the player apart
    // compares with player_id or looks at the handle's kind.
    for (std::size_t i = 0; i < population.npcs.size(); ++i) {
        const std::uint32_t id = population.npcs[i].id;
        // A repeated NPC id is an error, unlike the other record types, where a repeated id is
        // skipped.
        if (kinds.contains(id)) throw std::runtime_error("Duplicate population NPC ID");
        kinds[id] = "npc";
        registry.register_actor_id(id, kLevelScope);
        registry.project_controller(
            id, i == 0 ? kMissionScriptHostPlayerController : kMissionScriptHostAiController);
    }
    if (!population.npcs.empty()) player_id = population.npcs.front().id;
    auto add = [this](std::uint32_t id, const char* kind) {
        if (kinds.contains(id)) return;  // the first registration wins
        kinds[id] = kind;
        registry.register_object_id(id, kLevelScope);
    };
    // The order of these loops settles conflicts: if id 40 occurs among both objects and nodes it
    // stays an "object", and an id already used by an NPC remains "npc". Reordering the loops
    // would change the kind such an id gets.
    for (const auto& record : population.objects) add(record.id, "object");
    for (const auto& record : population.nodes) add(record.id, "node");
    for (const auto& record : population.terrain_pieces) add(record.id, "terrain");
    for (const auto& record : population.players) add(record.id, "placement");
    for (const auto& record : population.hotboxes) add(record.id, "hotbox");
    // Lights and environments have a two-part key instead of a single id, so they are registered
    // under the packed form and must be looked up by it.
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
    // Filled for each object record, even one whose id was already taken above. That does no harm
    // to type names, because script_type_name reads the type only when the kind is "object".
    for (const auto& record : population.objects) object_types.try_emplace(record.id, record.kind);
}

// ---- Entity storage ----

Value& MissionScriptHost::EntityStorage::resolve(const Address& address) {
    // An entity address holds the record id in `frame` and the cell number in `index`, as
    // entity_storage builds it. The lookup narrows the frame to 32 bits, so the test below also
    // rejects wider frames; otherwise 0x10000000C would reach the cells of record 12.
    const auto found = records.find(static_cast<std::uint32_t>(address.frame));
    if (address.frame > 0xFFFFFFFFu || found == records.end() || address.index < 0 ||
        static_cast<std::uint64_t>(address.index) >= found->second.cells.size()) {
        throw std::runtime_error("Entity script storage word outside its holder");
    }
    return found->second.cells[static_cast<std::size_t>(address.index)];
}

Address MissionScriptHost::EntityStorage::member_address(const Address&, const ScriptType& type,
                                                         std::int64_t) {
    // Cells hold whole values and have no addressable members. There is no return statement here,
    // so refuse_member_access must not come back.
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
      context(
          *this,
          [this](const std::string& name) -> std::optional<Script> {
              // The context loads modules by name through this lookup. It hands out a copy and
              // leaves the entry in `scripts`; an unknown name gives an empty result.
              // run_interface_script relies on the lookup being live when it adds a module later.
              const auto found = scripts.find(name);
              if (found == scripts.end()) return std::nullopt;
              return found->second;
          },
          kInstructionLimit, kCallDepthLimit) {
    default_team_table(team_table);
    // Entry 0 of the NPC list is the player, and player_id was taken from it, so the host can't
    // work with an empty list.
    if (population.npcs.empty()) {
        throw std::runtime_error("Mission script host needs the player record");
    }
    // node_ids and node_handles get one entry per record and stay parallel by index. For a
    // repeated id the `nodes` map keeps the first record.
    for (const PopulationNode& node : population.nodes) {
        nodes.try_emplace(node.id, node);
        node_ids.push_back(node.id);
        // With the projection bit set, lookup gives the handle of the world object; with the plain
        // id of an actor it gives the controller. The rest of the class depends on this
        // distinction.
        node_handles.push_back(
            objects.registry.lookup(node.id | RuntimeObjectRegistry::kProjectionBit));
    }
    for (const PopulationObject& object : population.objects) {
        if (object.kind == kInteractObjectType) {
            interact_references.try_emplace(object.id, object.references_a);
        }
    }
    // The variable holds the address of the host's own to_hit table, not a copy, so that table has
    // to stay alive and in place while scripts can run.
    context.define_engine_variable("game::ToHit", Value{to_hit.base_address()},
                                   "object:ToHitSettings");
    declare_game_variables(context);
    // A labelled object gets a script holder named by its label. The entry in scripted_objects is
    // needed as well: without it holder_record would refuse the object's kind 0 handle and its
    // storage could not be reached.
    for (const PopulationObject& object : population.objects) {
        if (object.label.empty()) continue;
        bind_entity_script(object.id, object.label);
        scripted_objects.insert(object.id);
    }
    // Starts at 1 because entry 0 is the player, which gets no script holder. NPCs with an empty
    // label get none either, since bind_entity_script returns at once for an empty name.
    for (std::size_t i = 1; i < population.npcs.size(); ++i) {
        bind_entity_script(population.npcs[i].id, population.npcs[i].label);
    }
}

MissionScriptHost::~MissionScriptHost() = default;

// ---- Population records and run-time registrations ----

MissionScriptHost::PopulationReceiver MissionScriptHost::population_receiver(
    std::uint32_t id) const {
    // Resolves an id to what handler selection needs: handle, id and script type name, with a kind
    // label beside them. An id without an entry in `kinds` is an error, even if the registry knows
    // it.
    const auto kind = objects.kinds.find(id);
    if (kind == objects.kinds.end()) {
        throw std::runtime_error("Receiver outside the population: " + std::to_string(id));
    }
    PopulationReceiver result;
    RuntimeObjectHandle handle;
    std::string type_name;
    // Actors receive messages through their controller, so they are looked up by the plain id.
    // Everything else has only its world object and needs the projection bit.
    if (kind->second == "npc" || kind->second == "remote_player") {
        handle = objects.registry.lookup(id);
        // A remote player has a player controller too, so its kind label is "player" like the
        // local one's, but its type name differs and therefore selects other handlers.
        type_name = kind->second == "remote_player"                     ? "GameGobjController"
                    : handle.kind == kMissionScriptHostPlayerController ? "Player"
                                                                        : "NPC";
        result.kind = handle.kind == kMissionScriptHostPlayerController ? "player" : "ai";
    } else {
        handle = objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit);
        const auto type = objects.object_types.find(id);
        type_name =
            script_type_name(kind->second, type == objects.object_types.end() ? 0 : type->second);
        // Objects carry their type in the label: one of type 2 becomes "object/PathedGOBJ". Other
        // kinds are reported as they stand in the map.
        result.kind = kind->second == "object" ? "object/" + type_name : kind->second;
    }
    result.receiver = ScriptContext::Receiver{Value{handle}, id, type_name};
    return result;
}

// Registers an NPC made at run time just like a population NPC with an AI controller. The optional
// actor id is a second id for the same NPC; item_list uses it to lead both ids to one inventory.
// The duplicate test comes first, so a refused key changes nothing.
void MissionScriptHost::add_spawned_npc(std::uint32_t key, std::optional<std::uint32_t> actor) {
    if (objects.kinds.contains(key)) {
        throw std::runtime_error("Spawned NPC ID already registered: " + std::to_string(key));
    }
    objects.registry.register_actor_id(key, kLevelScope);
    objects.registry.project_controller(key, kMissionScriptHostAiController);
    objects.kinds[key] = "npc";
    objects.spawned_npcs.insert(key);
    if (actor) spawned_npc_actors[key] = *actor;
}

// Takes the NPC out of the traversal tree only. Its registration, kind, script cells and inventory
// stay until delete_spawned_npc.
void MissionScriptHost::flush_spawned_npc(std::uint32_t key) {
    if (!objects.spawned_npcs.contains(key)) {
        throw std::runtime_error("Flush of an unknown spawned NPC: " + std::to_string(key));
    }
    objects.registry.leave_traversal_tree(key);
}

// Undoes add_spawned_npc and drops what has gathered under the key since. A table left out here
// would pass old data to a later NPC with the same key. Returns 1 if the NPC had a script holder,
// otherwise 0.
std::size_t MissionScriptHost::delete_spawned_npc(std::uint32_t key) {
    if (!objects.spawned_npcs.contains(key)) {
        throw std::runtime_error("Delete of an unknown spawned NPC: " + std::to_string(key));
    }
    objects.registry.unregister(key);
    objects.kinds.erase(key);
    objects.spawned_npcs.erase(key);
    spawned_npc_actors.erase(key);
    actor_inventories.erase(key);
    return entity_store.records.erase(key);
}

// Gives a key a player controller, whether the key is new or already belongs to something in the
// level. In the second case the old kind is saved so that unregister_remote_player can put it
// back. Registering a present remote player again does nothing.
void MissionScriptHost::register_remote_player(std::uint32_t key) {
    if (!networked) throw std::runtime_error("A remote player outside a network game");
    if (remote_players.contains(key)) return;
    // A registration is read (and refused) before anything changes.
    bool registered = true;
    // registration() throws for a key it doesn't know, and that exception is used here as the
    // answer "not registered".
    try {
        static_cast<void>(objects.registry.registration(key));
    } catch (const std::runtime_error&) {
        registered = false;
    }
    // A key that comes back is no longer departed; if it stayed in the set, hosted_call would keep
    // answering calls on its stale handles with zero.
    departed_remote_players.erase(key);
    if (!registered) {
        objects.registry.register_actor_id(key, kLevelScope);
    } else {
        const auto kind = objects.kinds.find(key);
        // Two kinds of absence are kept apart: no entry in previous_kinds means the key was new,
        // while an entry holding nullopt means it was registered but had no kind. Each is undone
        // differently.
        previous_kinds[key] =
            kind == objects.kinds.end() ? std::nullopt : std::optional<std::string>(kind->second);
    }
    objects.registry.project_controller(key, kMissionScriptHostPlayerController);
    objects.kinds[key] = "remote_player";
    remote_players.insert(key);
}

// Links the player's key to the id of the actor it plays. Inventories are stored under the actor
// id, and item_list and remote_key_of_figure translate between the two.
void MissionScriptHost::set_remote_player_figure(std::uint32_t key, std::uint32_t figure) {
    if (!remote_players.contains(key)) {
        throw std::runtime_error("A remote player figure for an unregistered key");
    }
    remote_player_figures[key] = figure;
}

// Ends a remote player's presence but keeps its handle and items, now owned by the returned handle
// until destroy_retained_player. An unknown key gives an empty handle and changes nothing.
RuntimeObjectHandle MissionScriptHost::unregister_remote_player(std::uint32_t key) {
    if (!remote_players.contains(key)) return RuntimeObjectHandle{};
    // The handle is taken before the key is released, because its generation is what the inventory
    // is filed under from now on. The id alone would not do, as it may be registered again below.
    const RuntimeObjectHandle handle = objects.registry.retain(key);
    remote_players.erase(key);
    departed_remote_players.insert(key);
    // Indexing creates an empty inventory, so a player without a figure, or whose figure never had
    // items, still gets a retained list that item_list_of can find.
    ItemInventory& retained = retained_inventories[handle.generation];
    const auto figure = remote_player_figures.find(key);
    if (figure != remote_player_figures.end()) {
        const auto inventory = actor_inventories.find(figure->second);
        if (inventory != actor_inventories.end()) {
            retained = std::move(inventory->second);
            actor_inventories.erase(inventory);
        }
    }
    // Installed after the move, so that later changes are reported for the retained owner and not
    // for the actor id the inventory was stored under before.
    install_retained_change(retained, handle);
    remote_player_figures.erase(key);
    // Without a saved entry the key was new and its kind just goes away. Otherwise the key is
    // registered again with an AI controller and its former kind, if it had one, is restored.
    const auto previous = previous_kinds.find(key);
    if (previous == previous_kinds.end()) {
        objects.kinds.erase(key);
    } else {
        objects.registry.register_actor_id(key, kLevelScope);
        objects.registry.project_controller(key, kMissionScriptHostAiController);
        if (previous->second) {
            objects.kinds[key] = *previous->second;
        } else {
            objects.kinds.erase(key);
        }
        previous_kinds.erase(previous);
    }
    return handle;
}

// Counterpart of unregister_remote_player: drops the retained handle and the inventory filed under
// its generation. Returns how many inventories were removed, 0 or 1.
std::size_t MissionScriptHost::destroy_retained_player(const RuntimeObjectHandle& owner) {
    objects.registry.destroy_retained(owner);
    return retained_inventories.erase(owner.generation);
}

// Creates the backpack on the first request and returns the same id afterwards. The key is
// remembered only once add_runtime_backpack has accepted the object, so a refusal leaves no entry
// behind.
std::uint32_t MissionScriptHost::runtime_backpack_id(std::uint32_t key) {
    const auto found = runtime_backpacks.find(key);
    if (found != runtime_backpacks.end()) return found->second;
    const RuntimeObjectHandle created = create_world_object(kBackpackCategory);
    add_runtime_backpack(created.id);
    runtime_backpacks[key] = created.id;
    return created.id;
}

// Accepts only a live world object whose id has no kind yet. The entry it makes is what lets
// population_receiver resolve the backpack.
void MissionScriptHost::add_runtime_backpack(std::uint32_t id) {
    if (!objects.registry.is_live(
            objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit))) {
        throw std::runtime_error("A run-time backpack that is not a live world object: " +
                                 std::to_string(id));
    }
    if (objects.kinds.contains(id)) {
        throw std::runtime_error("A run-time backpack ID already in the population: " +
                                 std::to_string(id));
    }
    objects.kinds[id] = "backpack";
}

void MissionScriptHost::register_received_npc_hotbox(std::uint32_t id) {
    // Tested before the placeholder object is created, so a refused id doesn't advance the
    // counter.
    if (objects.registry.has_registration(id) || objects.kinds.contains(id)) {
        throw std::runtime_error("00170360: received NPC hotbox ID already registered");
    }
    // The category's dynamic ID counter advances as on the machine that made
    // the hotbox.
    objects.registry.unregister(create_world_object(kNpcHotboxCategory).id);
    // The hotbox is registered under the id it was received with, not the one just drawn from the
    // counter.
    objects.registry.register_object_id(id, kLevelScope);
    objects.kinds[id] = "hotbox";
}

// Checks the tank id, its body and the world's tank services before anything is created. The body
// must be a live "event_object". Registration comes last, so if create throws, neither the
// registry nor `kinds` knows the tank.
void MissionScriptHost::register_received_tank(std::uint32_t tank, std::uint32_t body) {
    if (objects.registry.has_registration(tank) || objects.kinds.contains(tank)) {
        throw std::runtime_error("00283e10: received tank ID already registered");
    }
    const auto body_kind = objects.kinds.find(body);
    if (!objects.registry.is_live(
            objects.registry.lookup(body | RuntimeObjectRegistry::kProjectionBit)) ||
        body_kind == objects.kinds.end() || body_kind->second != "event_object") {
        throw std::runtime_error("00283e10: received tank body NIE is absent");
    }
    ScriptTankList* tanks = world.tank_list();
    ScriptTankHost* services = world.tank_services();
    if (tanks == nullptr || services == nullptr) {
        throw std::runtime_error("00283e10: received tank world is absent");
    }
    tanks->create(tank, body, world.tank_address(tank), *services);
    objects.registry.register_object_id(tank, kLevelScope);
    objects.kinds.try_emplace(tank, "tank");
}

// Reverse search of remote_player_figures: the first key whose figure matches, or nothing if the
// actor isn't played by a remote player.
std::optional<std::uint32_t> MissionScriptHost::remote_key_of_figure(std::uint32_t figure) const {
    for (const auto& [key, actor] : remote_player_figures) {
        if (actor == figure) return key;
    }
    return std::nullopt;
}

// Makes later changes to the inventory go out as messages. If the actor is a remote player's
// figure, the player's key is sent instead: figure 12 of key 70 is reported as 70. The key is
// looked up at each change, so a figure assigned later is respected. Outside a network game, or
// without a sender, changes are silent.
void MissionScriptHost::install_actor_change(ItemInventory& inventory, std::uint32_t id) {
    inventory.change_notice = [this, id](std::int16_t item, std::uint8_t count, bool added) {
        if (!networked || !send_inventory_change) return;
        send_inventory_change(remote_key_of_figure(id).value_or(id), item, count, added);
    };
}

// Reports by handle, since the departed player's id may already stand for something else. A
// missing sender is an error here in a network game, whereas install_actor_change passes over it.
void MissionScriptHost::install_retained_change(ItemInventory& inventory,
                                                const RuntimeObjectHandle& owner) {
    inventory.change_notice = [this, owner](std::int16_t item, std::uint8_t count, bool added) {
        if (!networked) return;
        if (!send_retained_inventory_change) {
            throw std::runtime_error("Retained inventory message owner is not hosted");
        }
        send_retained_inventory_change(owner, item, count, added);
    };
}

// Finds the one inventory behind an id that may be the player, a remote player's key, an actor or
// a spawned NPC. Only NPCs and figures of remote players may have one; other ids throw.
ItemInventory& MissionScriptHost::item_list(std::uint32_t id) {
    if (id == objects.player_id) {
        install_actor_change(player_inventory, id);
        return player_inventory;
    }
    const auto figure = remote_player_figures.find(id);
    if (figure != remote_player_figures.end()) id = figure->second;
    // With key 900 registered for actor 31, asking for 31 leads to the list of 900. The test key
    // != id stops an NPC whose key equals its actor id from calling itself without end.
    for (const auto& [key, actor] : spawned_npc_actors) {
        if (actor == id && key != id) return item_list(key);
    }
    const auto kind = objects.kinds.find(id);
    const bool npc = kind != objects.kinds.end() && kind->second == "npc";
    const bool remote_figure = kind != objects.kinds.end() && kind->second == "remote_player" &&
                               remote_key_of_figure(id).has_value();
    if (!npc && !remote_figure) {
        throw std::runtime_error("Item list +3528 of a record that is not an actor: " +
                                 std::to_string(id));
    }
    // The list is created empty on first use, which is why the notice is installed at each access
    // and not at registration.
    ItemInventory& inventory = actor_inventories[id];
    install_actor_change(inventory, id);
    return inventory;
}

// Retained inventories are searched first, by generation: after a player has left, its id may
// belong to an NPC again, and item_list would return that NPC's items. A controller handle is
// first traced to the object that owns it.
ItemInventory& MissionScriptHost::item_list_of(const RuntimeObjectHandle& handle) {
    if (!objects.registry.is_live(handle)) {
        throw std::runtime_error("Item list through a stale actor handle");
    }
    const RuntimeObjectHandle owner = handle.kind == 0 ? handle : objects.registry.owner_of(handle);
    const auto retained = retained_inventories.find(owner.generation);
    if (retained != retained_inventories.end()) return retained->second;
    return item_list(owner.id);
}

// Erases the entry; the next item_list call starts an empty one. No change notice is sent, as no
// item is removed one by one.
void MissionScriptHost::reset_npc_item_list(std::uint32_t id) {
    const auto kind = objects.kinds.find(id);
    if (kind == objects.kinds.end() || kind->second != "npc") {
        throw std::runtime_error("Item list +3528 reset of a record that is not an NPC: " +
                                 std::to_string(id));
    }
    actor_inventories.erase(id);
}

// Goes through item_list, so the id may be a remote player's key as well as an actor id.
void MissionScriptHost::apply_inventory_change(std::uint32_t id, std::int16_t item,
                                               std::uint8_t count, bool added) {
    ItemInventory& inventory = item_list(id);
    if (added) {
        inventory.add(item, count, true);
    } else {
        inventory.remove(item, count, true);
    }
}

// Binds the same script again, which sets all of the NPC's script cells back to zero. An NPC
// without a holder is left alone; a scripted world object is a caller error.
void MissionScriptHost::reattach_npc_script(std::uint32_t id) {
    const auto record = entity_store.records.find(id);
    if (record == entity_store.records.end()) return;
    if (scripted_objects.contains(id)) {
        throw std::logic_error("NPC reattachment requested for scripted GOB");
    }
    // Copied because bind_entity_script writes to the very record this name is stored in.
    const std::string script_name = record->second.script_name;
    bind_entity_script(id, script_name);
}

// Needs both handles of the NPC, the world object and its AI controller, and both must be live.
// The player is listed as "npc" too, so it gets past the first test and is stopped by the
// controller kind.
void MissionScriptHost::remove_npc_from_groups(std::uint32_t id) {
    const auto kind = objects.kinds.find(id);
    if (kind == objects.kinds.end() || kind->second != "npc") {
        throw std::runtime_error("003d9f40 for a record that is not an NPC: " + std::to_string(id));
    }
    const RuntimeObjectHandle object =
        objects.registry.lookup(id | RuntimeObjectRegistry::kProjectionBit);
    const RuntimeObjectHandle controller = objects.registry.lookup(id);
    if (!objects.registry.is_live(object) || !objects.registry.is_live(controller) ||
        controller.kind != kMissionScriptHostAiController) {
        throw std::runtime_error("003d9f40: NPC " + std::to_string(id) +
                                 " has no live actor and AI component");
    }
    context.remove_from_groups(Value{object}, Value{controller});
}

// Creates or resets the script holder of an id. An empty name creates none, which entity_storage
// later treats as an error, unlike a holder without cells.
void MissionScriptHost::bind_entity_script(std::uint32_t id, const std::string& script_name) {
    if (script_name.empty()) return;
    std::optional<std::uint64_t> slots = context.entity_slot_count(script_name);
    // The slot count is known only for a loaded module, so a failed query loads the module and
    // asks again.
    if (!slots && context.load_module(script_name)) slots = context.entity_slot_count(script_name);
    EntityStorage::Record& record = entity_store.records[id];
    record.script_name = script_name;
    // If the module can't supply a slot count the record still exists, with an empty bound_module
    // and no cells. The wanted name stays in script_name, so reattach_npc_script can try again.
    record.bound_module = slots ? script_name : std::string();
    record.cells.assign(slots ? static_cast<std::size_t>(*slots) : 0, Value{std::uint32_t{0}});
}

// ---- Script interface ----

std::optional<Value> MissionScriptHost::call(const Script& script, const Function& function,
                                             const std::vector<Value>& arguments) {
    // Arguments are turned into text before the native runs, so the log shows them as they were on
    // entry.
    CallRecord record{activity, native_signature_text(script, function), {}, std::nullopt, true};
    for (const Value& argument : arguments) record.arguments.push_back(value_text(argument));
    bool served = true;
    // If this throws, nothing is logged, because the record is stored only at the end.
    std::optional<Value> result = hosted_call(script, function, arguments, served);
    if (result) record.result = value_text(*result);
    // Calls made while interface settings are lent go to a separate log, which keeps them out of
    // unserved_call_count.
    record.served = served;
    (interface_settings != nullptr ? interface_calls : mission_calls).push_back(std::move(record));
    return result;
}

std::optional<Value> MissionScriptHost::hosted_call(const Script& script, const Function& function,
                                                    const std::vector<Value>& arguments,
                                                    bool& served) {
    served = true;
    // Scripts may still hold the handle of a player who has left. Such a call is answered with
    // zero, or nothing for a void native, before any group sees the dead handle and throws. A
    // handle that is still live goes on as usual.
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
    if (std::optional<Value> result;
        objective_host_native(script, function, arguments, served, result)) {
        return result;
    }
    if (ObjectiveNatives::is_objective_native(script, function)) {
        // The log length before the call marks where its new records begin, so that only their
        // texts are shown.
        const std::size_t outcomes = objective_natives.outcome_log().size();
        std::optional<Value> result = objective_natives.call(script, function, arguments, sound);
        show_outcome_texts(outcomes);
        return result;
    }
    if (function.name == std::string_view("game::AddObjective")) {
        served = objective_natives.add_awards_objective(script, function, arguments);
        return std::nullopt;
    }
    if (function.name == std::string_view("game::SetFootstepSoundRadius")) {
        set_footstep_sound_radius(script, function, arguments, served);
        return std::nullopt;
    }
    if (const TeamNative* team = find_team_native(function.name)) {
        return team_native(script, function, *team, arguments);
    }
    // Each group returns whether the call is its own and reports through `served` whether it took
    // effect. The || stops at the first group that claims the call, so `result` comes from that
    // group.
    if (std::optional<Value> result; item_native(script, function, arguments, served, result) ||
                                     player_native(script, function, arguments, served, result)) {
        return result;
    }
    if (hud_native(script, function, arguments, served)) return std::nullopt;
    if (std::optional<Value> result; npc_native(script, function, arguments, served, result)) {
        return result;
    }
    if (std::optional<Value> result; mover_native(script, function, arguments, served, result) ||
                                     object_native(script, function, arguments, served, result) ||
                                     actor_native(script, function, arguments, served, result) ||
                                     action_native(script, function, arguments, served, result)) {
        return result;
    }
    if (effect_native(script, function, arguments, served) ||
        hud_style_native(script, function, arguments, served)) {
        return std::nullopt;
    }
    // No group claimed the call. A void native can be skipped and counted as unserved, but a
    // script waiting for a value can't go on with an invented one, so that case throws.
    served = false;
    if (function.return_type == kTypeNone) return std::nullopt;
    throw std::runtime_error("Unhosted non-void native " + native_signature_text(script, function));
}

void MissionScriptHost::set_footstep_sound_radius(const Script& script, const Function& function,
                                                  const std::vector<Value>& arguments,
                                                  bool& served) {
    check_native_signature(script, function, kTypeNone, {"object:GOBJ", "primitive:2"});
    const auto* object = std::get_if<RuntimeObjectHandle>(&arguments.at(0));
    if (object == nullptr || object->kind != 0 || !objects.registry.is_live(*object)) {
        throw std::runtime_error(
            "game::SetFootstepSoundRadius (00169b70) without a live GOBJ (the original reads +58 "
            "of it)");
    }
    // The argument word holds the bits of a float, not an integer value: 1.0 arrives as
    // 0x3F800000, which a numeric conversion would turn into 1065353216.
    const float radius = std::bit_cast<float>(argument_word(arguments, 1));
    // The player has to be tested first: it is entered as "npc" as well and would otherwise be
    // passed to the NPC code.
    if (object->id == objects.player_id) {
        served = world.set_player_footstep_radius(radius);
        return;
    }
    const auto kind = objects.kinds.find(object->id);
    if (kind == objects.kinds.end() || kind->second != "npc") {
        throw std::runtime_error(
            "unhosted(0x00169b70): game::SetFootstepSoundRadius on a GOBJ that is not an actor (" +
            std::to_string(object->id) + "): its controller +58 is not hosted");
    }
    MissionScriptNpcs* npcs = world.script_npcs();
    // Without an NPC system the call counts as unserved but doesn't fail.
    served = npcs != nullptr && npcs->set_footstep_sound_radius(object->id, radius);
}

// Carries out the table entry found by find_team_native on the host's team_table. Only the pair
// form has a second argument, so word 1 is read for that form alone.
std::optional<Value> MissionScriptHost::team_native(const Script& script, const Function& function,
                                                    const TeamNative& native,
                                                    const std::vector<Value>& arguments) {
    if (native.columns == TeamColumns::pair) {
        check_native_signature(script, function, native.query ? kTypeInt : kTypeNone,
                               {"primitive:1", "primitive:1"});
    } else {
        check_native_signature(script, function, kTypeNone, {"primitive:1"});
    }
    const auto row = static_cast<std::int32_t>(argument_word(arguments, 0));
    if (native.query) {
        const auto column = static_cast<std::int32_t>(argument_word(arguments, 1));
        return Value{std::uint32_t{
            teams_are_enemies(team_table, static_cast<std::uint32_t>(row), column) ? 1u : 0u}};
    }
    switch (native.columns) {
        case TeamColumns::all_players:
            set_team_enemy_of_players(team_table, row, native.on);
            break;
        case TeamColumns::all_npcs:
            set_team_enemy_of_npcs(team_table, row, native.on);
            break;
        case TeamColumns::pair:
            set_team_enemy(team_table, row, static_cast<std::int32_t>(argument_word(arguments, 1)),
                           native.on);
            break;
    }
    return std::nullopt;
}

// No external enum tables are kept, so each lookup ends the script call with the enum's name in
// the error.
std::uint32_t MissionScriptHost::external_enum(const ScriptEnum& enumeration, std::uint32_t) {
    throw std::runtime_error("External enum table not hosted: " + enumeration.name);
}

Value MissionScriptHost::lookup_runtime_object(std::uint32_t id) {
    return Value{objects.registry.lookup(id)};
}

// Accepts only values that hold a runtime handle; words, texts and addresses are refused before
// the registry is asked.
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

// Defined for NPCs and nodes, whose own id is the result. The handle must be the live world object
// (kind 0); a controller handle is refused.
std::uint32_t MissionScriptHost::object_text(const RuntimeObjectHandle& object) {
    if (object.kind != 0 || !objects.registry.is_live(object)) {
        throw std::runtime_error("Object text of a stale world object");
    }
    const std::uint32_t id = object.id;
    const auto found = objects.kinds.find(id);
    const std::string kind = found == objects.kinds.end() ? "unregistered" : found->second;
    if (kind == "npc" || kind == "node") return id;
    throw std::runtime_error("Object text (0040c1f0): the vt+10 of a " + kind + " object (" +
                             std::to_string(id) + ") is not hosted");
}

// Tells whether a value can own script cells, and under which record id. AI controllers qualify,
// as do world objects in scripted_objects. The player's controller doesn't, nor does the world
// object of an unscripted NPC. The projection bit is removed because records are stored under
// plain ids.
std::optional<std::uint32_t> MissionScriptHost::holder_record(const Value& object) const {
    const auto* handle = std::get_if<RuntimeObjectHandle>(&object);
    if (handle == nullptr) return std::nullopt;
    const std::uint32_t id = handle->id & ~RuntimeObjectRegistry::kProjectionBit;
    if (handle->kind == kMissionScriptHostAiController ||
        (handle->kind == 0 && scripted_objects.contains(id))) {
        return id;
    }
    return std::nullopt;
}

// Turns an object and slot into an address that EntityStorage::resolve understands: slot 3 of NPC
// 12 becomes frame 12, index 3.
std::optional<Address> MissionScriptHost::entity_storage(const Value& object, std::uint32_t slot) {
    const std::optional<std::uint32_t> id = holder_record(object);
    if (!id) {
        throw std::runtime_error(
            "003de680: entity member of an object that is not an AI component or a scripted GOB "
            "record");
    }
    const auto record = entity_store.records.find(*id);
    if (record == entity_store.records.end()) {
        throw std::runtime_error("003de680: NPC " + std::to_string(*id) +
                                 " has no entity script holder (003d9d30)");
    }
    // Has to come before the range test, as with no cells each slot would be out of range. An
    // empty result says that the holder has no storage.
    if (record->second.cells.empty()) return std::nullopt;
    if (slot >= record->second.cells.size()) {
        throw std::runtime_error("003d9d20: entity slot outside NPC " + std::to_string(*id) +
                                 "'s storage");
    }
    return Address{*id, static_cast<std::int64_t>(slot), &entity_store};
}

// The result may be an empty string, for a holder whose module gave no slots. A missing holder is
// an ordinary empty result for an AI controller but an error for a scripted object, which the
// constructor has bound.
std::optional<std::string> MissionScriptHost::entity_holder_type(const Value& object) {
    const std::optional<std::uint32_t> id = holder_record(object);
    if (!id) {
        throw std::runtime_error(
            "003de4f8: script holder of an object that is not an AI component or a scripted GOB "
            "record");
    }
    const auto record = entity_store.records.find(*id);
    if (record != entity_store.records.end()) return record->second.bound_module;
    if (std::get<RuntimeObjectHandle>(object).kind == kMissionScriptHostAiController)
        return std::nullopt;
    throw std::runtime_error("003de4f8: object " + std::to_string(*id) +
                             " has no entity script holder (003d9d30)");
}

// The lenient form of entity_holder_type: an object that can't have a holder gives an empty result
// and no error.
std::optional<std::string> MissionScriptHost::entity_holder_of(const Value& object) {
    if (!holder_record(object)) return std::nullopt;
    return entity_holder_type(object);
}

ScriptContext::Message MissionScriptHost::make_hotbox_message(std::uint32_t action,
                                                              const RuntimeObjectHandle& who) {
    ScriptContext::Message message;
    message.name = "HotboxMsg";
    add_message_fields(message.fields, {{"Action", Value{action}}, {"Who", Value{who}}});
    const RuntimeObjectRegistry& registry = objects.registry;
    // WhoPlayer and WhoNPC are functions that project `who` when they are called, not when the
    // message is made. If the projected controller is of the other kind the result is an empty
    // handle, so for an NPC WhoPlayer is empty. They refer to the host's registry, so the message
    // must not outlive the host.
    auto projection_of_kind = [&registry, who](std::uint32_t kind) {
        return [&registry, who, kind]() -> Value {
            const RuntimeObjectHandle projected = registry.project_actor(who, true);
            return Value{projected.kind == kind ? projected : RuntimeObjectHandle{}};
        };
    };
    message.computed["WhoPlayer"] = projection_of_kind(kMissionScriptHostPlayerController);
    message.computed["WhoNPC"] = projection_of_kind(kMissionScriptHostAiController);
    return message;
}

bool MissionScriptHost::is_hosted_kind(const std::string& kind) {
    static const std::set<std::string> kHosted = {"npc",          "remote_player", "fire", "object",
                                                  "event_object", "event_light",   "node", "tank"};
    return kHosted.contains(kind);
}

// Fields already present are kept, and of two pairs with the same name the first wins.
void MissionScriptHost::add_message_fields(
    std::map<std::string, Value>& fields, const std::vector<std::pair<std::string, Value>>& pairs) {
    for (const auto& [name, value] : pairs) fields.try_emplace(name, value);
}

// Throws before the mission has started and for ids outside the population, so a false result does
// mean that neither selection found a handler.
bool MissionScriptHost::has_gobj_trigger_handler(std::uint32_t id) {
    if (!started)
        throw std::runtime_error("GOBJTriggerEventMsg before the mission scripts started");
    const PopulationReceiver receiver = population_receiver(id);
    return !context.select_handlers(receiver.receiver, "GOBJTriggerEventMsg", 0).empty() ||
           !context.select_handlers(receiver.receiver, "GOBJTriggerEventMsg", 1).empty();
}

// Text form for the call log. Words are bare numbers and all else is quoted, so the number 7 and
// the text "7" stay distinct. A handle of kind 1, id 12 and generation 3 reads "runtime 1:12/3";
// the generation separates successive owners of one id.
std::string MissionScriptHost::value_text(const Value& value) {
    switch (value.index()) {
        case kValueWord:
            return std::to_string(std::get<std::uint32_t>(value));
        case kValueText:
            return quoted(std::get<std::string>(value));
        case kValueObject: {
            const auto& object = std::get<ObjectHandle>(value);
            return quoted("object " + std::to_string(static_cast<std::int32_t>(object.kind)) + ":" +
                          std::to_string(object.index));
        }
        case kValueRuntimeObject: {
            const auto& handle = std::get<RuntimeObjectHandle>(value);
            return quoted("runtime " + std::to_string(static_cast<std::int32_t>(handle.kind)) +
                          ":" + std::to_string(handle.id) + "/" +
                          std::to_string(handle.generation));
        }
        default:
            return quoted("address");
    }
}

// Counts over mission_calls alone; calls logged for the interface script are left out.
std::size_t MissionScriptHost::unserved_call_count() const {
    std::size_t count = 0;
    for (const CallRecord& record : mission_calls) count += record.served ? 0 : 1;
    return count;
}

// ---- Level start, event pump and harness calls ----

void MissionScriptHost::set_network_context(bool networked_in, bool is_server_in) {
    // Scripts may have acted on these flags once they are loaded, so the context is fixed from
    // then on.
    if (loaded || started) {
        throw std::runtime_error("Mission script network context changed after initialization");
    }
    networked = networked_in;
    is_server = is_server_in;
    objective_natives.configuration().multiplayer_answer = networked_in ? 1 : 0;
    // A single-player game and a server have authority; a network client doesn't, and
    // run_start_level skips init::StartLevel for it.
    authority = !networked_in || is_server_in;
}

// `loaded` is set only after run_init has succeeded, so after a failure the pump and
// run_start_level still refuse to work. The last line of the load log goes into the error.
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

// Loads without running the start functions; run_start_level has to follow as a separate step.
// Failure is reported by an exception, never by a false result.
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
    // The client function runs first, on every machine; init::StartLevel follows only where there
    // is authority.
    for (const char* name : {"init::ClientStartLevel", "init::StartLevel"}) {
        if (!authority && std::string(name) == "init::StartLevel") continue;
        activity = name;
        const std::optional<std::string> function = context.find_function(name, 0);
        // A mission may lack either function. That is printed and skipped, while an error inside a
        // function that exists ends the start.
        if (!function) {
            std::printf("003e1b60: error!  function %s with 0 params not found!\n", name);
            std::fflush(stdout);
            continue;
        }
        context.require_entry(*function, {});
    }
    activity = "running";
    // Set last, so a start function that throws leaves the mission not started.
    started = true;
}

// Needs only the level load, so events can be advanced between load_level and run_start_level.
std::uint64_t MissionScriptHost::pump_events(std::uint32_t milliseconds) {
    if (!loaded) throw std::runtime_error("Script event pump before the mission scripts started");
    activity = "event pump";
    const RunningAfter running(activity);
    return context.scheduler().advance(static_cast<std::int32_t>(milliseconds));
}

// Runs a script function without arguments by name. Unlike the event pump it requires the start
// functions to have finished. The name goes into `activity`, so calls logged meanwhile show what
// caused them.
void MissionScriptHost::harness_call(const std::string& name) {
    if (!started) {
        throw std::runtime_error("Script call " + name + " before the mission scripts started");
    }
    activity = "harness call " + name;
    const RunningAfter running(activity);
    context.require_entry(name, {});
}

// Runs the iarcade module in the mission's own context, before the mission starts. The settings
// and fonts are borrowed for this one call. The module must not exist already, since the context
// finds modules by name and could not tell the two apart.
void MissionScriptHost::run_interface_script(Script script, HudInterfaceSettings* settings,
                                             const std::vector<std::uint32_t>& fonts) {
    if (started) {
        throw std::runtime_error(
            "00136990: the interface script runs before the mission scripts start");
    }
    if (fonts.empty()) {
        throw std::runtime_error(
            "00136990: SetInterfaceFont needs the font manager's table (001698c0 +280)");
    }
    if (!scripts.try_emplace("iarcade", std::move(script)).second) {
        throw std::runtime_error("00136990: the mission's SCRIPTS.HOG also has an iarcade module");
    }
    // A non-null settings pointer also makes `call` log to interface_calls, so it has to be set
    // before any code of the module runs.
    interface_settings = settings;
    interface_fonts = &fonts;
    // The destructor takes the borrowed pointers back on each way out, exceptions included;
    // without it they could point to the caller's dead objects. The module itself stays in
    // `scripts`.
    struct Lent {
        MissionScriptHost& host;
        ~Lent() {
            host.activity = "running";
            host.interface_settings = nullptr;
            host.interface_fonts = nullptr;
        }
    } lent{*this};
    activity = "iarcade::init";
    if (!context.load_module("iarcade")) {
        throw std::runtime_error("00136990: 003e1720 could not load iarcade");
    }
    // References are checked and initializers run before Init is entered, so Init finds its
    // variables set up.
    context.check_all_references();
    context.run_initializers();
    context.require_entry("iarcade::Init", {});
}

}  // namespace tovik

namespace tovik {

// Posts the texts of the outcome records from first_record on, and leaves earlier ones alone.
// Without a HUD it returns early and the records keep texts_shown as it was, so that flag marks
// only what went through a HUD. Elements that aren't strings are skipped.
void MissionScriptHost::show_outcome_texts(std::size_t first_record) {
    if (hud == nullptr) return;
    auto& log = objective_natives.outcome_log();
    for (std::size_t i = first_record; i < log.size(); ++i) {
        for (const auto& element : log[i].elements)
            if (const auto* text = std::get_if<std::string>(&element))
                hud->post_ticker_notice(*text);
        log[i].texts_shown = true;
    }
}

// Guards both receive methods: objective messages make sense only in a network game whose start
// functions have run.
void MissionScriptHost::check_network_objective_delivery() const {
    if (!started || !networked)
        throw std::runtime_error(
            "Network objective delivery requires a started multiplayer mission");
}

// Sets a stage to 1 or 0 as received. False means the id is no live stage and nothing was changed.
bool MissionScriptHost::receive_activation(std::uint32_t id, bool active) {
    check_network_objective_delivery();
    if (!objective_natives.stages().is_live(id)) return false;
    objective_natives.stages().set_state(id, active ? 1 : 0);
    return true;
}

bool MissionScriptHost::receive_outcome(std::uint32_t id, bool success) {
    check_network_objective_delivery();
    // Taken before record_outcome adds to the log, so the ticker shows the texts of this outcome
    // only. If the outcome isn't accepted, nothing is shown.
    const std::size_t outcomes = objective_natives.outcome_log().size();
    if (!objective_natives.record_outcome(id, success)) return false;
    show_outcome_texts(outcomes);
    return true;
}

}  // namespace tovik

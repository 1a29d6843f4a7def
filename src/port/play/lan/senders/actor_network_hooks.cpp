/*
 * Wires the actor simulation and the combat world to the LAN core with callbacks, and answers the
 * core's lookups from play state. Each frame apply_network_actor_state gives the live actors fresh
 * callbacks; when one fires, the actor's index is turned into a LAN key and the message goes out
 * through the core, and a key of 0 keeps the change on this console. Damage and deaths run through
 * send_actor_damage_event, whose bool travels back to the simulation. The resolvers go the other
 * way, from a key to an actor or script object, and answer nothing when the key cannot be bound.
 * The callbacks hold raw pointers and a reference to the hooks struct, so the core, the key map
 * and that struct have to outlive them.
 */
#include "actor_network_hooks.h"
#include "lan_net_received.h"

#include <variant>

#include "actor_world.h"
#include "actor_world_blast_objects.h"
#include "combat_world.h"
#include "frontend_session.h"
#include "lan_net_core.h"
#include "mission_script_host.h"
#include "play_lan_bindings.h"
#include "solo_actor_simulation.h"
#include "spawned_actor_services.h"
#include "weapon_database.h"
#include "weapon_inventory.h"
#include "lan_net_engine_objects.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"

namespace tovik::play {

using lan::hex8_text;
using lan::LanNetCore;

// ---------------------------------------------------------------- the world

bool WorldActorNetwork::deleted(std::uint64_t actor) const { return world_.deleted(actor); }
bool WorldActorNetwork::traversable(std::uint64_t actor) const { return world_.traversable(actor); }
// An actor has an index, a handle and a world key, and they are not interchangeable. The index is
// what these calls take; the handle is what a damage event names as its source.
std::uint64_t WorldActorNetwork::handle(std::uint64_t actor) const { return world_.actor(actor).handle(); }
std::uint64_t WorldActorNetwork::size() const { return world_.size(); }
// Separate from deleted(): the hook loop tests both, so an actor whose removal is only requested
// already gets no new hooks.
bool WorldActorNetwork::removal_flag(std::uint64_t actor) const { return world_.removal_requested(actor); }
std::uint64_t WorldActorNetwork::world_key(std::uint64_t actor) const { return world_.key(actor); }
std::array<float, 4> WorldActorNetwork::root_position(std::uint64_t actor) const {
    return world_.actor(actor).root_matrix().position;
}

// ---------------------------------------------------------------- hooks

namespace {

// A missing key map is a wiring error here, so it throws rather than acting as if no actor had a
// key.
const netbind::LanActorKeys& hook_keys(const ActorNetworkHooks& hooks) {
    if (hooks.keys == nullptr) throw std::logic_error("actor network hooks without the actor key map");
    return *hooks.keys;
}

// The caller's name in `what` goes into the exception text, which tells which entry point was
// wired without a world.
const ActorNetworkWorld& hook_world(const ActorNetworkWorld* world, const char* what) {
    if (world == nullptr) throw std::logic_error(std::string(what) + " without the actor world");
    return *world;
}

}  // namespace

// Call once per frame with the current frame number. The damage callbacks reach `hooks` by
// reference, so they log the frame stored here and not the one they were installed in.
void apply_network_actor_state(ActorNetworkHooks& hooks, std::uint32_t frame) {
    LanNetCore& core = binding_core(hooks.core, "apply_network_actor_state");
    const ActorNetworkWorld& world = hook_world(hooks.world, "apply_network_actor_state");
    const bool host = core.memory.read(0x005721C0, 1) != 0;
    hooks.frame = frame;
    // Told again on each call, so blast objects that appear later, or a changed host flag, are
    // picked up on the next frame.
    if (hooks.blast_objects != nullptr) hooks.blast_objects->set_network(true, host);
    // The flag is set only after a combat world was there to take the callback, so one that
    // arrives late is still hooked on a later frame. Since the callback is not renewed afterwards,
    // the key map and core it captured must stay the same objects while it is in place.
    if (hooks.combat_world != nullptr && !hooks.inventory_hook_installed) {
        const netbind::LanActorKeys* keys = &hook_keys(hooks);
        LanNetCore* target = &core;
        hooks.combat_world->inventory_notify = [keys, target](std::uint64_t actor, std::uint8_t kind,
                                                              std::uint8_t slot, std::int32_t value) {
            // The key is looked up when the change happens, not at installation, so an actor that
            // gains or loses its key in between is treated by its present state. Key 0 sends
            // nothing.
            if (const std::uint32_t key = keys->lan_key_of_actor(actor); key != 0)
                target->typed_receives().send_weapon_message(key, kind, slot, value);
        };
        hooks.inventory_hook_installed = true;
    }
    // Indices run over the whole world, including removed entries, so those are passed over here
    // rather than assumed absent.
    for (std::uint64_t actor = 0; actor < world.size(); ++actor) {
        if (world.deleted(actor) || world.removal_flag(actor)) continue;
        // Tested inside the loop, so a world with no live actor passes without an installer, while
        // the first live actor makes a missing one an error.
        if (!hooks.install_hooks)
            throw std::runtime_error(
                "apply_network_actor_state: the actor simulation has no network hooks to install "
                "(set_invulnerability_hook, set_ladder_slide_hook, set_network_damage_hook, "
                "set_ai_notification_hook)");
        ActorNetworkHookSet set;
        const netbind::LanActorKeys* keys = &hook_keys(hooks);
        LanNetCore* target = &core;
        // Captures the index by value, because the loop variable is gone by the time the
        // simulation calls this. `publish` is passed on as a plain yes or no: 0 is no, and 1 or 7
        // are both yes.
        set.invulnerability = [keys, target, actor](bool value, std::uint8_t publish) {
            if (const std::uint32_t key = keys->lan_key_of_actor(actor); key != 0)
                target->engine_objects().mirror_invulnerability(key, value, publish != 0);
        };
        set.ladder_slide = [keys, target, actor](bool value, std::uint8_t publish) {
            if (const std::uint32_t key = keys->lan_key_of_actor(actor); key != 0)
                target->engine_objects().mirror_ladder_slide(key, value, publish != 0);
        };
        set.network_game = true;
        set.host = host;
        // Takes `hooks` by reference because sending also updates its set of actors already
        // reported without a key.
        set.damage = [&hooks, actor](const ActorDamageEvent& event) {
            return send_actor_damage_event(hooks, actor, event);
        };
        // Read at the moment of the call through the core's own clock function, so the stamp is
        // not the frame number given to apply_network_actor_state.
        set.frame_stamp = [target] {
            constexpr std::uint32_t kNetworkClock = 0x0042B1A0;
            const std::uint32_t args[] = {0};
            return target->call(target->memory, kNetworkClock, args);
        };
        hooks.install_hooks(actor, std::move(set));
    }
}

// The result decides whether the simulation applies the damage itself. A death answers false,
// damage to an actor without a key answers true, and other damage answers whatever send_damage
// reports.
bool send_actor_damage_event(ActorNetworkHooks& hooks, std::uint64_t actor, const ActorDamageEvent& event) {
    LanNetCore& core = binding_core(hooks.core, "send_actor_damage_event");
    std::ostream& out = binding_out(hooks.out, "send_actor_damage_event");
    const netbind::LanActorKeys& keys = hook_keys(hooks);
    const std::uint32_t key = keys.lan_key_of_actor(actor);
    // One field with two meanings: the death code when the kind is 4, otherwise the damage amount.
    const auto code = static_cast<std::uint32_t>(event.value);
    if (event.kind == 4) {
        if (key != 0) {
            core.level_network().send_death_action(key, code);
            out << "LAN (132ln5h14c): death action 0x42 code " << code << " of actor " << actor << " (+c 0x"
                << hex8_text(key) << ") 003c9420 +20 4: sent at frame " << hooks.frame << "\n";
        } else if (hooks.reported_without_key.insert(actor).second) {
            out << "LAN (PORT-ONLY, 132ln5h14c): actor " << actor
                << " has no LAN key: its death action 0x004e01e0 stays on this console\n";
        }
        return false;
    }
    // No peer can be addressed without a key, so the damage has to apply here or it would be lost.
    if (key == 0) {
        if (hooks.reported_without_key.insert(actor).second)
            out << "LAN (PORT-ONLY, 132ln5h14c): actor " << actor << " has no LAN key: its DamageMsg 0x004e08a0 (+20 "
                << unsigned{event.report_code} << ") stays on this console\n";
        return true;
    }
    const ActorNetworkWorld& world = hook_world(hooks.world, "send_actor_damage_event");
    std::uint32_t source = 0;
    // The event names its source by handle while the message needs a LAN key, so the world is
    // searched for the live actor with that handle. The search ends at the first match even when
    // that actor has no key, which leaves the source 0.
    for (std::uint64_t other = 0; other < world.size(); ++other) {
        if (world.deleted(other) || world.handle(other) != event.source) continue;
        source = keys.lan_key_of_actor(other);
        break;
    }
    // The source may be a blast object instead of an actor, and then its object id stands in for
    // the key. If neither lookup finds one, the message goes out with source 0.
    if (source == 0 && hooks.blast_objects != nullptr)
        if (const auto id = hooks.blast_objects->object_id_of(event.source))
            source = static_cast<std::uint32_t>(*id);
    tovik::lan::DamageSend send;
    send.target_key = key;
    send.source_key = source;
    send.flags = static_cast<std::uint32_t>(event.report_bits);
    send.kind = event.report_code;
    send.a = event.type;
    send.b = event.zone;
    send.c = event.report_flag;
    send.amount = code;
    const bool queued = core.humans().send_damage(send);
    out << "LAN (132ln5h14c): damage message 0x004e08a0 of actor " << actor << " (+c 0x" << hex8_text(key)
        << ", source 0x" << hex8_text(source) << ", +20 " << unsigned{send.kind} << ", +2e " << unsigned{send.c}
        << ", " << send.amount << ") 003c9420: " << (queued ? "queued on this console" : "sent") << "\n";
    // True means the message was queued on this console, and the caller then applies the damage
    // here.
    return queued;
}

// ---------------------------------------------------------------- resolvers

tovik::lan::WeaponAmmoGrant weapon_ammo_grant(const WeaponDatabase& database, FrontendSession* frontend,
                                              std::int32_t weapon, std::optional<std::uint8_t> client) {
    if (database.records.empty())
        throw std::runtime_error("weapon_ammo_grant: the weapon database has no records");
    // A scratch inventory, used only to ask for the capacity under this host's settings. The
    // actor's real inventory is not touched.
    WeaponInventory inventory;
    WeaponInventoryHost host;
    host.player = client.has_value() ? 1 : 0;
    // The bonus needs a client, a front end and agent data for that client. If one is missing, the
    // grant is worked out without it.
    if (client && frontend != nullptr)
        if (const AgentSlot* agent = frontend->agent_data_client(*client))
            host.clip_bonus = agent_unlock_bit(agent->data, 5) ? 1 : 0;
    std::vector<WeaponInventoryEvent> events;  // the grant's own events are not the actor's
    WeaponInventoryOps ops{inventory, database, host, events};
    const WeaponRecord& record = database.records.at(database.record_index(weapon));
    const std::uint32_t clip = weapon_record_u32(record, 112);
    const auto clips = static_cast<std::int32_t>(weapon_record_u32(record, 116));
    const auto capacity = static_cast<std::uint32_t>(WeaponInventory::clip_capacity(ops, clips));
    // The total is rounds, not clips: a clip of 30 with a capacity of 5 gives {30, 150}.
    return {clip, clip * capacity};
}

void install_network_weapon_resolvers(LanNetCore& core, const WeaponDatabase& database,
                                      FrontendSession* frontend) {
    const WeaponDatabase* db = &database;
    // Captures the database's address, and checks for records on each call, so the database may
    // still be empty when the resolver is installed.
    core.humans().weapon_class_slot = [db](std::uint32_t weapon) {
        if (db->records.empty()) throw std::runtime_error("weapon class slot: the weapon database has no records");
        const WeaponRecord& record = db->records.at(db->record_index(static_cast<std::int32_t>(weapon)));
        return static_cast<std::uint8_t>(weapon_class_slot(weapon_record_u8(record, 48)));
    };
    // The core names the owner as 0x100 | client, or 0 for an inventory of
    // no human it lists.
    core.humans().weapon_slot_contents = [db, frontend](std::uint32_t weapon, std::uint32_t owner) {
        std::optional<std::uint8_t> client;
        // The 0x100 bit tells client 0 from no client: 0x100 is client 0, 0x102 is client 2, and 0
        // leaves the client empty, which gives the grant without a bonus.
        if ((owner & 0x100u) != 0) client = static_cast<std::uint8_t>(owner & 0xFFu);
        const auto grant = weapon_ammo_grant(*db, frontend, static_cast<std::int32_t>(weapon), client);
        return std::pair<std::uint32_t, std::uint32_t>{grant.clip, grant.total};
    };
}

namespace {

// The actor of a key as the resolvers take it: found by the key map, within
// the world, not deleted and in the traversal.
std::optional<std::uint64_t> resolvable_actor(const NetworkResolverContext& context, std::uint32_t key) {
    if (context.keys == nullptr || context.world == nullptr) return std::nullopt;
    const auto actor = context.keys->actor_of_lan_key(key, false, 0);
    if (!actor) return std::nullopt;
    const ActorNetworkWorld& world = *context.world;
    // The range test comes first because the other two take the index as valid.
    if (*actor >= world.size() || world.deleted(*actor) || !world.traversable(*actor)) return std::nullopt;
    return actor;
}

}  // namespace

std::optional<tovik::lan::SpecFxTarget> spec_fx_target_of_key(const NetworkResolverContext& context,
                                                              std::uint32_t key) {
    LanNetCore& core = binding_core(context.core, "spec_fx_target_of_key");
    if (context.rosters == nullptr) throw std::logic_error("spec_fx_target_of_key without the network rosters");
    // The object registered for the key and the token the rosters hold for it must agree. A
    // nonzero token with nothing registered is refused at once; a registered object must match the
    // token to count as bound.
    const std::uint64_t registered = core.object_manager().registered_npc_object(key);
    const auto& tokens = context.rosters->human_token_of_key;
    const auto token = tokens.find(key);
    if (registered == 0 && token != tokens.end() && token->second != 0) return std::nullopt;
    const bool bound = registered == 0 || (token != tokens.end() && token->second == registered);
    // Once the key map knows the key, the actor decides the answer. If that actor is deleted, out
    // of the traversal or not bound, the result is empty and the script objects are not tried.
    if (context.keys != nullptr && context.keys->actor_of_lan_key(key, false, 0)) {
        const auto actor = resolvable_actor(context, key);
        if (!actor || !bound) return std::nullopt;
        const std::array<float, 4> p = context.world->root_position(*actor);
        return tovik::lan::SpecFxTarget{context.world->handle(*actor), {p[0], p[1], p[2]}, 1.0f};
    }
    if (context.mission == nullptr || !context.script_object_pose) return std::nullopt;
    // The pose lookup and the returned target use the key with its top bit set, for example 0x12
    // becomes 0x80000012, while the script's own table is asked with the plain key.
    const std::uint32_t projected = key | 0x80000000u;
    if (!context.mission->objects.kinds.contains(key)) return std::nullopt;
    const auto pose = context.script_object_pose(projected);
    if (!pose) return std::nullopt;
    return tovik::lan::SpecFxTarget{projected, *pose, 1.0f};
}

std::optional<tovik::lan::TimerExpiredBinding> timer_binding_of_key(const NetworkResolverContext& context,
                                                                    std::uint32_t key) {
    // Comes before the wiring checks, so a level without scripts gets an empty answer instead of
    // an exception.
    if (context.mission == nullptr) return std::nullopt;
    LanNetCore& core = binding_core(context.core, "timer_binding_of_key");
    if (context.rosters == nullptr || context.world == nullptr)
        throw std::logic_error("timer_binding_of_key without the network rosters and the actor world");
    const MissionScriptHost& mission = *context.mission;
    // The script knows some objects by another id than the network does. The local player's key
    // becomes the script's player id, a spawned NPC's key its npc_id, and another key is used
    // unchanged.
    std::uint32_t script_actor = key;
    if (key == core.object_manager().local_player_key()) {
        script_actor = mission.objects.player_id;
    } else {
        for (const auto& [actor, record] : context.rosters->spawned_npcs()) {
            if (record.key != key || context.world->deleted(actor) || !context.world->traversable(actor)) continue;
            script_actor = record.npc_id;
            break;
        }
    }
    if (!mission.objects.kinds.contains(script_actor)) return std::nullopt;
    const auto receiver = mission.population_receiver(script_actor);
    // A receiver can hold something other than an object handle, or a handle whose object is gone.
    // Neither can take the timer, so both give an empty result.
    const auto* handle = std::get_if<RuntimeObjectHandle>(&receiver.receiver.value);
    if (handle == nullptr || !mission.objects.registry.is_live(*handle)) return std::nullopt;
    // Stays 0 for a script object with no actor behind its key, which is still a valid binding. A
    // key that has an actor must resolve to a usable one, or the binding is refused.
    std::uint32_t actor_key = 0;
    if (context.keys != nullptr && context.keys->actor_of_lan_key(key, false, 0)) {
        const auto actor = resolvable_actor(context, key);
        if (!actor) return std::nullopt;
        actor_key = static_cast<std::uint32_t>(context.world->world_key(*actor));
    }
    return tovik::lan::TimerExpiredBinding{script_actor, handle->id, actor_key};
}

}  // namespace tovik::play

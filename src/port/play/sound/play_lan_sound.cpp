/*
 * Connects the sound requests to a LAN level. CoreLanSound passes outgoing sound, music and NPC
 * messages to the parts of the LAN core that send them, and bind_sound_network rebuilds the sound
 * world's tables of remote players and NPC keys from the rosters. The tables are copies, so a
 * roster change shows in them only after another bind, and the world's actor table must be filled
 * before the bind reads it.
 */
#include "play_lan_sound.h"

#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "lan_net_engine_objects.h"
#include "lan_net_level_network.h"
#include "lan_net_object_manager.h"
#include "lan_net_typed_receives.h"

#include <stdexcept>

namespace tovik::play {

void CoreLanSound::broadcast_sound(bool stop, bool quip, std::int32_t kind, const std::string& name,
                                   std::int32_t priority, std::uint32_t owner, std::uint8_t subtitle) {
    core_.engine_objects().broadcast_sound(stop, quip, kind, name, priority, owner, subtitle);
}

void CoreLanSound::send_player_sound(std::uint16_t client, bool stop, std::int32_t type,
                                     const std::string& name, std::int32_t priority, std::uint32_t owner,
                                     std::uint8_t flags) {
    core_.typed_receives().send_player_sound(client, stop, static_cast<std::uint32_t>(type), name,
                            static_cast<std::uint32_t>(priority), owner, flags);
}

std::uint32_t CoreLanSound::local_player_key() const { return core_.object_manager().local_player_key(); }

void CoreLanSound::send_npc_message(std::uint32_t npc_key, std::uint8_t type, std::uint8_t routing,
                                    const std::vector<std::uint32_t>& values) {
    if (values.size() > 3)
        throw std::invalid_argument("LAN sound: an NPC message carries at most three values, not " +
                                    std::to_string(values.size()));
    // Pads a short list with zeros: {5} goes out as 5, 0, 0.
    const auto value = [&](std::size_t i) { return i < values.size() ? values[i] : 0u; };
    core_.level_network().send_npc_message(npc_key, type, routing, value(0), value(1), value(2));
}

void bind_sound_network(PlaySoundWorld& world, const netbind::NetworkRosters& rosters,
                        const netbind::LanActorKeys& keys) {
    world.lan_key_of_actor = keys.actor_key_lookup();
    world.actor_of_lan_key = [&keys](std::uint32_t key) { return keys.actor_of_lan_key(key); };
    world.remote_players.clear();
    for (const netbind::LanRemote& slot : rosters.lan_remotes) {
        if (slot.figure == nullptr) continue;
        RemotePlayerEntry entry;
        entry.actor_index = slot.figure->actor;
        // A slot whose actor has no live table entry is still added, with its full key left at the
        // default.
        for (const ActorTableEntry& actor : world.actor_table)
            if (actor.live && actor.actor_index == entry.actor_index) entry.actor_full_key = actor.full_key;
        entry.client = static_cast<std::uint16_t>(slot.client);
        entry.lan_key = slot.key;
        // Retired slots stay in the list, marked; the lookups in PlaySoundRequests skip them by
        // this flag.
        entry.removed = slot.retired;
        world.remote_players.push_back(entry);
    }
    // Cleared before filling, so actors that have left the rosters do not keep an old key.
    world.network_npcs.clear();
    for (const auto& [actor, figure] : rosters.figure_of_actor())
        world.network_npcs[actor] = rosters.figure(figure).key;
    world.spawned_npcs.clear();
    for (const auto& [actor, record] : rosters.spawned_npcs()) world.spawned_npcs[actor] = record.key;
}

}  // namespace tovik::play

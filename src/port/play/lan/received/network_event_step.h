#pragma once
// The once-a-frame network event step: the received queues of the LAN core
// taken in a fixed order and applied to the play world. The order matters
// because later records may name what earlier ones changed: SpecFx effects,
// sightings and beams, kill statistics, character actions, tanks, weather
// and HUD texts, glass shatters, weapon messages, NPC messages, NPC
// deactivations, damage messages.
//
// The step's own work is the order and the kill statistics, shatters and
// deactivations; the other steps belong to the parts of the play session
// that own their state and are handed in. A step that is not handed in
// raises with what is missing when the frame reaches it.
//
// Game thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <vector>

#include "lan_net_core.h"
#include "npc_death.h"
#include "received_world_messages.h"

namespace tovik::play {

struct NetworkEventStep {
    lan::LanNetCore* core = nullptr;
    std::ostream* out = nullptr;

    // The actor of a LAN key that is not deleted and is in the traversal
    // (the play's actor/LAN key map); none when no actor has the key.
    std::function<std::optional<std::uint64_t>(std::uint32_t key)> actor_of_key;

    // Steps of the other parts, by their places in the frame.
    std::function<void(std::uint32_t frame)> apply_network_actor_state;
    std::function<void(std::uint32_t frame)> log_npc_network_diagnostics;
    // The particle system's network SpecFx; empty while the effect service
    // is absent or not ready.
    std::function<void(const std::vector<lan::RemoteSpecFx>&, std::uint32_t frame)>
        apply_spec_fx;
    std::function<void(std::uint32_t frame)> apply_character_actions;
    ReceivedWorldMessages world;
    std::function<void(std::uint32_t frame)> apply_weapon_messages;
    std::function<void(const lan::RemoteNpcMessage&, std::uint32_t frame)>
        receive_npc_message;
    std::function<std::vector<std::uint32_t>()> take_net_deactivated_keys;
    std::function<void(std::uint32_t frame)> apply_damage_messages;

    // The combat session's kill statistics for a victim actor (type,
    // category), answering the death notice events it added; empty without
    // --combat.
    std::function<std::vector<NpcDeathNoticeEvent>(std::uint64_t actor, std::uint8_t type,
                                                   std::uint8_t category)>
        kill_statistics;
    // Whether a glass object of the level has the ID.
    std::function<bool(std::uint32_t glass)> has_glass;
    // The play's shatter (glass ID, the destroyer's world transform); empty
    // without --combat.
    std::function<void(std::uint32_t glass, const std::array<float, 4>& transform)> shatter;
    std::function<std::array<float, 4>(std::uint64_t actor)> world_transform;
    // ActorWorld::deactivate (actor, no hook).
    std::function<void(std::uint64_t actor)> deactivate;
};

void apply_received_network_events(NetworkEventStep& step, std::uint32_t frame);

// The three steps of the event step's own.
void apply_received_kill_statistics(NetworkEventStep& step, std::uint32_t frame);
void apply_received_shatters(NetworkEventStep& step, std::uint32_t frame);
void apply_net_deactivations(NetworkEventStep& step, std::uint32_t frame);

}  // namespace tovik::play

#pragma once
// Who runs an authored NPC in a LAN game, as the play session sees it: the
// callbacks the LAN core asks about NPCs by key (readiness, node terrain,
// NetActivate, the activate notice's Activate(0), controller swaps), the binding of each
// authored figure to the network, and the requests that move activation
// and control between this console and the others.
//
// An NPC is this console's while its `NpcAiController` runs the local AI and
// another console's while the controller runs in remote mode; the network
// decides, and the controller swap is the only place that changes it.
//
// Game thread only. Callbacks installed on an actor run their bodies in a
// load transaction of the core, so the background load pump never runs
// beside them; those installed in the core are called by the core's own
// services and run directly.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "lan_actor_keys.h"
#include "lan_net_core.h"
#include "lan_net_npc_transfer.h"

namespace tovik {
class ActorWorld;
class ActorWorldScriptNpcs;
struct NpcNetworkHost;
struct NpcRemoteLink;
}  // namespace tovik

namespace tovik::play::netbind {

// Which figures are authored (level-placed, networked) NPCs: figures with a
// controller whose record is one of the level's population records and not
// one the level setup gave a remote human or a co-op partner.
struct AuthoredNpcFilter {
    std::size_t population_records = 0;
    // (client index, record id) of the records the remote humans took.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> remote_human_records;
    std::optional<std::uint64_t> partner_source_record;
    std::set<std::uint64_t> partner_records;

    bool authored(const NpcFigure& figure) const;
};

// The play's side of the NPC binding for one level; everything it refers to
// outlives it.
struct NpcNetworkBinding {
    NetworkRosters& rosters;
    const LanActorKeys& keys;
    lan::LanNetCore* core;  // none outside a LAN game
    ActorWorld& world;
    std::ostream& out;
    AuthoredNpcFilter filter;
    // The remote link of an NPC key over the core's per-key NPC services;
    // a swap to the remote controller refuses while it is empty.
    std::function<NpcRemoteLink(std::uint32_t key)> remote_link_for_key;
    // The mission scripts' NPC interface; none when the level has no scripts.
    ActorWorldScriptNpcs* script_npcs = nullptr;

    // The actors whose figure is bound to the network already.
    std::set<std::uint64_t> bound_actors;
};

// The skill the session host's scripts give an NPC, told to the others
// (cNetNPCMsgs 0x37) when the NPC has a key they know; nothing on a joiner.
void send_npc_skill(NpcNetworkBinding& binding, std::uint64_t actor, float skill);

// The script NPCs' Follow in a network game (cNetNPCMsgs 0x32), with the
// session host flag: the target named by the actors' object identifiers
// `ids`, deleted actors as `states` answers. Nothing outside a LAN game or
// a level without scripts.
void install_npc_follow_sender(NpcNetworkBinding& binding, const std::vector<std::uint32_t>& ids,
                               const LanActorStates& states);

// The first authored figure of a key, from the front; none without one.
std::optional<std::uint64_t> authored_figure_of_key(const NpcNetworkBinding& binding,
                                                    std::uint32_t key);

// The core's controller swap of an authored NPC: kind 2 hands it to the
// remote controller, kind 1 runs it as this console's AI again.
void swap_authored_npc_controller(NpcNetworkBinding& binding,
                                  const lan::NpcControl& control);

// Another console's announcement of an authored NPC it runs
// (NetCreateNamedCharacterMsg): the key's authored figure here follows it
// under the remote controller, with the sender's health, activation and
// placement. False when no authored figure carries the key.
bool receive_named_npc(NpcNetworkBinding& binding, const lan::RemoteNamedNpc& named);

// A deactivation received for an NPC: whether no client has it enabled any
// more.
bool receive_npc_deactivation_request(NpcNetworkBinding& binding, std::uint64_t actor,
                                      int client);

// A hotbox EnableMsg to an NPC from the player of `player_index`: the core
// activates it for that player's client (and hands its control over when
// no client had it enabled).
void enable_npc_for_player(NpcNetworkBinding& binding, std::uint64_t actor, int player_index);
// A hotbox DisableMsg to an NPC for `client`: whether no client has it
// enabled any more (the caller then deactivates it globally).
bool disable_npc_for_client(NpcNetworkBinding& binding, std::uint64_t actor, int client);

// Script DeactivateGlobal of an NPC, and the radius deactivation a
// controller runs at `frame`; both report the peers the core told.
void deactivate_npc_global_request(NpcNetworkBinding& binding, std::uint64_t actor);
void deactivate_npc_by_radius(NpcNetworkBinding& binding, std::uint64_t actor, std::uint32_t frame);

// The actors of the four client slots: the local player at its own, each
// live remote human's figure at its client's once that client can be sent
// game messages (announced on this console).
std::array<std::optional<std::uint64_t>, 4> client_slot_actors(const NpcNetworkBinding& binding);

// The answers the core's dispatcher asks for by key.
bool npc_key_readiness(NpcNetworkBinding& binding, std::uint32_t key);
bool npc_key_remote_node_terrain(NpcNetworkBinding& binding, std::uint32_t key);
void activate_npc_zero(NpcNetworkBinding& binding, std::uint32_t key);
// The activation of an authored NPC this console runs, told to the peers
// (00157df0).
void activate_npc_terrain(lan::LanNetCore& core, std::ostream& out, std::uint32_t key);
// NetActivate (001b4f40) of the NPC of `key`: with `built` (the core built
// the remote controller in its block) its controller follows the owner's
// record; then its actor is activated.
void net_activate_npc(NpcNetworkBinding& binding, std::uint32_t key, bool built);

// The once-per-level installers, run while the level is set up; nothing
// without a core.
void install_npc_activation_network_hooks(NpcNetworkBinding& binding);
void install_npc_control_network_hooks(NpcNetworkBinding& binding);

// The network forms of an authored NPC's radius activation (0015a440): the
// session host alone runs them (a joiner's controller skips its pre-step);
// when a player comes within the radius the NPC is enabled for that
// player's client (00157940), which hands it over when no client had it;
// when every player left it, it is deactivated for all (00157510).
NpcNetworkHost npc_figure_network_host(NpcNetworkBinding& binding, std::uint64_t actor);
// Gives each authored figure's controller its network host; nothing
// without a core.
void give_authored_network_hosts(NpcNetworkBinding& binding);

// Walks the authored figures from the front: enters each in the rosters
// (the host's figure of its actor, a joiner's authored key, when absent),
// binds it to the network, then runs `then` for it.
void enter_authored_figures(NpcNetworkBinding& binding, bool host,
                            const std::function<void(const NpcFigure&)>& then);

// Binds one authored figure to the network; a figure whose actor is bound
// already is left alone.
void assign_authored_npc_stable_key(NpcNetworkBinding& binding, const NpcFigure& figure);

}  // namespace tovik::play::netbind

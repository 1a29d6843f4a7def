#pragma once
// NPC control: the NPC state the play owns, the authored NPCs' life and
// their activation messages to the peers.

#include "lan_net_part.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tovik::lan {

// The deletion order of one generator-spawned NPC, captured from the
// core's NPC maps: its key, its block and its incarnation then.
struct SpawnedNpcDeletion {
    std::uint32_t key = 0;
    std::uint32_t block = 0;
    std::uint64_t registered = 0;
};

// An NPC's placement, name and state as the play session knows it.
struct NamedNpcRecord {
    std::uint32_t key = 0;
    std::array<float, 16> placement{};
    std::array<std::int16_t, 6> weapons{-1, -1, -1, -1, -1, -1};
    std::string name;
    std::int16_t health = 0;
    std::uint8_t state_byte = 0;
    std::uint8_t named_flag = 0;
    std::uint8_t first_live_byte = 0;
    std::uint8_t third_live_byte = 0;
};

class LanNpcControl final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // The console routines this part serves, each with its member.
    static std::span<const LanHandler> handlers();
    // The NPC the controller at `controller` drives: its key, refused with
    // `refusal` unless the core registered that block for the key and the
    // block's controller word names the controller.
    std::uint32_t registered_controller_key(std::uint32_t address, std::uint32_t controller,
                                            const char* refusal);
    SpawnedNpcDeletion capture_spawned_deletion(std::uint32_t key) const;
    // Takes the network side of a spawned NPC down in step with the play's
    // teardown, which gets the controller cleanup and the network cleanup
    // to run once each, in that order. False when the block was already
    // gone.
    bool delete_spawned_npc(
        const SpawnedNpcDeletion& order,
        const std::function<void(std::function<void()>, std::function<void()>)>& teardown);
    // Resets an NPC the level authored: the play's lifecycle runs the
    // network destructor once, then the key is registered again on the
    // same block.
    void reset_authored_npc(std::uint32_t key,
                            const std::function<void(std::function<void()>)>& lifecycle,
                            const std::function<void()>& after);
    std::set<std::uint32_t> authored_npc_resets;
    // The block the core registered for an NPC key; refused, citing the
    // object-of-key routine, for a key it never registered.
    std::uint32_t npc_block_of_key(std::uint32_t key) const;
    // The level's authored NPCs: those constructed before the session ran
    // (and their order), those registered with the console network code,
    // the named ones announced once the session ran, and the last named
    // flag applied to each.
    std::set<std::uint32_t> early_authored;
    std::vector<std::uint32_t> early_authored_order;
    std::set<std::uint32_t> authored_registered;
    std::set<std::uint32_t> named_after_ready;
    std::map<std::uint32_t, bool> named_npc_flags;
    // An authored NPC constructed before the session declared itself ready
    // (SetNetReady); false when it already was. `spawn` also runs its
    // network activation.
    bool construct_early_authored_npc(std::uint32_t key, bool spawn);
    // An authored NPC block of a joiner entered into the console's network
    // state; false when nothing was done.
    bool register_authored_npc(std::uint32_t key);
    void apply_named_npc(const NamedNpcRecord& record);
    // Console 0x0015b220 on the key's controller: sets (or clears) a
    // client's enabled bit, every bit for a negative client.
    std::uint32_t set_npc_enabled_bits(std::uint32_t key, std::int32_t client, std::uint8_t set);
    // DeactivateGlobal (0x00157510) for the key: the NPC leaves the
    // activation map and, unless its generator handles the network, every
    // peer hears cDeactivateMsg and cNetTerrainActivation(1) once the
    // network game is ready. Refused while the load pump runs.
    void deactivate_npc_global(std::uint32_t key, bool generator_spawned);
    std::uint32_t peer_deactivation_sends = 0;
    // Builds a message of the type and class on the console stack at
    // `message`, fills its fields, sends it to one client for the key and
    // destroys it.
    void send_peer_message(std::uint32_t message, std::uint32_t type, std::uint32_t klass,
                           std::uint32_t key, std::uint32_t client,
                           const std::function<void(std::uint32_t)>& fill);
    // The same message made, filled, used once and destroyed.
    void use_console_message(std::uint32_t message, std::uint32_t type, std::uint32_t klass,
                             const std::function<void(std::uint32_t)>& fill,
                             const std::function<void()>& use);
    // The network part of an NPC's +0x60 in a network game: the NPC is
    // inactive in the ownership tables, and its cNetHuman claim is released
    // unless the kind is 3 with a value below 1.
    void deactivate_npc_network(std::uint32_t key, std::uint8_t kind, float value);
    // The terrain activation (0x0042d790) of the key: the NPC enters the
    // activation map and, unless its controller manages the transfer, its
    // own handler hears the control notice with action 2 (the remote
    // controller). A generator's NPC is left alone. Refused while the load
    // pump runs.
    void npc_terrain_activation(std::uint32_t key, bool generator_spawned,
                                bool clear_network_active);
    // The NPC AI host's step for one NPC: the console's transfer requests
    // and takeover (0x0015a440) with the step's elapsed time. Nothing for a
    // key without a registered block or a block without a controller;
    // refused while the load pump runs. Logs the pending copies and the
    // transfer requests when the step changed either.
    void run_npc_transfer_requests(std::uint32_t key, float time_step);
    // The last SetOwner line logged per NPC key.
    std::map<std::uint32_t, std::string> npc_owner_lines;

    // The play session's hooks this part serves (lan_net_npc_control_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_npc_control_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK

private:
    // Each serves its console routines (its rows in handlers()).
    LanServeMember serve_closest_player;
    LanServeMember serve_00157a40;
    LanServeMember serve_node_terrain_entry;
    LanServeMember serve_npc_deactivate;
    LanServeMember serve_deactivate_global;
    LanServeMember serve_001b5190;
    LanServeMember serve_deactivate_local;
    LanServeMember serve_client_player_block;
    LanServeMember serve_0015b810;
    LanServeMember serve_0015bf80;
    LanServeMember serve_set_object_owner;
    LanServeMember serve_npc_set_owner;
    LanServeMember serve_004344c0;
    LanServeMember serve_disconnect_owner;
    LanServeMember serve_receive_takeover_request;
    LanServeMember serve_0042b0c0;
    LanServeMember serve_record_body_event;
};

}  // namespace tovik::lan

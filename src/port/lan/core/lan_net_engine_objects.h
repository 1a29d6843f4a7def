#pragma once
// The engine objects' routines the LAN core serves natively: the lobby, the
// level's objectives and placements, the AI set-up, the NetMap's bindings and
// the character state every human publishes through its network object.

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

// Objectives, HUD objective removals, NI events and weapon slots.
struct ObjectiveStateReport {
    std::uint32_t key = 0;
    std::uint8_t state = 0;
    std::uint32_t value = 0;
    bool operator==(const ObjectiveStateReport&) const = default;
};

struct HudObjectiveRemoval {
    std::uint32_t objective = 0;
    std::uint16_t sender = 0;
    bool operator==(const HudObjectiveRemoval&) const = default;
};

class LanEngineObjects final : public LanNetPart {
public:
    using LanNetPart::LanNetPart;

    // A local sound event to every peer, as one of the three console sound
    // messages; names of 16 characters or more do not fit the field.
    void broadcast_sound(bool stop, bool play_kind_1, std::int32_t request, std::string_view name,
                         std::int32_t value, std::uint32_t owner_key, std::uint8_t byte);
    std::uint32_t sound_messages_sent = 0;
    // A backpack key's binding in the NetMap and its stable number (the
    // first key bound gets 2); a key bound again with other values is a
    // conflict.
    std::uint64_t& bind_backpack_key(std::uint32_t key, std::uint16_t value16,
                                     std::uint32_t value32);
    std::map<std::uint32_t, std::pair<std::uint16_t, std::uint32_t>> backpack_bindings;
    std::map<std::uint32_t, std::uint64_t> backpack_binding_numbers;
    std::uint64_t next_backpack_binding = 1;
    // A received NPC creation bound in the NetMap (registered, network
    // controlled and given its state record), or its key left unbound.
    void bind_received_npc(std::uint32_t key, std::uint16_t owner, bool bind);
    // The native AI set-up routines: the AI component binding and the
    // spawned actor AI base (spawned_npc_addresses.h) and 0x003caca0.
    std::uint32_t bind_ai_component(std::uint32_t component, std::uint32_t actor);
    std::uint32_t bind_spawned_actor_ai(std::uint32_t base, std::uint32_t actor);
    std::uint32_t ai_component_present(std::uint32_t list, std::uint32_t value);
    // The console interrupt lock the native allocations take.
    void take_interrupt_lock();
    void release_interrupt_lock();
    // The owner byte of the info object of the NPC whose key word lies at
    // the address (its block's +c), 0xfffffffe without one.
    std::uint32_t npc_info_owner_byte(std::uint32_t key_address);
    // 0 outside a network game; else the console's local owner word,
    // computed by the engine on first use.
    std::uint32_t local_owner_id();
    // The low byte of the NPC controller's kind routine, 0xffffffff without a
    // controller.
    std::uint32_t controller_kind(std::uint32_t block);
    std::string read_console_string(std::uint32_t address, std::uint32_t max_length);
    // The NPC runs as this console's AI again, and the play hears it.
    void make_ai_controlled(std::uint32_t block, std::uint32_t key);
    // True when the NetMap subtree below `node` holds only queued remote
    // creations; counts the nodes it visits.
    bool check_netmap_creations(std::uint32_t node, std::uint32_t& counter);
    // A level start needs the NetMap the previous level left to hold only
    // queued remote creations.
    void require_clean_netmap();
    void set_lobby_session_flag(std::uint8_t value);
    // The remote enables of particle placements received.
    std::uint32_t placement_remote_toggles = 0;
    std::vector<ObjectiveStateReport> objective_state_reports;
    std::uint32_t objective_state_report_count = 0;
    // Moves the objective state reports out (refused during the load pump).
    std::vector<ObjectiveStateReport> take_received_objective_activations();
    std::vector<HudObjectiveRemoval> pending_hud_objective_removals;
    // The received removals, taken once; refused while the load pump runs.
    std::vector<HudObjectiveRemoval> take_received_hud_removals();
    std::vector<std::pair<std::uint32_t, std::uint32_t>> pending_ni_shuttles;
    // Console 0x002823e0: the message's header and payload into a buffer of
    // at least 268 bytes; -1 for a smaller one or without an out address.
    std::int32_t pack_message(LevelLoadMemory& memory, std::uint32_t message, std::uint32_t header,
                              std::uint32_t out, std::uint32_t size, std::uint32_t buffer);
    // True outside a network game and on the session host.
    bool has_authority();
    // One of the three join slots is reserved and not yet stale.
    bool join_reservation_active();
    // The state every character publishes through its cNetHuman (block
    // +0x3584, 0 while it has none): the invulnerability and ladder-slide
    // mirrors, the word +0x30, the state bits and the per-frame update.
    void mirror_invulnerability(std::uint32_t key, bool value, bool publish);
    void mirror_ladder_slide(std::uint32_t key, bool value, bool publish);
    void set_character_word_30(std::uint32_t key, std::uint16_t value);
    void pack_character_state(std::uint32_t object, std::int32_t flags, std::uint8_t b, bool c,
                              bool d, bool e);
    // The console routines this part serves, each with its member.
    static std::span<const LanHandler> handlers();
    // Drops a NetMap backpack binding when it still holds this value.
    void release_backpack_binding(std::uint32_t key, std::int32_t value);

    // The play session's hooks this part serves (lan_net_engine_objects_hooks.inl).
#define TOVIK_LAN_CORE_HOOK(name, serves, ...) __VA_ARGS__ name;
#include "lan_net_engine_objects_hooks.inl"
#undef TOVIK_LAN_CORE_HOOK

private:
    // Each serves its console routines (its rows in handlers()).
    LanServeMember serve_bind_ai_component;
    LanServeMember serve_bind_spawned_actor_ai;
    LanServeMember serve_ai_component_present;
    LanServeMember serve_002212d0;
    LanServeMember serve_01d38f10;
    LanServeMember serve_01d38f30;
    LanServeMember serve_003ce810;
    LanServeMember serve_01d38f24;
    LanServeMember serve_00228fe0;
    LanServeMember serve_hud_objective_removal;
    LanServeMember serve_ni_event_camera;
    LanServeMember serve_ni_shuttle;
    LanServeMember serve_001350e0;
    LanServeMember serve_receive_level_info_msg;
    LanServeMember serve_00429200;
    LanServeMember serve_engine_object_release;
    LanServeMember serve_engine_world_teardown;
    LanServeMember serve_end_network_game;
    LanServeMember serve_stop_engine_thread;
    LanServeMember serve_sync_human_weapon;
    LanServeMember serve_remote_controller_update;
    LanServeMember serve_pack_message;
};

}  // namespace tovik::lan

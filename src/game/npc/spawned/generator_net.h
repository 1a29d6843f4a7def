#pragma once
// The generators' network routines as the LAN core hands them over: one
// bundle of the generator queries and sends, one of the per-NPC operations of
// the network bookkeeping pass. Built fresh on the game thread for each use,
// never kept past the call.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace tovik {

struct GeneratorNetHost {
    std::uint8_t network_game = 0;
    std::uint8_t hosting = 0;
    std::function<std::int32_t()> local_slot;
    std::function<void()> geninfo_43b190;
    std::function<bool(std::uint32_t id)> spawn_gate_43aa40;
    std::function<std::int32_t(std::uint32_t id)> owner_439c70;
    std::function<bool(std::uint32_t id)> claimed_43ab20;
    std::function<bool(std::uint32_t id, std::int32_t slot)> interest_43aba0;
    std::function<void(std::uint32_t id, std::int32_t slot)> add_4398e0;
    std::function<void(std::uint32_t id, std::int32_t slot)> set_owner_439d00;
    std::function<void(std::uint32_t id)> clear_interest_43a030;
    std::function<void(std::uint32_t id)> set_interest_43a420;
    std::function<std::optional<std::int32_t>()> session_host_2ebba0;
    std::function<void(std::uint32_t id, std::int32_t value)> netmap_insert_3fb650;
    std::function<std::int32_t()> clock_42b1a0;
    std::function<std::optional<std::uint32_t>(std::uint32_t id)> nearest_player_3ce850;
    std::function<bool(std::int32_t slot)> client_player_3fb8d0;
    std::function<void(std::uint32_t id, std::int32_t slot)> send_enable_3ff930;
    std::function<void(std::uint32_t id, std::int32_t slot)> send_disable_3ff650;
    std::function<void(std::uint32_t id, std::uint8_t type, std::int32_t value)> send_data_3c9420;
};

struct GeneratorNetPrelogicHost {
    std::function<void()> begin_436c00;
    std::function<void()> end_436ba0;
    std::function<std::int32_t(std::uint32_t key)> npc_owner_434440;
    std::function<void(std::uint32_t key)> set_active_4341f0;
    std::function<bool(std::uint32_t key)> npc_kept_4340c0;
    std::function<std::optional<bool>(std::uint32_t actor)> component_58;
    std::function<std::optional<bool>(std::uint32_t actor)> component_5c;
    std::function<void(std::uint32_t actor)> virtual_20;
    std::function<void(std::uint32_t actor)> actor_24;
    std::function<void(std::uint32_t actor)> virtual_5c;
    std::function<void(std::uint32_t actor)> deactivate_600;
    std::function<std::uint32_t(std::uint32_t actor)> word_3584;
    std::function<std::uint32_t(std::uint32_t actor)> word_10;
    std::function<std::uint32_t(std::uint32_t value)> resolve_3fbb10;
    std::function<void(std::uint32_t actor, std::uint32_t value)> attach_185970;
    std::function<void(std::uint32_t actor)> despawn_npc;
    std::function<void(std::uint32_t actor, std::uint8_t mode)> mark_npc;
    std::function<void()> prelogic_flush;
    std::function<void(std::uint32_t actor, std::uint8_t value)> write_14;
    std::function<std::int32_t(std::uint32_t key)> owner_3fb340;
    std::function<void(std::uint32_t key, std::int32_t slot)> set_owner_3fb4b0;
};

// A generator's spawn as it travels to the peers (console message 0x0051f058).
struct GeneratorSpawnMessage {
    std::uint32_t generator = 0;
    std::uint32_t key = 0;  // the owner's slot + 1 in the top byte
    std::uint32_t health = 0;
    std::int32_t serial = 0;
    std::int32_t node = 0;
    std::array<float, 12> basis{};  // three rows of four
    float x = 0, y = 0, z = 0;
};

// What receive_spawn asks of the LAN core and the play session.
struct GeneratorSpawnReceiveHost {
    std::function<std::uint32_t(const GeneratorSpawnMessage&)> create;
    std::function<void(std::uint32_t actor)> register_actor;
    std::function<void(std::uint32_t actor, std::uint32_t key)> set_key_185940;
    std::function<void(std::uint32_t actor)> activate_20;
    std::function<void(std::uint32_t actor)> remote_controller;
    std::function<void(std::uint32_t actor, std::int32_t owner)> netmap_insert_3fb650;
    std::function<void(std::uint32_t actor, std::int32_t owner)> npc_info_merge_434600;
    std::function<void(std::uint32_t actor)> place_msg;
    std::function<void(std::uint32_t actor)> attach_185970;
    std::function<void(std::uint32_t actor)> mark_remote;
    std::function<std::uint32_t(std::uint32_t actor)> actor_id;
};

// An operation of GeneratorNetHost that must be set: "Generator
// (multiplayer): host function not supplied: <name>" otherwise.
template <class Slot>
const Slot& generator_net_slot(const Slot& slot, const char* name) {
    if (!slot) {
        throw std::runtime_error(std::string("Generator (multiplayer): host function not supplied: ") +
                                 name);
    }
    return slot;
}

}  // namespace tovik

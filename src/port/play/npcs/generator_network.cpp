// The network variants of the generators' script operations and the
// GeneratorData messages between peers.

#include <cmath>
#include <stdexcept>
#include <string>

#include "console_float.h"
#include "generator_world.h"

namespace tovik {
namespace {

std::int32_t local_slot(const GeneratorNetHost& host) {
    return host.network_game != 0 ? generator_net_slot(host.local_slot, "local_slot")() : 0;
}

// The slot of the player nearest to the generator: bits 24..30 of its key
// minus one; -1 when there is none.
std::optional<std::int32_t> nearest_slot(const GeneratorNetHost& host, std::uint32_t id) {
    const std::optional<std::uint32_t> key =
        generator_net_slot(host.nearest_player_3ce850, "nearest_player_3ce850")(id);
    if (!key) return std::nullopt;
    return static_cast<std::int32_t>((*key >> 24) & 0x7Fu) - 1;
}

std::uint32_t slot_bit(std::int32_t slot) {
    return slot >= 0 && slot < 32 ? 1u << slot : 0u;
}

}  // namespace

void GeneratorWorld::enable_network(GeneratorState& g, const GeneratorNetHost& host,
                                    std::int32_t slot) {
    g.enabled = 1;
    if (host.network_game == 0) return;
    const std::int32_t local = local_slot(host);
    const auto& geninfo = generator_net_slot(host.geninfo_43b190, "geninfo_43b190");
    const auto& set_owner = generator_net_slot(host.set_owner_439d00, "set_owner_439d00");
    if (g.present == 0) {
        if (slot == -1) {
            const std::int32_t nearest = nearest_slot(host, g.id).value_or(-1);
            if (nearest != local) {
                geninfo();
                set_owner(g.id, nearest);
            }
            g.interest_mask = 255;
        } else {
            g.interest_mask |= slot_bit(slot);
        }
    } else {
        geninfo();
        if (slot == -1) {
            set_owner(g.id, nearest_slot(host, g.id).value_or(local));
        } else if (slot == local && g.interest_mask == 0) {
            set_owner(g.id, local);
        }
        generator_net_slot(host.set_interest_43a420, "set_interest_43a420")(g.id);
        g.interest_mask = slot == -1 ? 255u : (g.interest_mask | slot_bit(slot));
    }
    generator_net_slot(host.send_enable_3ff930, "send_enable_3ff930")(g.id, slot);
}

void GeneratorWorld::disable_network(GeneratorState& g, const GeneratorNetHost& host,
                                     std::int32_t slot) {
    if (host.network_game == 0) {
        g.enabled = 0;
        return;
    }
    if (slot >= 0) g.interest_mask &= ~slot_bit(slot);
    // Slot -1 withdraws no one's interest: a generator other players still
    // want stays enabled here while the peers are told.
    if (g.interest_mask == 0) {
        generator_net_slot(host.geninfo_43b190, "geninfo_43b190")();
        generator_net_slot(host.clear_interest_43a030, "clear_interest_43a030")(g.id);
        g.enabled = 0;
    }
    generator_net_slot(host.send_disable_3ff650, "send_disable_3ff650")(g.id, slot);
}

void GeneratorWorld::send_generator_data(const GeneratorState& g, const GeneratorNetHost& host,
                                         std::uint8_t type, std::int32_t value) {
    if (host.network_game == 0) return;
    if (!host.send_data_3c9420) {
        throw std::runtime_error("Generator " + std::to_string(g.id) +
                                 ": the GeneratorData send 003c9420 is not hosted");
    }
    host.send_data_3c9420(g.id, type, value);
}

void GeneratorWorld::send_pause(const GeneratorState& g, const GeneratorNetHost& host) {
    send_generator_data(g, host, 0, g.paused);
}

void GeneratorWorld::send_reset_pulse(const GeneratorState& g, const GeneratorNetHost& host) {
    send_generator_data(g, host, 2, 0);
}

void GeneratorWorld::send_min_spawn_distance(const GeneratorState& g,
                                             const GeneratorNetHost& host) {
    if (host.network_game == 0) return;
    if (std::isnan(g.min_spawn_distance_sq)) {
        throw std::runtime_error(
            "SetMinSpawnDistance: cvt.w.s of a NaN (ZH FPU semantics not hosted)");
    }
    send_generator_data(g, host, 1, cvt_w_s(g.min_spawn_distance_sq));
}

bool GeneratorWorld::apply_generator_data(GeneratorState& g, std::uint32_t type,
                                          std::int32_t value, std::uint32_t& word,
                                          std::uint32_t stored) {
    switch (type & 0xFFu) {
        case 0: g.paused = value != 0 ? 1 : 0; break;
        case 1: g.min_spawn_distance_sq = static_cast<float>(value); break;
        case 2: g.pulse_count = 0; break;
        case 3:
            if (word != stored) word = stored;
            break;
        default: break;
    }
    return true;
}

}  // namespace tovik

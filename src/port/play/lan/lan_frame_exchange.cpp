/*
 * Carries state between the play session and the LAN core around a frame: received world messages
 * come in through the pump, while the player's appearance and floor and the authored NPCs are
 * prepared for publication. These are separate entry points, and the caller decides when each
 * runs. What must be remembered between frames lives in the caller's LanFrameExchange; the host
 * and started flags are read afresh from the core's memory at each NPC refresh.
 */
#include "lan_frame_exchange.h"
#include "lan_net_received.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "actor_world.h"
#include "level_network_startup.h"
#include "play_lan_bindings.h"
#include "pose_matrix.h"
#include "solo_actor_simulation.h"
#include "lan_net_humans.h"
#include "lan_net_level_network.h"
#include "lan_net_npc_control.h"
#include "lan_net_system_messages.h"

namespace tovik::play::netbind {
namespace {

// Both constants are addresses in the core's memory, read one byte wide; only zero or nonzero
// matters.
constexpr std::uint32_t kExchangeSessionHostByte = 0x005721C0;
constexpr std::uint32_t kExchangeStartedByte = 0x005721D0;

}  // namespace

bool lan_receive_pump_state(std::uint8_t game_state) {
    return game_state == 15 || game_state == 19;
}

bool run_lan_receive_pump(LanReceivePump& pump, std::uint8_t game_state) {
    if (pump.core == nullptr || !lan_receive_pump_state(game_state)) return false;
    lan::LanNetCore& core = *pump.core;
    const lan::LanSystemMessages::GeneratorReceiver generators =
        [&pump, &core](const lan::GeneratorNotice& notice) {
            // This test stands ahead of the try block, so without a generator world even another
            // client's notice throws instead of being logged and dropped.
            if (!pump.deliver_generator_notice)
                throw std::runtime_error("Generator notice without generator world");
            // Only a notice whose generator record is still a live block
            // of the core's heap goes on.
            if (!core.level_network().tagged_block_key(notice.target)) return;
            // A notice another console's message brought, which the
            // generator refuses, is that console's: dropped with a line, and
            // the notices after it and the level go on.
            if (notice.client == lan::GeneratorNotice::kNoSender) {
                // A notice without a sender is delivered outside the try block, so a refusal is
                // not swallowed here as a remote one is.
                pump.deliver_generator_notice(notice);
                return;
            }
            try {
                pump.deliver_generator_notice(notice);
            } catch (const std::exception& e) {
                core.log_lines.push_back("LAN: dropped a received generator notice for generator " +
                                         std::to_string(notice.generator_key) + " from client " +
                                         std::to_string(notice.client) + ": " + e.what());
            }
        };
    core.run_load_transaction([&] {
        core.system_messages().pump_world_messages(pump.net_path_requests, pump.actor_messages, generators, {});
    });
    // True means the pump ran, not that a message arrived.
    return true;
}

bool take_appearance_change(LanFrameExchange& exchange,
                            std::span<const std::uint8_t, kLanAppearanceSize> appearance) {
    // The flag is tested first because the stored array starts zeroed: a first appearance of all
    // zeros would otherwise compare equal and never be published.
    if (exchange.appearance_published &&
        std::equal(appearance.begin(), appearance.end(), exchange.appearance.begin()))
        return false;
    std::copy(appearance.begin(), appearance.end(), exchange.appearance.begin());
    exchange.appearance_published = true;
    return true;
}

void report_player_floor(LanFrameExchange& exchange, std::uint32_t floor_key, std::ostream& out) {
    // An empty optional equals no key, so the first call prints even for key 0. The keys 0, 0, 7,
    // 7, 0 print three lines.
    if (exchange.floor_printed == floor_key) return;
    exchange.floor_printed = floor_key;
    out << "LAN (134lt5): the player's floor GOB " << floor_key
        << (floor_key != 0 ? " (003e5a48: ground-relative locomotion)" : " (none)") << "\n";
}

std::optional<lan::LocalFloor> player_floor_object(
    std::uint64_t support_geometry, const std::map<std::uint64_t, std::uint32_t>& object_keys,
    const SoloCollisionWorld& collision) {
    // Geometry numbers start at 1 and include the count: with three geometries, 3 passes and 4
    // gives no floor.
    if (support_geometry == 0 || support_geometry > collision.geometry_count()) return std::nullopt;
    const auto object = object_keys.find(support_geometry);
    if (object == object_keys.end()) return std::nullopt;
    const std::optional<CollisionTransform>& transform = collision.geometry(support_geometry);
    if (!transform) return std::nullopt;
    lan::LocalFloor floor;
    floor.key = object->second;
    floor.placement.key = object->second;
    // The matrix holds the floats' bit patterns, so 1.0 is stored as 0x3F800000; a plain
    // conversion would store 1.
    for (std::size_t i = 0; i < floor.placement.matrix.size(); ++i)
        floor.placement.matrix[i] = std::bit_cast<std::uint32_t>((*transform)[i]);
    return floor;
}

void register_named_npc(NpcNetworkBinding& binding, const NamedNpcSources& sources,
                        const NpcFigure& figure) {
    lan::LanNetCore& core = binding_core(binding.core, "register_named_npc");
    if (!sources.roster_name)
        throw std::logic_error("register_named_npc without the level's roster names");
    // The name is looked up by the population record, not the actor, and before anything is handed
    // to the core, so a failed lookup registers nothing.
    const std::optional<std::string> name = sources.roster_name(figure.record_id);
    if (!name)
        throw std::runtime_error("LAN named NPC: no roster entry for population record " +
                                 std::to_string(figure.record_id));
    SoloActorSimulation& actor = binding.world.actor(figure.actor);
    lan::NamedNpcRecord record;
    record.key = figure.key;
    const RootTransform root = actor.root_matrix();
    record.placement =
        pose_matrix({root.rotation[0], root.rotation[1], root.rotation[2], root.rotation[3],
                     root.position[0], root.position[1], root.position[2], root.position[3]});
    if (sources.weapons) {
        if (const auto inventory = sources.weapons(figure.actor))
            record.weapons = named_npc_weapons(inventory->first, inventory->second);
    }
    record.name = *name;
    // Fractions are cut toward zero: 99.9 becomes 99 and 0.6 becomes 0. The hit points must fit a
    // signed 16-bit value.
    record.health = static_cast<std::int16_t>(std::trunc(actor.health().hit_points));
    record.state_byte = actor.npc_record_state_byte();
    // The middle lifecycle byte feeds the named flag, the outer two the live bytes; each nonzero
    // value becomes 1.
    const std::array<std::uint8_t, 3> lifecycle = actor.root();
    record.named_flag = lifecycle[1] != 0 ? 1 : 0;
    record.first_live_byte = lifecycle[0] != 0 ? 1 : 0;
    record.third_live_byte = lifecycle[2] != 0 ? 1 : 0;
    core.npc_control().apply_named_npc(record);
}

void refresh_authored_npcs_for_lan(NpcNetworkBinding& binding, const NamedNpcSources& sources) {
    lan::LanNetCore* core = binding.core;
    if (core == nullptr) return;
    const bool host = core->memory.read(kExchangeSessionHostByte, 1) != 0;
    // A host continues to the full refresh even with the started byte set; only a joiner turns off
    // here.
    if (!host && core->memory.read(kExchangeStartedByte, 1) != 0) {
        register_new_authored_npc_blocks(binding, "a frame");
        return;
    }
    enter_authored_figures(binding, host, [&](const NpcFigure& figure) {
        register_named_npc(binding, sources, figure);
    });
}

}  // namespace tovik::play::netbind

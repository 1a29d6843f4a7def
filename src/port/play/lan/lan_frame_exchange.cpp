#include "lan_frame_exchange.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "level_network_startup.h"

namespace tovik::play::netbind {
namespace {

constexpr std::uint32_t kExchangeSessionHostByte = 0x005721C0;
constexpr std::uint32_t kExchangeStartedByte = 0x005721D0;
constexpr std::uint32_t kExchangeHeapTag = 0xBEBAAFDE;

// The key of a generator notice's record while it is a live block of the
// core's heap.
std::optional<std::uint32_t> live_notice_generator(lan::LanNetCore& core,
                                                   const lan::LanNetCore::GeneratorNotice& notice) {
    if (notice.target == 0 || core.memory.read(notice.target + 4, 4) != kExchangeHeapTag) return std::nullopt;
    return core.memory.read(notice.target + 0x0C, 4);
}

}  // namespace

bool lan_receive_pump_state(std::uint8_t game_state) { return game_state == 15 || game_state == 19; }

bool run_lan_receive_pump(LanReceivePump& pump, std::uint8_t game_state) {
    if (pump.core == nullptr || !lan_receive_pump_state(game_state)) return false;
    lan::LanNetCore& core = *pump.core;
    const lan::LanNetCore::GeneratorReceiver generators =
        [&pump, &core](const lan::LanNetCore::GeneratorNotice& notice) {
            if (!pump.deliver_generator_notice) throw std::runtime_error("Generator notice without generator world");
            if (live_notice_generator(core, notice)) pump.deliver_generator_notice(notice);
        };
    core.run_load_transaction([&] {
        core.pump_world_messages(pump.net_path_requests, pump.actor_messages, generators, {});
    });
    return true;
}

bool take_appearance_change(LanFrameExchange& exchange,
                            std::span<const std::uint8_t, kLanAppearanceSize> appearance) {
    if (exchange.appearance_published &&
        std::equal(appearance.begin(), appearance.end(), exchange.appearance.begin()))
        return false;
    std::copy(appearance.begin(), appearance.end(), exchange.appearance.begin());
    exchange.appearance_published = true;
    return true;
}

void report_player_floor(LanFrameExchange& exchange, std::uint32_t floor_key, std::ostream& out) {
    if (exchange.floor_printed == floor_key) return;
    exchange.floor_printed = floor_key;
    out << "LAN (134lt5): the player's floor GOB " << floor_key
        << (floor_key != 0 ? " (003e5a48: ground-relative locomotion)" : " (none)") << "\n";
}

void refresh_authored_npcs_for_lan(NpcNetworkBinding& binding) {
    lan::LanNetCore* core = binding.core;
    if (core == nullptr) return;
    const bool host = core->memory.read(kExchangeSessionHostByte, 1) != 0;
    if (!host && core->memory.read(kExchangeStartedByte, 1) != 0) {
        register_new_authored_npc_blocks(binding, "a frame");
        return;
    }
    // The core takes the record (LanNetCore::apply_named_npc); the actor side
    // cannot fill its state byte yet.
    enter_authored_figures(binding, host, [](const NpcFigure& figure) {
        throw std::runtime_error("LAN: authored " + figure.name +
                                 "'s named character record needs the actor's NPC record state byte "
                                 "(SoloActorSimulation::npc_record_state_byte), "
                                 "which is not built into this version yet");
    });
}

}  // namespace tovik::play::netbind

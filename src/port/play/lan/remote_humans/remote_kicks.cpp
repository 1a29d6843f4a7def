#include "remote_kicks.h"
#include "lan_net_received.h"
#include "lan_net_generic_messages_takes.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "actor_level_end.h"
#include "agent_save.h"
#include "frontend_session.h"
#include "hud_object.h"
#include "localization.h"
#include "play_lan_bindings.h"
#include "solo_actor_simulation.h"
#include "lan_net_generic_messages.h"
#include "lan_net_session.h"

namespace tovik::play {

namespace {

constexpr std::uint8_t kRestartLevelEnd = 2;
constexpr std::uint32_t kGameStateBytes = 0x004FFBA0;  // two bytes
constexpr std::size_t kKickTextLimit = 127;
constexpr std::size_t kKickAgentNameSize = 16;  // the agent record's name field

// The localized kick text takes the kicker's name for its "%s"; "%%" is a
// percent sign and any other conversion stays as written, so a translated
// text cannot reach for arguments the kick does not have.
std::string apply_kick_format(std::string_view format, const std::string& name) {
    std::string text;
    bool named = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                text.push_back('%');
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !named) {
                text += name;
                named = true;
                ++i;
                continue;
            }
        }
        text.push_back(format[i]);
    }
    if (text.size() > kKickTextLimit) text.resize(kKickTextLimit);
    return text;
}

}  // namespace

std::string kicker_display_name(FrontendSession* frontend, std::uint32_t kicker) {
    if (kicker > 3 || frontend == nullptr) return {};
    const auto client = static_cast<std::uint8_t>(kicker);
    const std::optional<std::string> slot = frontend->GetString("PlayerName" + std::to_string(client));
    if (!slot) return {};
    std::optional<std::string> agent_name;
    if (const AgentSlot* agent = frontend->agent_data_client(client)) {
        const auto& record = agent->data.record;
        std::string name;
        for (std::size_t i = 0; i < kKickAgentNameSize && kAgentNameOffset + i < record.size(); ++i) {
            const auto c = static_cast<char>(record[kAgentNameOffset + i]);
            if (c == '\0') break;
            name.push_back(c);
        }
        // A slot whose record names no agent is not in use.
        if (!name.empty()) agent_name = name;
    }
    const std::vector<std::uint8_t> slot_bytes(slot->begin(), slot->end());
    return player_display_name(agent_name, slot_bytes, false);
}

void receive_remote_kick(KickReceipt& receipt, const lan::RemoteKick& kick, std::uint32_t frame) {
    lan::LanNetCore& core = binding_core(receipt.core, "receive_remote_kick");
    std::ostream& out = binding_out(receipt.out, "receive_remote_kick");
    if (receipt.player == nullptr) throw std::runtime_error("receive_remote_kick without the player (actor 0)");
    // The level end writes the console's game state bytes, which the load
    // pump's thread may be using; the notice refuses then too, so the kick
    // is refused before anything changes.
    if (core.load_pump_running()) throw std::runtime_error("LAN kick notice during background load pump");
    std::optional<std::string> text;
    if (receipt.localization != nullptr)
        if (const std::optional<std::string_view> format = receipt.localization->text_for_key("KickMessageGet"))
            text = apply_kick_format(*format, kicker_display_name(receipt.frontend, kick.kicker));

    SoloActorSimulation& player = *receipt.player;
    player.request_level_end(kRestartLevelEnd);
    const ActorLevelEndState& state = player.level_end_state();
    core.memory.write(kGameStateBytes, 1, state.state);
    core.memory.write(kGameStateBytes + 1, 1, state.previous_state);

    core.session().post_kick_notice(text ? std::optional<std::string_view>(*text) : std::nullopt);
    out << "LAN cNetKickMsg received at frame " << frame << ": kicker " << kick.kicker << ", victim "
        << kick.victim_client << " (local Restart(2), quit notice; no echo)\n";
}

void bind_kick_receiver(KickReceipt& receipt, std::function<std::uint32_t()> frame) {
    lan::LanNetCore& core = binding_core(receipt.core, "bind_kick_receiver");
    if (!frame) throw std::logic_error("bind_kick_receiver without the play's frame number");
    KickReceipt* kicked = &receipt;
    // A kick that arrived before the receiver was bound (while the level
    // loaded) waits in the core; it is this console's level end all the
    // same, so it is delivered now, in arrival order, before any later one.
    for (const lan::RemoteKick& kick : core.generic_messages().take_received_kicks())
        receive_remote_kick(receipt, kick, frame());
    core.session().bind_kick_receiver([kicked, frame = std::move(frame)](const lan::RemoteKick& kick) {
        receive_remote_kick(*kicked, kick, frame());
    });
}

}  // namespace tovik::play

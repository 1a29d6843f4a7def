/*
 * Shows remote clients' state on this console's HUD in two separate paths. A name refresh resolves
 * the client to a callout target, reads its agent name, combines that with the localized slot text
 * and places the callout. An interact record either resets the prompt or shows a new one through
 * the mission's localization.
 */
#include "remote_player_screens.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "frontend_session.h"
#include "game_screen_interact.h"
#include "agent_save.h"
#include "hud_object.h"
#include "localization.h"
#include "mission_script_host.h"
#include "play_lan_bindings.h"

namespace tovik::play {

namespace {

constexpr std::size_t kAgentNameSize = 16;  // the agent record's name field

// The callout target of a client: the local player's binding target, or
// the key of the last live slot of the client with a figure.
std::optional<std::uint32_t> callout_target(const PlayerNameRefresh& refresh, std::uint8_t client) {
    // Answered before the rosters are needed, so null rosters throw only for another client.
    if (client == refresh.local_client) return refresh.local_callout_target;
    if (refresh.rosters == nullptr) throw std::logic_error("refresh_player_name without the network rosters");
    std::optional<std::uint32_t> target;
    for (const netbind::LanRemote& slot : refresh.rosters->lan_remotes)
        if (slot.client == client && slot.key != 0 && !slot.retired && slot.figure != nullptr)
            target = slot.figure->key;
    return target;
}

}  // namespace

void refresh_player_name(PlayerNameRefresh& refresh, std::uint8_t client) {
    if (refresh.hud == nullptr || !refresh.hud_binding) return;
    const std::optional<std::uint32_t> target = callout_target(refresh, client);
    if (!target) return;
    std::optional<std::string> agent_name;
    if (refresh.frontend != nullptr)
        if (const AgentSlot* agent = refresh.frontend->agent_data_client(client)) {
            const auto& record = agent->data.record;
            std::string name;
            // A name filling all 16 bytes has no terminator, so the count ends it; the second test
            // keeps a short record from being read past its end.
            for (std::size_t i = 0; i < kAgentNameSize && kAgentNameOffset + i < record.size(); ++i) {
                const auto c = static_cast<char>(record[kAgentNameOffset + i]);
                if (c == '\0') break;
                name.push_back(c);
            }
            if (!name.empty()) agent_name = name;
        }
    const std::string key = "PlayerName" + std::to_string(client);
    const std::optional<std::string_view> slot_text =
        refresh.texts != nullptr ? refresh.texts->text_for_key(key) : std::nullopt;
    // Reached only once a target exists: a client without one returns quietly even when the texts
    // are missing.
    if (!slot_text) throw std::runtime_error("00135178: missing localized LAN player name slot");
    const std::vector<std::uint8_t> slot_bytes(slot_text->begin(), slot_text->end());
    const std::string display = player_display_name(agent_name, slot_bytes, true);
    refresh.hud->place_callout(*target, display, 0, false, false, -1.0f, 0.0f, nullptr);
    // A stream prints a uint8_t as a character, so the widening makes client 2 read as "2".
    binding_out(refresh.out, "refresh_player_name")
        << "LAN AgentData full name refreshed for client " << unsigned{client} << " actor " << *target << "\n";
}

void receive_remote_client_interact(ClientInteractReceipt& receipt,
                                    const lan::LanNetCore::RemoteClientInteract& record) {
    // Clearing comes first because it needs neither mission host nor localization, and so works
    // without them.
    if (record.clear) {
        set_interact_prompt_state(receipt.interact, receipt.gui_up);
        return;
    }
    const auto prompt = static_cast<std::int32_t>(record.first);
    // A prompt of -1 leaves the current one untouched, unlike a clear; a 32-bit 0xFFFFFFFF becomes
    // -1 in the cast.
    if (prompt == -1) return;
    if (receipt.mission == nullptr) throw std::runtime_error("0045ebc0: client interact without mission host");
    const auto& localization = receipt.mission->objective_natives.inputs().localization;
    if (!localization) throw std::runtime_error("0045ebc0: client interact without localization");
    game_screen_receive_client_interact(receipt.interact, receipt.gui_up, prompt, record.second, &*localization);
}

}  // namespace tovik::play

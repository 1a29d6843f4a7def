#pragma once
// What the runtime keeps of online and LAN play: the lobby's texts and
// answers, the mission setup, the account login and the network roster.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui_host_records.h"

namespace tovik::gui {

struct GuiOnlineState {
    // The online screens' shared state. The LAN play flag is `lan_session`,
    // the chosen online mission `online_segment`, its name `level_title`,
    // the online options' return page `online_options_entry` and the game
    // flow's state `flow_request` (3 leaves for the level, with
    // `start_networked` and `start_requested` set for an online mission).
    std::uint8_t lan_join = 0;            // the LAN path joins (1) or hosts (0)
    std::uint8_t no_universe_chosen = 0;  // the agent's universe word reads -1
    std::vector<std::string> usage_policy_chunks;
    std::vector<std::string> privacy_policy_chunks;
    std::vector<LobbyAnnouncement> announcements;
    std::int32_t agent_count = 0;  // the mission setup's agents, 2 to 4
    std::uint8_t join_filter = 0;  // the mission setup's join filter, 0 to 2
    std::int32_t saved_agent_count = 0;
    std::uint8_t game_created = 0;  // an online or LAN game was created for the mission
    std::uint8_t lobby_callback_received = 0;
    std::int32_t lobby_callback_kind = 0;
    std::int32_t lobby_callback_value = 0;
    // What the account login keeps across a visit to the online options:
    // the typed name and password (at most 15 characters each) and whether
    // the notice before the first name edit was seen; the busy flag while a
    // login or a registration runs; the lobby's registration switch, asked
    // once.
    std::string account_saved_name;
    std::string account_saved_password;
    std::uint8_t account_saved_notice = 0;
    std::uint8_t account_busy = 0;
    std::optional<bool> registration_switch;

    // The local player's row in the network roster (0 in a single-player
    // level) and the number of players of the network game.
    std::int32_t roster_row = 0;
    std::int32_t roster_size = 0;
    // How many updates have seen a player in game (0: no countdown) and the
    // ticks since the countdown began.
    std::int32_t countdown_ready = 0;
    float countdown_elapsed = 0.0f;
    std::array<std::uint8_t, 4> player_announced{};
    std::array<std::uint64_t, 4> roster_text_updates{};
    std::array<std::string, 4> player_sounds{"xx_1_1", "xx_1_2", "xx_1_3", "xx_1_4"};
    // The roster line the lobby update last reported, and the lines it added.
    std::string roster_report;
    std::vector<std::string> diagnostic_lines;
    // The command centre's slots whose choice was refused in LAN or online
    // play, where the screen hides the panel of a locked level's needs: the
    // front end says on the screen why the agent cannot host there.
    std::vector<std::int32_t> refused_network_slots;
};

}  // namespace tovik::gui

#pragma once
// What the runtime keeps of the mission the front end works with: the
// level played and chosen, the command center's memory, the play mode and
// how the flow was asked to start.

#include <array>
#include <cstdint>
#include <string>

namespace tovik::gui {

struct GuiMissionState {
    // A level is being played and its index (-1 none): four levels show a
    // fixed character's name and rank in the profile views.
    std::uint8_t level_running = 0;
    // The player's two level-state bytes, stored by the in-level overlay
    // each frame.
    std::uint8_t level_state = 0;
    std::uint8_t level_sub_state = 0;
    std::int32_t level_index = -1;
    std::int32_t character_data_ready = 1;
    // The front end's flow plays the movie `movie_name` when asked.
    std::uint8_t idle_movies_allowed = 0;
    std::int32_t movie_pending = 0;
    std::string movie_name;
    // The play mode the online-offline select chose.
    bool online_mode = false;
    bool lan_session = false;
    bool lan_mode = false;

    // The level the front end works with and the one the command center
    // selected; the front end's flow starts `selected_level`.
    std::string level_name = "TEST";
    std::string level_title;
    std::string selected_level_name;
    std::int32_t selected_level = -1;
    std::int32_t level_slot = -1;
    std::int32_t online_segment = -1;
    // Online games of levels the agent has not played are not joinable.
    bool level_restriction = true;
    // The level a join hands to play, at most 128 characters.
    std::string level_to_load;
    // The level allows no weapon choice (the level select sets it; the
    // loadout screens read it).
    bool locked_loadout = false;
    bool level_unlock_check = true;  // levels open only once the profile marks them
    bool bonus_rows_pending = true;
    std::array<std::int32_t, 18> level_bonus_row{};
    // What the command center keeps while another page is open.
    bool join_focus_request = false;
    std::uint8_t command_center_group = 0;
    std::int32_t command_center_slot = -1;
    std::array<std::string, 6> command_center_focus;
    std::int32_t messages_return_index = 0;
    // The lobby's policy texts are requested.
    bool lobby_info_loaded = false;

    // How the command center asked the front end's flow to start a mission.
    bool start_networked = false;
    bool start_training = false;
    bool start_requested = false;
    std::int32_t online_options_entry = 0;  // 1: the online options page came from here
};

}  // namespace tovik::gui

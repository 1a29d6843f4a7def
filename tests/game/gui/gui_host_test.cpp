/*
 * Checks what GuiHost answers when no derived class overrides it: an operation either gives a
 * neutral value or throws an error whose text says which operation it was. The main test walks a
 * table with one row per slot and turns each outcome into a text, so that returned values and
 * thrown errors go through the same comparison. The other tests cover what a single row cannot
 * show: how an address is written, addresses that depend on an argument, and font names in
 * different spellings. No state passes between the tests; those that need a host build their own.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_host.h"
#include "gui_widget.h"

namespace tovik::gui {
namespace {

using test::error_of;

// One row of the slot table: which slot, how to call it and what must come out. Rows have to stay
// in slot order, starting at 1 and without gaps or repeats, because the walking test counts along
// with them. A slot added at the end of the interface therefore needs a new last row here, and the
// slot number tests, which pin the total at 319, have to change with it.
struct HostSlotCase {
    // Position of the operation in GuiHost's interface. The table begins at 1 because number 0
    // belongs to the destructor, which gives no answer to compare, and it ends at 318 for a slot
    // count of 319. The number plays no part in the call, since the lambda names its method
    // directly. A wrong number therefore fails the counting check, while the answer of the row is
    // still tested.
    int slot;
    // Used in the failure messages alone. It is not compared with the slot name list or with the
    // method the lambda calls, so a row made by copying another needs its name changed by hand to
    // keep the messages true.
    const char* name;
    // Runs the operation once on the host passed in. A plain function pointer is enough because
    // the table's lambdas capture nothing; a row that must pass an object by reference, such as a
    // vector or a text, creates it in its own body. For a neutral value the lambda does the
    // comparison itself and throws std::logic_error on a difference: card_state(2) must give 0,
    // default_font() 12 and play_widget_sound() true. A void operation with a neutral default is
    // just called, and returning without an exception is its whole check.
    void (*call)(GuiHost&);
    // The whole text has to match, so wording, quotes and digits all count. Several forms exist:
    // some texts start with "unhosted(0x", others with "gui runtime: unhosted" and end in eight
    // digits in brackets, and a few, such as those for the LAN session, carry no address.
    // Arguments can be part of the text: font_line_height(2) ends in "font handle 2", and
    // requirement_list(4096, 4, 0) contains "4/0". Changing the arguments of such a row means
    // changing its text as well.
    const char* error;  // "" when the default gives its neutral value
};

// Every slot of the interface with its default's answer: the neutral value
// (checked inside the call) or the exact error text with its address.
const HostSlotCase kHostSlotCases[] = {
    {1, "GetString", [](GuiHost& host) {  (void)host.GetString(std::string("KEY")); }, "unhosted(0x3fdb50): GetString KEY"},
    {2, "font_handle", [](GuiHost& host) {  if (!(host.font_handle(std::string("KEY")) == 12)) throw std::logic_error("wrong neutral value"); }, ""},
    {3, "interface_element", [](GuiHost& host) { GuiInterfaceDecorator a0{}; if (!(host.interface_element(a0) == -1)) throw std::logic_error("wrong neutral value"); }, ""},
    {4, "demo_count_1302f0", [](GuiHost& host) {  if (!(host.demo_count_1302f0() == 0)) throw std::logic_error("wrong neutral value"); }, ""},
    {5, "clock_ms", [](GuiHost& host) {  if (!(host.clock_ms() == 0)) throw std::logic_error("wrong neutral value"); }, ""},
    {6, "card_has_agents", [](GuiHost& host) {  if (!(host.card_has_agents() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {7, "refresh_card_status", [](GuiHost& host) {  host.refresh_card_status(); }, ""},
    {8, "card_state", [](GuiHost& host) {  if (!(host.card_state(2) == 0)) throw std::logic_error("wrong neutral value"); }, ""},
    {9, "agent_save_size", [](GuiHost& host) {  if (!(host.agent_save_size(4096) == 0)) throw std::logic_error("wrong neutral value"); }, ""},
    {10, "current_agent", [](GuiHost& host) {  if (!(host.current_agent() == 0)) throw std::logic_error("wrong neutral value"); }, ""},
    {11, "network_debrief_agent", [](GuiHost& host) {  (void)host.network_debrief_agent(2); }, "gui runtime: unhosted the network debrief's agent slot (001314f0)"},
    {12, "network_debrief_local_index", [](GuiHost& host) {  (void)host.network_debrief_local_index(); }, "gui runtime: unhosted the network debrief's local player index (004ffd28)"},
    {13, "network_debrief_statistic", [](GuiHost& host) {  (void)host.network_debrief_statistic(2, 2); }, "gui runtime: unhosted the network debrief's agent statistic (00333ee0)"},
    {14, "profile_select", [](GuiHost& host) {  (void)host.profile_select(4096); }, "gui runtime: unhosted profile select (003361b0)"},
    {15, "play_music", [](GuiHost& host) {  (void)host.play_music(2); }, "gui runtime: unhosted music track (002c9af0)"},
    {16, "world_fader", [](GuiHost& host) {  (void)host.world_fader(2); }, "unhosted(0x131470)"},
    {17, "wait_begin", [](GuiHost& host) {  (void)host.wait_begin(); }, "unhosted(0x2c82f0)"},
    {18, "wait_end", [](GuiHost& host) {  (void)host.wait_end(); }, "unhosted(0x2c81d0)"},
    {19, "host_popup_open", [](GuiHost& host) {  (void)host.host_popup_open(2, std::nullopt, std::nullopt, nullptr, 2); }, "unhosted(0x2cae30)"},
    {20, "host_popup_close", [](GuiHost& host) {  (void)host.host_popup_close(2); }, "unhosted(0x2cac80)"},
    {21, "host_popup_open_query", [](GuiHost& host) {  (void)host.host_popup_open_query(2); }, "unhosted(0x2caba0)"},
    {22, "play_widget_sound", [](GuiHost& host) {  if (!(host.play_widget_sound(2, nullptr, false) == true)) throw std::logic_error("wrong neutral value"); }, ""},
    {23, "pad_reset", [](GuiHost& host) {  host.pad_reset(); }, ""},
    {24, "adjust_layout", [](GuiHost& host) { GuiTextLayout a0{}; host.adjust_layout(a0); }, ""},
    {25, "filter_text", [](GuiHost& host) { std::string a0{}; host.filter_text(a0); }, ""},
    {26, "host_screen_create", [](GuiHost& host) {  (void)host.host_screen_create(std::string("KEY"), std::nullopt); }, "unhosted(0x418a80): screen KEY"},
    {27, "host_screen_release", [](GuiHost& host) {  if (!(host.host_screen_release(nullptr) == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {28, "resource_lookup", [](GuiHost& host) {  (void)host.resource_lookup(std::string("KEY")); }, "gui runtime: unhosted resource lookup 'KEY' (004133b0)"},
    {29, "stream_open", [](GuiHost& host) {  (void)host.stream_open(std::string("KEY"), 2); }, "gui runtime: unhosted stream open 'KEY' (0036e1b0)"},
    {30, "keyboard_poll", [](GuiHost& host) {  (void)host.keyboard_poll(); }, "gui runtime: unhosted USB keyboard poll (003d1660)"},
    {31, "default_font", [](GuiHost& host) {  if (!(host.default_font() == 12)) throw std::logic_error("wrong neutral value"); }, ""},
    {32, "font_line_height", [](GuiHost& host) {  (void)host.font_line_height(2); }, "unhosted(0x36a2f0): font handle 2"},
    {33, "text_width", [](GuiHost& host) {  (void)host.text_width(2, std::string("KEY"), 2); }, "unhosted(0x36aa50): font handle 2"},
    {34, "agent_load", [](GuiHost& host) {  (void)host.agent_load(4096, std::string("KEY"), 2); }, "gui runtime: unhosted agent load from the card (00334790)"},
    {35, "agent_loaded", [](GuiHost& host) {  (void)host.agent_loaded(4096); }, "gui runtime: unhosted loaded agent copy to 0055d510 (00292c54)"},
    {36, "suppress_widget_class", [](GuiHost& host) {  if (!(host.suppress_widget_class(std::string("KEY")) == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {37, "profile_agent_name", [](GuiHost& host) {  (void)host.profile_agent_name(4096); }, "gui runtime: unhosted profile agent name (00336170)"},
    {38, "profile_rank_string", [](GuiHost& host) {  (void)host.profile_rank_string(4096); }, "gui runtime: unhosted profile rank string (00336110)"},
    {39, "profile_clp", [](GuiHost& host) {  (void)host.profile_clp(4096); }, "gui runtime: unhosted profile CLP (003305d0)"},
    {40, "profile_level_completed", [](GuiHost& host) {  (void)host.profile_level_completed(4096, std::string("KEY")); }, "gui runtime: unhosted profile level completed 'KEY' (00332fe0)"},
    {41, "profile_level_bonus", [](GuiHost& host) {  (void)host.profile_level_bonus(4096, 2, 2); }, "gui runtime: unhosted profile level bonus / ZIRI flag (00332860)"},
    {42, "agent_level_records", [](GuiHost& host) {  (void)host.agent_level_records(4096); }, "gui runtime: unhosted the agent's level records (agent + c4) (0034f3b0)"},
    {43, "profile_lookup", [](GuiHost& host) {  (void)host.profile_lookup(4096, std::string("KEY")); }, "gui runtime: unhosted profile lookup 'KEY' (00336060)"},
    {44, "profile_flag", [](GuiHost& host) {  (void)host.profile_flag(4096, std::string("KEY")); }, "gui runtime: unhosted profile flag 'KEY' (00333b10)"},
    {45, "profile_bonus_vector", [](GuiHost& host) {  (void)host.profile_bonus_vector(4096, 2); }, "gui runtime: unhosted profile bonus vector (003334c0)"},
    {46, "profile_bonus_items", [](GuiHost& host) {  (void)host.profile_bonus_items(4096, 2, 2); }, "gui runtime: unhosted profile bonus items (00333260)"},
    {47, "level_objective_rows", [](GuiHost& host) {  (void)host.level_objective_rows(4096, std::string("KEY")); }, "gui runtime: unhosted the level's objective rows 'KEY' (003353f0)"},
    {48, "rank_registry", [](GuiHost& host) {  (void)host.rank_registry(); }, "gui runtime: unhosted the rank registry (00532b50)"},
    {49, "dossier_registry", [](GuiHost& host) {  (void)host.dossier_registry(); }, "gui runtime: unhosted the dossier registry (00532b70)"},
    {50, "string_table_key", [](GuiHost& host) {  (void)host.string_table_key(2); }, "gui runtime: unhosted string table key (003fdae0)"},
    {51, "mission_start", [](GuiHost& host) {  (void)host.mission_start(4096, 2, 2, 2, 1); }, "gui runtime: unhosted mission start (003328d0)"},
    {52, "profile_byte", [](GuiHost& host) {  (void)host.profile_byte(4096, 2); }, "gui runtime: unhosted profile byte (001314f0)"},
    {53, "profile_word", [](GuiHost& host) {  (void)host.profile_word(4096, 2); }, "gui runtime: unhosted profile word (001314f0)"},
    {54, "profile_string", [](GuiHost& host) {  (void)host.profile_string(4096, 2); }, "gui runtime: unhosted profile string (001314f0)"},
    {55, "card_create_directory", [](GuiHost& host) {  (void)host.card_create_directory(); }, "gui runtime: unhosted card save directory create (0040d740)"},
    {56, "card_format", [](GuiHost& host) {  (void)host.card_format(); }, "gui runtime: unhosted card format (0040db10)"},
    {57, "card_remove_entry", [](GuiHost& host) {  (void)host.card_remove_entry(std::string("KEY")); }, "gui runtime: unhosted card entry remove (0040dc80)"},
    {58, "card_rename_entry", [](GuiHost& host) {  (void)host.card_rename_entry(std::string("KEY"), std::string("KEY")); }, "gui runtime: unhosted card entry rename (agent file format update) (0040ddc0)"},
    {59, "card_find_entry", [](GuiHost& host) {  (void)host.card_find_entry(std::string("KEY")); }, "gui runtime: unhosted card entry lookup (0040d690)"},
    {60, "save_agent_profile", [](GuiHost& host) {  (void)host.save_agent_profile(4096); }, "gui runtime: unhosted agent profile save (00334110)"},
    {61, "agent_create", [](GuiHost& host) {  (void)host.agent_create(2, 2, 4096); }, "gui runtime: unhosted the agent create (00333f60)"},
    {62, "rename_agent", [](GuiHost& host) {  (void)host.rename_agent(4096, std::string("KEY")); }, "gui runtime: unhosted the agent rename (003340b0)"},
    {63, "options_file", [](GuiHost& host) { OptionsRecord a0{}; (void)host.options_file(a0); }, "gui runtime: unhosted the options file QKV.CFG (0045a2a0)"},
    {64, "card_wait_poll", [](GuiHost& host) {  (void)host.card_wait_poll(); }, "gui runtime: unhosted the card wait's GUI poll 002cc260(0, 0) (00441c10)"},
    {65, "mission_clock", [](GuiHost& host) {  (void)host.mission_clock(); }, "gui runtime: unhosted mission clock (00245890)"},
    {66, "mission_par_time", [](GuiHost& host) {  (void)host.mission_par_time(); }, "gui runtime: unhosted mission par time (00330c30)"},
    {67, "has_objective_manager", [](GuiHost& host) {  (void)host.has_objective_manager(); }, "gui runtime: unhosted ObjectiveManager lookup (00225cd0)"},
    {68, "objective_records", [](GuiHost& host) {  (void)host.objective_records(2, 2, 1); }, "gui runtime: unhosted objective records (002270c0)"},
    {69, "objective_total", [](GuiHost& host) {  (void)host.objective_total(); }, "gui runtime: unhosted objective total (00227120)"},
    {70, "objective_select", [](GuiHost& host) {  (void)host.objective_select(2); }, "gui runtime: unhosted objective selection (00225cd0 / 002275a0 and the HUD map marker records) (00368150)"},
    {71, "hud_map_open", [](GuiHost& host) {  (void)host.hud_map_open(); }, "gui runtime: unhosted the HUD map open (hud + 6a0) (0026dbc0)"},
    {72, "hud_map_close", [](GuiHost& host) {  (void)host.hud_map_close(); }, "gui runtime: unhosted the HUD map close (hud + 6a0) (0026d720)"},
    {73, "hud_map_reset", [](GuiHost& host) {  (void)host.hud_map_reset(); }, "gui runtime: unhosted the HUD map reset (hud + 6a0) (0026c130)"},
    {74, "hud_map_hold", [](GuiHost& host) {  (void)host.hud_map_hold(); }, "gui runtime: unhosted the HUD map hold (hud + 6a0) (0026d710)"},
    {75, "hud_map_previous_waypoint", [](GuiHost& host) {  (void)host.hud_map_previous_waypoint(); }, "gui runtime: unhosted the HUD map previous waypoint (hud + 6a0) (0026c180)"},
    {76, "hud_map_next_waypoint", [](GuiHost& host) {  (void)host.hud_map_next_waypoint(); }, "gui runtime: unhosted the HUD map next waypoint (hud + 6a0) (0026c3b0)"},
    {77, "hud_map_release", [](GuiHost& host) {  (void)host.hud_map_release(); }, "gui runtime: unhosted the HUD map release (hud + 6a0) (0026d6d0)"},
    {78, "pad_reset_mask", [](GuiHost& host) {  (void)host.pad_reset_mask(2); }, "gui runtime: unhosted the pad driver's reset mask *0055a6c0 (002427b0)"},
    {79, "game_sound_pause", [](GuiHost& host) {  (void)host.game_sound_pause(2); }, "gui runtime: unhosted gameSound pause (001c96d0)"},
    {80, "hud_ticker_visible", [](GuiHost& host) {  (void)host.hud_ticker_visible(2); }, "gui runtime: unhosted HUD ticker visibility (003f9e30)"},
    {81, "mission_end_request", [](GuiHost& host) {  (void)host.mission_end_request(2); }, "gui runtime: unhosted mission end request (0012fa60)"},
    {82, "network_quit_answer", [](GuiHost& host) {  (void)host.network_quit_answer(nullptr, 2, nullptr); }, "gui runtime: unhosted 00572400 for the network quit popup answer (004653e4)"},
    {83, "pad_vibration_stop", [](GuiHost& host) {  (void)host.pad_vibration_stop(); }, "gui runtime: unhosted pad vibration stop (0026bd60)"},
    {84, "pad_vibration_start", [](GuiHost& host) {  (void)host.pad_vibration_start(2, 2, 2, 2, 0.5f); }, "gui runtime: unhosted pad vibration start (0026bde0)"},
    {85, "pad_vibration_update", [](GuiHost& host) {  (void)host.pad_vibration_update(0.5f); }, "gui runtime: unhosted pad vibration update (0026bc20)"},
    {86, "pad_vibration_enable", [](GuiHost& host) {  (void)host.pad_vibration_enable(2); }, "gui runtime: unhosted pad vibration enable (0026be70)"},
    {87, "has_options_player", [](GuiHost& host) {  (void)host.has_options_player(); }, "gui runtime: unhosted the player (*004ffc0c) of the options (0045a3c0)"},
    {88, "set_player_option", [](GuiHost& host) {  (void)host.set_player_option(2, 2); }, "gui runtime: unhosted the player's option bytes (0045a3d4)"},
    {89, "has_sound", [](GuiHost& host) {  (void)host.has_sound(); }, "gui runtime: unhosted GameSoundManager lookup (003caa50)"},
    {90, "set_channel_volume", [](GuiHost& host) {  (void)host.set_channel_volume(2, 2); }, "gui runtime: unhosted gameSound channel volume (001c9540)"},
    {91, "set_output_mode", [](GuiHost& host) {  (void)host.set_output_mode(2); }, "gui runtime: unhosted gameSound output mode (001c9670)"},
    {92, "play_options_sound", [](GuiHost& host) {  (void)host.play_options_sound(2, 2, std::string("KEY")); }, "gui runtime: unhosted options screen sound 'KEY' (0020f2a0)"},
    {93, "options_sleep", [](GuiHost& host) {  (void)host.options_sleep(); }, "gui runtime: unhosted front-end options sleep (003eb750 / 0036b250) (003eb750)"},
    {94, "options_wake", [](GuiHost& host) {  (void)host.options_wake(); }, "gui runtime: unhosted front-end options wake (0036b250 / 0036b3b0) (0036b3b0)"},
    {95, "app_suspend", [](GuiHost& host) {  (void)host.app_suspend(2); }, "gui runtime: unhosted the app suspend (002c9860)"},
    {96, "app_resume", [](GuiHost& host) {  (void)host.app_resume(); }, "gui runtime: unhosted the app resume (002c9510)"},
    {97, "boot_video_mode", [](GuiHost& host) {  (void)host.boot_video_mode(); }, "gui runtime: unhosted BOOT_VIDEOMODE (003cba90)"},
    {98, "set_video_mode", [](GuiHost& host) {  (void)host.set_video_mode(1); }, "gui runtime: unhosted the video mode set (frame buffer and RQ reset) (00165420)"},
    {99, "options_screen_woken", [](GuiHost& host) {  host.options_screen_woken(nullptr); }, ""},
    {100, "options_button", [](GuiHost& host) {  if (!(host.options_button(nullptr, nullptr, 2) == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {101, "online_available", [](GuiHost& host) {  if (!(host.online_available() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {102, "has_server_profiles", [](GuiHost& host) {  if (!(host.has_server_profiles() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {103, "server_profiles", [](GuiHost& host) {  if (!(host.server_profiles().empty())) throw std::logic_error("wrong neutral value"); }, ""},
    {104, "remove_server_profile", [](GuiHost& host) {  if (!(host.remove_server_profile(2) == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {105, "edit_server_profile", [](GuiHost& host) {  if (!(host.edit_server_profile(2, std::string("KEY"), std::string("KEY")) == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {106, "lobby_present", [](GuiHost& host) {  if (!(host.lobby_present() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {107, "online_start", [](GuiHost& host) {  (void)host.online_start(); }, "gui runtime: unhosted the online start (003a6710 modules, HXIS / DNS, 002ea4f0, 00429510 HNE) (002ca710)"},
    {108, "music_stop", [](GuiHost& host) {  (void)host.music_stop(); }, "gui runtime: unhosted the music stop (001c7d80 on the GameSoundManager) (002c9aa0)"},
    {109, "card_wait", [](GuiHost& host) {  (void)host.card_wait(); }, "gui runtime: unhosted the card wait (002b5f48 until the card thread is idle) (0040d5d0)"},
    {110, "network_config_list", [](GuiHost& host) { std::vector<NetworkConfig> a0{}; std::vector<gui::UniverseChoice> a1{}; (void)host.network_config_list(a0, a1); }, "gui runtime: unhosted the network configuration list (0044c440)"},
    {111, "lobby_disconnect", [](GuiHost& host) {  (void)host.lobby_disconnect(); }, "gui runtime: unhosted the lobby disconnect (0044c3c0)"},
    {112, "lobby_error_code", [](GuiHost& host) {  (void)host.lobby_error_code(); }, "gui runtime: unhosted the lobby error code (00452ff0)"},
    {113, "reserved_113", [](GuiHost& host) {  (void)host.reserved_113(); }, "gui runtime: unhosted reserved host slot 113 (00000000)"},
    {114, "reserved_114", [](GuiHost& host) {  (void)host.reserved_114(); }, "gui runtime: unhosted reserved host slot 114 (00000000)"},
    {115, "universe_request", [](GuiHost& host) {  (void)host.universe_request(); }, "gui runtime: unhosted the HXIS universe request (00442f40)"},
    {116, "universe_server_connect", [](GuiHost& host) { std::vector<gui::UniverseEntry> a1{}; (void)host.universe_server_connect(2, a1); }, "gui runtime: unhosted the HXIS server connect (00442b50)"},
    {117, "universe_select", [](GuiHost& host) {  (void)host.universe_select(2); }, "gui runtime: unhosted the universe select (00442840)"},
    {118, "default_universe", [](GuiHost& host) {  (void)host.default_universe(); }, "gui runtime: unhosted the default universe (00442970)"},
    {119, "universe_request_end", [](GuiHost& host) {  (void)host.universe_request_end(); }, "gui runtime: unhosted the HXIS request's end (00442e90)"},
    {120, "lobby_setting", [](GuiHost& host) {  if (!(host.lobby_setting(std::string("KEY")).empty())) throw std::logic_error("wrong neutral value"); }, ""},
    {121, "policy_request", [](GuiHost& host) {  (void)host.policy_request(); }, "gui runtime: unhosted the policy / announcement request (00445e80)"},
    {122, "announcement_download", [](GuiHost& host) { std::vector<gui::LobbyAnnouncement> a0{}; (void)host.announcement_download(a0); }, "gui runtime: unhosted the announcement download (00445570)"},
    {123, "policy_download", [](GuiHost& host) { std::vector<std::string> a1{}; (void)host.policy_download(2, a1); }, "gui runtime: unhosted the policy download (004456c0)"},
    {124, "policy_request_end", [](GuiHost& host) {  (void)host.policy_request_end(); }, "gui runtime: unhosted the policy request's end (00445dc0)"},
    {125, "online_leave", [](GuiHost& host) {  (void)host.online_leave(2); }, "gui runtime: unhosted the online leave (00445850, 002c8090, 00453b00, 00429500) (002ca66c)"},
    {126, "lobby_poll", [](GuiHost& host) { std::string a0{}; (void)host.lobby_poll(a0); }, "gui runtime: unhosted the net screen's lobby poll 0033cca0 (0033ccd0)"},
    {127, "lobby_poll_state", [](GuiHost& host) {  (void)host.lobby_poll_state(); }, "gui runtime: unhosted the session's +20 (0033cca0) (0033cd9c)"},
    {128, "lobby_ready", [](GuiHost& host) {  if (!(host.lobby_ready() == true)) throw std::logic_error("wrong neutral value"); }, ""},
    {129, "universe_list_request", [](GuiHost& host) { std::vector<gui::UniverseEntry> a0{}; (void)host.universe_list_request(a0); }, "gui runtime: unhosted the universe list request (00442d80)"},
    {130, "lobby_message_count", [](GuiHost& host) {  (void)host.lobby_message_count(); }, "gui runtime: unhosted the lobby message list's count (session +1c, +4) (00348a3c)"},
    {131, "lobby_message", [](GuiHost& host) {  (void)host.lobby_message(2); }, "gui runtime: unhosted the lobby message (00451010)"},
    {132, "lobby_message_answer", [](GuiHost& host) {  (void)host.lobby_message_answer(2, 2); }, "gui runtime: unhosted the lobby message's answer (00450f30)"},
    {133, "lobby_message_store", [](GuiHost& host) {  (void)host.lobby_message_store(2); }, "gui runtime: unhosted the lobby message's +4 store (002af040) (002af0e0)"},
    {134, "lobby_messages_changed", [](GuiHost& host) {  (void)host.lobby_messages_changed(); }, "gui runtime: unhosted the lobby message list's changed flag (+18) (00348a20)"},
    {135, "set_lobby_messages_changed", [](GuiHost& host) {  (void)host.set_lobby_messages_changed(2); }, "gui runtime: unhosted the lobby message list's changed flag store (0044f280)"},
    {136, "lobby_message_colours", [](GuiHost& host) { std::array<float, 4> a1{}; std::array<float, 4> a2{}; host.lobby_message_colours(2, a1, a2); }, ""},
    {137, "account_login", [](GuiHost& host) {  (void)host.account_login(std::string("KEY"), std::string("KEY")); }, "gui runtime: unhosted the account login (00445a40)"},
    {138, "account_register", [](GuiHost& host) {  (void)host.account_register(std::string("KEY"), std::string("KEY")); }, "gui runtime: unhosted the account registration (00445b90)"},
    {139, "account_check", [](GuiHost& host) {  (void)host.account_check(std::string("KEY"), std::string("KEY")); }, "gui runtime: unhosted the account check (004459d0)"},
    {140, "lobby_channel_join", [](GuiHost& host) {  (void)host.lobby_channel_join(); }, "gui runtime: unhosted the lobby channel join (00442750)"},
    {141, "lobby_state", [](GuiHost& host) {  (void)host.lobby_state(); }, "gui runtime: unhosted the lobby state (session +255c) (00297410)"},
    {142, "lobby_mission_channel", [](GuiHost& host) {  (void)host.lobby_mission_channel(2); }, "gui runtime: unhosted the lobby's mission channel (QKVLobby_Mission) (00442510)"},
    {143, "lobby_records_to_agent", [](GuiHost& host) {  (void)host.lobby_records_to_agent(); }, "gui runtime: unhosted the lobby records to the agent 002c8090 (002c80d8)"},
    {144, "lobby_channel_leave", [](GuiHost& host) {  (void)host.lobby_channel_leave(); }, "gui runtime: unhosted the lobby channel leave (004426b0)"},
    {145, "lobby_game_room", [](GuiHost& host) {  (void)host.lobby_game_room(); }, "gui runtime: unhosted the lobby's game room (004518f0)"},
    {146, "lobby_room_leave", [](GuiHost& host) {  (void)host.lobby_room_leave(); }, "gui runtime: unhosted the lobby's room leave (00451610)"},
    {147, "lobby_room_list_kind", [](GuiHost& host) {  (void)host.lobby_room_list_kind(2); }, "gui runtime: unhosted the lobby's room list kind (004515f0)"},
    {148, "network_modules_start", [](GuiHost& host) {  (void)host.network_modules_start(); }, "gui runtime: unhosted the network modules' start (001698c0 / 00165bc0) (001698c0)"},
    {149, "lobby_game_create", [](GuiHost& host) {  (void)host.lobby_game_create(2, 2, 2); }, "gui runtime: unhosted the Halcot game creation (0044e960)"},
    {150, "lobby_update", [](GuiHost& host) { std::optional<gui::LobbyCallback> a0{}; (void)host.lobby_update(a0); }, "gui runtime: unhosted the lobby update (004536b0)"},
    {151, "lobby_game_cleanup", [](GuiHost& host) {  (void)host.lobby_game_cleanup(); }, "gui runtime: unhosted the HNE game cleanup (0042b1f0)"},
    {152, "lobby_game_info", [](GuiHost& host) {  (void)host.lobby_game_info(2); }, "gui runtime: unhosted the Halcot game info (0044e060)"},
    {153, "lobby_game_entry", [](GuiHost& host) {  if (!(!host.lobby_game_entry(2).has_value())) throw std::logic_error("wrong neutral value"); }, ""},
    {154, "lobby_game_cache", [](GuiHost& host) {  if (!(host.lobby_game_cache().empty())) throw std::logic_error("wrong neutral value"); }, ""},
    {155, "lobby_game_join", [](GuiHost& host) {  (void)host.lobby_game_join(2); }, "gui runtime: unhosted the Halcot game join (0044e430)"},
    {156, "lobby_game_join_end", [](GuiHost& host) {  (void)host.lobby_game_join_end(); }, "gui runtime: unhosted the Halcot join's end (0044e340)"},
    {157, "set_lobby_state", [](GuiHost& host) {  (void)host.set_lobby_state(2); }, "gui runtime: unhosted the lobby state store (session +255c) (0033e9d0)"},
    {158, "lobby_game_data_update", [](GuiHost& host) {  (void)host.lobby_game_data_update(); }, "gui runtime: unhosted the HNE update (00429d30)"},
    {159, "lobby_level_info", [](GuiHost& host) {  if (!(!host.lobby_level_info().has_value())) throw std::logic_error("wrong neutral value"); }, ""},
    {160, "lobby_join_clock", [](GuiHost& host) {  (void)host.lobby_join_clock(); }, "gui runtime: unhosted the lobby join's clock (003698b0)"},
    {161, "session_account_id", [](GuiHost& host) {  (void)host.session_account_id(); }, "gui runtime: unhosted the account id (session +2480) (002abe9c)"},
    {162, "lobby_game_list", [](GuiHost& host) {  (void)host.lobby_game_list(); }, "gui runtime: unhosted the Halcot game list (00447790)"},
    {163, "lobby_chat_send", [](GuiHost& host) {  (void)host.lobby_chat_send(std::string("KEY"), 2); }, "gui runtime: unhosted the lobby chat send (00451050)"},
    {164, "lobby_chat_records", [](GuiHost& host) {  (void)host.lobby_chat_records(); }, "gui runtime: unhosted the room chat's records (00447c70)"},
    {165, "chat_history_lines", [](GuiHost& host) {  if (!(host.chat_history_lines() == 8)) throw std::logic_error("wrong neutral value"); }, ""},
    {166, "lobby_player_list", [](GuiHost& host) {  (void)host.lobby_player_list(); }, "gui runtime: unhosted the Halcot player list (00447a30)"},
    {167, "lobby_contacts", [](GuiHost& host) {  (void)host.lobby_contacts(); }, "gui runtime: unhosted the lobby's contacts (0044df80)"},
    {168, "lobby_contacts_end", [](GuiHost& host) {  (void)host.lobby_contacts_end(); }, "gui runtime: unhosted the lobby's contacts' end (0044dd20)"},
    {169, "buddy_list", [](GuiHost& host) {  (void)host.buddy_list(); }, "gui runtime: unhosted the Halcot buddy list (00446830)"},
    {170, "buddy_remove", [](GuiHost& host) {  (void)host.buddy_remove(2); }, "gui runtime: unhosted the Halcot buddy remove (0044d9c0)"},
    {171, "lobby_account_id", [](GuiHost& host) {  (void)host.lobby_account_id(std::string("KEY")); }, "gui runtime: unhosted the Halcot account id (00451370)"},
    {172, "buddy_add", [](GuiHost& host) {  (void)host.buddy_add(2); }, "gui runtime: unhosted the Halcot buddy add (0044db60)"},
    {173, "account_rank", [](GuiHost& host) {  if (!(!host.account_rank(2).has_value())) throw std::logic_error("wrong neutral value"); }, ""},
    {174, "lobby_agent_updated", [](GuiHost& host) {  host.lobby_agent_updated(); }, ""},
    {175, "account_stats", [](GuiHost& host) { AgentRecordBytes a1{}; (void)host.account_stats(2, a1); }, "gui runtime: unhosted the agent's record (GetAccountStats) (00450c60)"},
    {176, "cell_is_leader", [](GuiHost& host) {  (void)host.cell_is_leader(); }, "gui runtime: unhosted the agency cell's leader test (0044a1d0)"},
    {177, "my_cells", [](GuiHost& host) {  (void)host.my_cells(); }, "gui runtime: unhosted the agency cell (GetMyClans) (0044a230)"},
    {178, "cell_name", [](GuiHost& host) {  (void)host.cell_name(); }, "gui runtime: unhosted the agency cell's name (0044a070)"},
    {179, "cell_by_id", [](GuiHost& host) { std::string a0{}; (void)host.cell_by_id(a0, 2); }, "gui runtime: unhosted GetClanByID (00448ff0)"},
    {180, "cell_is_member", [](GuiHost& host) {  (void)host.cell_is_member(2); }, "gui runtime: unhosted the agency cell's member test (0044a0d0)"},
    {181, "contacts_test", [](GuiHost& host) {  (void)host.contacts_test(2); }, "gui runtime: unhosted the contacts test (0044d670)"},
    {182, "cell_invite", [](GuiHost& host) {  (void)host.cell_invite(2); }, "gui runtime: unhosted the agency cell's invitation (0044ac10)"},
    {183, "cell_create", [](GuiHost& host) {  (void)host.cell_create(std::string("KEY")); }, "gui runtime: unhosted CreateClan (0044af60)"},
    {184, "cell_member_lists", [](GuiHost& host) {  (void)host.cell_member_lists(); }, "gui runtime: unhosted the agency cell's member lists (00448dc0)"},
    {185, "cell_member_lists_release", [](GuiHost& host) {  (void)host.cell_member_lists_release(); }, "gui runtime: unhosted the agency cell's member-list release (00448cc0)"},
    {186, "cell_member_list", [](GuiHost& host) {  (void)host.cell_member_list(); }, "gui runtime: unhosted the agency cell's member list (00449730)"},
    {187, "cell_message", [](GuiHost& host) {  (void)host.cell_message(); }, "gui runtime: unhosted the agency cell's message (00449570)"},
    {188, "cell_message_update", [](GuiHost& host) {  (void)host.cell_message_update(std::string("KEY")); }, "gui runtime: unhosted the agency cell's message update (004491d0)"},
    {189, "cell_resign", [](GuiHost& host) {  (void)host.cell_resign(); }, "gui runtime: unhosted the agency cell's resignation (004490a0)"},
    {190, "cell_member_remove", [](GuiHost& host) {  (void)host.cell_member_remove(2); }, "gui runtime: unhosted the agency cell's member removal (00449420)"},
    {191, "lobby_game_started", [](GuiHost& host) {  if (!(host.lobby_game_started() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {192, "lobby_game_password", [](GuiHost& host) {  (void)host.lobby_game_password(std::string("KEY")); }, "gui runtime: PORT-ONLY game password with no lobby (132on2c)"},
    {193, "profile_string_store", [](GuiHost& host) {  (void)host.profile_string_store(4096, 2, std::string("KEY")); }, "gui runtime: unhosted profile string store (00129360)"},
    {194, "other_players_reset", [](GuiHost& host) {  (void)host.other_players_reset(2); }, "gui runtime: unhosted the other players' profile byte +b70 (0012ee30)"},
    {195, "agent_level_state", [](GuiHost& host) {  (void)host.agent_level_state(4096, 2, 2, 2); }, "gui runtime: unhosted the agent's level-state list (00332a10)"},
    {196, "lan_session_present", [](GuiHost& host) {  if (!(host.lan_session_present() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {197, "lan_session_busy", [](GuiHost& host) {  if (!(host.lan_session_busy() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {198, "lan_host", [](GuiHost& host) { GuiHost::LanHostRequest a0{}; (void)host.lan_host(a0); }, "gui runtime: the PORT-ONLY LAN session (LanSession) is not hosted"},
    {199, "lan_browse", [](GuiHost& host) {  host.lan_browse(2); }, ""},
    {200, "lan_games", [](GuiHost& host) {  if (!(host.lan_games().empty())) throw std::logic_error("wrong neutral value"); }, ""},
    {201, "lan_join", [](GuiHost& host) {  (void)host.lan_join(2); }, "gui runtime: the PORT-ONLY LAN session (LanSession) join is not hosted"},
    {202, "lan_join_state", [](GuiHost& host) {  if (!(host.lan_join_state() == GuiHost::LanJoin::None)) throw std::logic_error("wrong neutral value"); }, ""},
    {203, "lan_join_cancel", [](GuiHost& host) {  host.lan_join_cancel(); }, ""},
    {204, "lan_refusal_text", [](GuiHost& host) {  if (!(!host.lan_refusal_text().has_value())) throw std::logic_error("wrong neutral value"); }, ""},
    {205, "lan_poll", [](GuiHost& host) {  host.lan_poll(); }, ""},
    {206, "lan_clock", [](GuiHost& host) {  if (!(host.lan_clock() == 0)) throw std::logic_error("wrong neutral value"); }, ""},
    {207, "pda_quip_count", [](GuiHost& host) {  (void)host.pda_quip_count(); }, "gui runtime: unhosted the HUD's PDA quip records (*004ffc2c +4) (00454280)"},
    {208, "pda_quip_record", [](GuiHost& host) {  (void)host.pda_quip_record(2); }, "gui runtime: unhosted a HUD PDA quip record (004542f4)"},
    {209, "pda_quip_replayed", [](GuiHost& host) {  (void)host.pda_quip_replayed(2); }, "gui runtime: unhosted the HUD PDA record's replayed byte (00454530)"},
    {210, "radio_log_sound", [](GuiHost& host) {  (void)host.radio_log_sound(2, 2, std::string("KEY"), 2); }, "gui runtime: unhosted radio log sound 'KEY' (0020f2a0)"},
    {211, "subtitle_voice", [](GuiHost& host) {  (void)host.subtitle_voice(std::string("KEY")); }, "gui runtime: unhosted the PlayXA voice of the subtitle KEY (001ca210 / 0020f2a0 / 003c9420 / 003c9d60) (0045ceec)"},
    {212, "ziri_archive_present", [](GuiHost& host) {  (void)host.ziri_archive_present(); }, "gui runtime: unhosted the ZIRI archive (*(*004ffc04 + 25c)) (00326e48)"},
    {213, "ziri_member_lookup", [](GuiHost& host) {  (void)host.ziri_member_lookup(2, std::string("KEY")); }, "gui runtime: unhosted ZIRI archive member lookup 'KEY' (0036d2a0)"},
    {214, "agent_ziri_unlock", [](GuiHost& host) {  (void)host.agent_ziri_unlock(4096, 2, 2, 2); }, "gui runtime: unhosted the agent's ZIRI unlock (003329b0)"},
    {215, "agent_ziri_viewed", [](GuiHost& host) {  (void)host.agent_ziri_viewed(4096, 2, 2, 2); }, "gui runtime: unhosted the agent's ZIRI viewed flag (00332950)"},
    {216, "load_bitmap_texture", [](GuiHost& host) {  (void)host.load_bitmap_texture(2, std::string("KEY")); }, "gui runtime: unhosted bitmap texture load 'KEY' (00380a40)"},
    {217, "release_bitmap_texture", [](GuiHost& host) {  (void)host.release_bitmap_texture(2); }, "gui runtime: unhosted bitmap texture release (003813a0)"},
    {218, "has_equipment_player", [](GuiHost& host) {  (void)host.has_equipment_player(); }, "gui runtime: unhosted the player (*004ffc0c) of the equipment pane (00454fa0)"},
    {219, "held_weapon", [](GuiHost& host) {  (void)host.held_weapon(); }, "gui runtime: unhosted the player's held weapon (00176110)"},
    {220, "inventory_slots", [](GuiHost& host) {  (void)host.inventory_slots(); }, "gui runtime: unhosted the player actor's inventory slots (00454fd0)"},
    {221, "item_list", [](GuiHost& host) {  (void)host.item_list(); }, "gui runtime: unhosted the player actor's item list (+3528) (00470560)"},
    {222, "weapon_slot_class", [](GuiHost& host) {  (void)host.weapon_slot_class(2); }, "gui runtime: unhosted weapon slot class (00143d20)"},
    {223, "is_held_weapon", [](GuiHost& host) {  (void)host.is_held_weapon(2); }, "gui runtime: unhosted the held weapon record (001437e0)"},
    {224, "equip_weapon", [](GuiHost& host) {  (void)host.equip_weapon(2); }, "gui runtime: unhosted equip the player's weapon (00175ff0)"},
    {225, "goggles_active", [](GuiHost& host) {  (void)host.goggles_active(); }, "gui runtime: unhosted the player actor's goggles byte +33e7 (00454c94)"},
    {226, "goggles_toggle", [](GuiHost& host) {  (void)host.goggles_toggle(); }, "gui runtime: unhosted goggles toggle (00199860)"},
    {227, "player_clips", [](GuiHost& host) {  (void)host.player_clips(2); }, "gui runtime: unhosted the player actor's clips (001861f0)"},
    {228, "holster_weapon", [](GuiHost& host) {  (void)host.holster_weapon(); }, "gui runtime: unhosted holster the player's weapon (00143b60)"},
    {229, "spare_rounds", [](GuiHost& host) {  (void)host.spare_rounds(2); }, "gui runtime: unhosted the player's spare rounds (00143870)"},
    {230, "clip_rounds", [](GuiHost& host) {  (void)host.clip_rounds(2); }, "gui runtime: unhosted the player's clip rounds (00143940)"},
    {231, "weapon_clip_test", [](GuiHost& host) {  (void)host.weapon_clip_test(2); }, "gui runtime: unhosted the weapon's clip test (00143710)"},
    {232, "icon_hand_skeleton", [](GuiHost& host) {  if (!(!host.icon_hand_skeleton().has_value())) throw std::logic_error("wrong neutral value"); }, ""},
    {233, "weapon_record", [](GuiHost& host) {  (void)host.weapon_record(2); }, "gui runtime: unhosted weapon record (00147840)"},
    {234, "weapon_model_preload", [](GuiHost& host) {  (void)host.weapon_model_preload(2); }, "gui runtime: unhosted weapon model preload (00145710)"},
    {235, "item_name", [](GuiHost& host) {  (void)host.item_name(2); }, "gui runtime: unhosted item name (00470270)"},
    {236, "item_description", [](GuiHost& host) {  (void)host.item_description(2); }, "gui runtime: unhosted item description (00470240)"},
    {237, "item_resource_model", [](GuiHost& host) {  (void)host.item_resource_model(2); }, "gui runtime: unhosted item resource model (004702a0)"},
    {238, "player_entry", [](GuiHost& host) {  (void)host.player_entry(2); }, "gui runtime: unhosted the game's player list (003fb8d0)"},
    {239, "player_agent_record", [](GuiHost& host) { AgentRecordBytes a1{}; (void)host.player_agent_record(2, a1); }, "gui runtime: unhosted the player's agent record (00185c70)"},
    {240, "agent_name", [](GuiHost& host) {  (void)host.agent_name(2); }, "gui runtime: unhosted the agent name (00336170)"},
    {241, "agent_statistic", [](GuiHost& host) {  (void)host.agent_statistic(2, 2); }, "gui runtime: unhosted the agent statistics (00333ee0)"},
    {242, "player_attach_table", [](GuiHost& host) {  (void)host.player_attach_table(2); }, "gui runtime: unhosted the player's render model attach table (003927a0)"},
    {243, "player_connection_status", [](GuiHost& host) {  (void)host.player_connection_status(2); }, "gui runtime: unhosted the player's measured network connection status (0042b320)"},
    {244, "unlocked_weapons", [](GuiHost& host) { std::vector<std::int32_t> a0{}; (void)host.unlocked_weapons(a0); }, "gui runtime: unhosted the agent's unlocked weapons (00332ac0)"},
    {245, "loadout_unrestricted", [](GuiHost& host) {  if (!(host.loadout_unrestricted() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {246, "weapon_count", [](GuiHost& host) {  (void)host.weapon_count(); }, "gui runtime: unhosted the weapon database's record count (002bf234)"},
    {247, "loadout_list", [](GuiHost& host) { std::vector<std::int32_t> a0{}; host.loadout_list(a0); }, ""},
    {248, "dual_wield_perk", [](GuiHost& host) {  (void)host.dual_wield_perk(); }, "gui runtime: unhosted the agent's dual wield perk (00332f90)"},
    {249, "agent_rank", [](GuiHost& host) {  (void)host.agent_rank(); }, "gui runtime: unhosted the agent rank (00336110)"},
    {250, "string_from_pool", [](GuiHost& host) {  (void)host.string_from_pool(std::string("KEY"), 2); }, "gui runtime: unhosted the string table by id (003fdb80)"},
    {251, "weapon_model_unload", [](GuiHost& host) {  (void)host.weapon_model_unload(2); }, "gui runtime: unhosted weapon model unload (00145630)"},
    {252, "inventory_from_loadout", [](GuiHost& host) { std::array<std::int32_t, 10> a0{}; (void)host.inventory_from_loadout(a0, 2); }, "gui runtime: unhosted the player's inventory from the loadout (00143b60)"},
    {253, "level_start_after_loadout", [](GuiHost& host) {  (void)host.level_start_after_loadout(); }, "gui runtime: unhosted the level start after the loadout screen (0036a0f0)"},
    {254, "game_resume_after_loadout", [](GuiHost& host) {  (void)host.game_resume_after_loadout(); }, "gui runtime: unhosted the game resume after the loadout screen (0012eee0)"},
    {255, "network_player_map", [](GuiHost& host) {  (void)host.network_player_map(2); }, "gui runtime: unhosted the network game's player map (003fb8d0)"},
    {256, "player_has_controller", [](GuiHost& host) {  (void)host.player_has_controller(2); }, "gui runtime: unhosted the player's controller virtual +54 (0029ae60)"},
    {257, "player_callout_name", [](GuiHost& host) {  (void)host.player_callout_name(2); }, "gui runtime: unhosted the player callout name (002c9270)"},
    {258, "kick_player", [](GuiHost& host) {  (void)host.kick_player(2); }, "gui runtime: unhosted the local human's kick sender (0029a698)"},
    {259, "set_network_player_status", [](GuiHost& host) {  (void)host.set_network_player_status(2, 2); }, "gui runtime: unhosted a network player's status (00184c60)"},
    {260, "local_player_status", [](GuiHost& host) {  (void)host.local_player_status(); }, "gui runtime: unhosted the local player's status (00184c80)"},
    {261, "set_local_player_status", [](GuiHost& host) {  (void)host.set_local_player_status(2); }, "gui runtime: unhosted the local player's status (00184c60)"},
    {262, "headset_update", [](GuiHost& host) {  (void)host.headset_update(2); }, "gui runtime: unhosted the network block's headset byte +33 (002a3314)"},
    {263, "headset_owner", [](GuiHost& host) {  (void)host.headset_owner(); }, "gui runtime: unhosted the headset semaphore's owner (00437600)"},
    {264, "valid_client_count", [](GuiHost& host) {  (void)host.valid_client_count(); }, "gui runtime: unhosted the session's valid client count (002ebec8)"},
    {265, "client_count", [](GuiHost& host) {  (void)host.client_count(); }, "gui runtime: unhosted the client map 0055c770's size (002a3ba0)"},
    {266, "pending_world_sends", [](GuiHost& host) {  (void)host.pending_world_sends(); }, "gui runtime: unhosted the pending client world sends (0042b4e0)"},
    {267, "network_game_playing", [](GuiHost& host) {  (void)host.network_game_playing(); }, "gui runtime: unhosted the network game's play flag 00572400 (00572400)"},
    {268, "send_play_game", [](GuiHost& host) {  (void)host.send_play_game(); }, "gui runtime: unhosted cHNE_SendPlayGame (00429b30)"},
    {269, "network_ready_byte", [](GuiHost& host) {  (void)host.network_ready_byte(); }, "gui runtime: unhosted the byte 005723f8 (005723f8)"},
    {270, "set_network_ready_byte", [](GuiHost& host) {  (void)host.set_network_ready_byte(1); }, "gui runtime: unhosted the byte 005723f8 (005723f8)"},
    {271, "mark_game_started", [](GuiHost& host) {  (void)host.mark_game_started(); }, "gui runtime: unhosted the lobby's game-started mark +26a0 (004294c0)"},
    {272, "disguise_skeleton_count", [](GuiHost& host) {  (void)host.disguise_skeleton_count(); }, "gui runtime: unhosted the level's DISGUISE_ skeleton count 0055de94 (0055de94)"},
    {273, "add_disguise", [](GuiHost& host) {  (void)host.add_disguise(2, 2, 2); }, "gui runtime: unhosted cMan_AddDisguise 00391020 on player 2's model (no character host) (00000002)"},
    {274, "send_agent_data", [](GuiHost& host) {  (void)host.send_agent_data(); }, "gui runtime: unhosted cGameSystem_SendAgentData (0012eee0)"},
    {275, "roster_player_sound", [](GuiHost& host) {  (void)host.roster_player_sound(std::string("KEY"), 2); }, "gui runtime: unhosted the roster's player sound (001ca210)"},
    {276, "network_rank_text", [](GuiHost& host) {  (void)host.network_rank_text(2); }, "gui runtime: unhosted a network player's rank text (00336110)"},
    {277, "network_agent_name", [](GuiHost& host) {  if (!(!host.network_agent_name(2).has_value())) throw std::logic_error("wrong neutral value"); }, ""},
    {278, "loadout_pending_clear", [](GuiHost& host) {  (void)host.loadout_pending_clear(); }, "gui runtime: unhosted the loadout pending byte 004ffc29 (00168844)"},
    {279, "port_cheats_available", [](GuiHost& host) {  if (!(host.port_cheats_available() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {280, "port_cheat_row_count", [](GuiHost& host) {  if (!(host.port_cheat_row_count() == 0)) throw std::logic_error("wrong neutral value"); }, ""},
    {281, "port_cheat_row_is_action", [](GuiHost& host) {  if (!(host.port_cheat_row_is_action(2) == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {282, "port_cheat_row_state", [](GuiHost& host) {  if (!(host.port_cheat_row_state(2) == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {283, "port_cheat_select", [](GuiHost& host) {  (void)host.port_cheat_select(2); }, "port cheats: no cheat host"},
    {284, "port_settings_page", [](GuiHost& host) {  if (!(host.port_settings_page() == nullptr)) throw std::logic_error("wrong neutral value"); }, ""},
    {285, "port_menu_available", [](GuiHost& host) {  if (!(host.port_menu_available() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {286, "part_cache", [](GuiHost& host) {  (void)host.part_cache(); }, "gui runtime: unhosted the front end's character part cache (0055dda0) (0022a220)"},
    {287, "locked_parts", [](GuiHost& host) {  (void)host.locked_parts(4096); }, "gui runtime: unhosted the agent's locked parts (00332500)"},
    {288, "store_appearance", [](GuiHost& host) { AppearanceBlock a1{}; AgentRecordBytes a2{}; (void)host.store_appearance(4096, a1, a2); }, "gui runtime: unhosted the agent's appearance store (00334000)"},
    {289, "profile_byte_store", [](GuiHost& host) {  (void)host.profile_byte_store(4096, 2, 2); }, "gui runtime: unhosted profile byte store (001314f0)"},
    {290, "Loc_FindKey", [](GuiHost& host) {  (void)host.Loc_FindKey(std::string("KEY")); }, "gui runtime: unhosted Loc_FindKey 'KEY' (003fe650)"},
    {291, "Loc_GetTextById", [](GuiHost& host) {  (void)host.Loc_GetTextById(2); }, "gui runtime: unhosted Loc_GetTextById (003fdb80)"},
    {292, "world_pending_clear", [](GuiHost& host) {  (void)host.world_pending_clear(); }, "gui runtime: unhosted the world's pending clear (0040f540)"},
    {293, "Skl_Load", [](GuiHost& host) {  (void)host.Skl_Load(std::string("KEY")); }, "gui runtime: unhosted Skl_Load's KEY (00402840)"},
    {294, "profile_word_store", [](GuiHost& host) {  (void)host.profile_word_store(4096, 2, 2); }, "gui runtime: unhosted profile word store (001314f0)"},
    {295, "is_quip_playing", [](GuiHost& host) {  (void)host.is_quip_playing(std::string("KEY")); }, "gui runtime: unhosted the quip-playing test 'KEY' (001c95d0)"},
    {296, "agent_rating_rows", [](GuiHost& host) {  (void)host.agent_rating_rows(4096); }, "gui runtime: unhosted the agent's rating rows (00333600)"},
    {297, "agent_rank_row", [](GuiHost& host) {  (void)host.agent_rank_row(4096); }, "gui runtime: unhosted the agent's rank row (*(agent + b50)) (0045fb40)"},
    {298, "agent_statistic_word", [](GuiHost& host) {  (void)host.agent_statistic_word(4096, 2); }, "gui runtime: unhosted the agent's statistic word (00333ee0)"},
    {299, "agent_appearance", [](GuiHost& host) {  (void)host.agent_appearance(4096); }, "gui runtime: unhosted the agent's appearance (*(agent + 9a4)) (003609f0)"},
    {300, "award_list", [](GuiHost& host) {  (void)host.award_list(4096, 2); }, "gui runtime: unhosted the agent's award list 2 (003403d0)"},
    {301, "bitmap_set", [](GuiHost& host) {  (void)host.bitmap_set(); }, "gui runtime: unhosted the screen bitmaps' set (ZIRI.HOG or the front end's files) (003403d0)"},
    {302, "read_disc_file", [](GuiHost& host) {  (void)host.read_disc_file(std::string("KEY")); }, "gui runtime: unhosted the disc file KEY (0028f760)"},
    {303, "agent_rank_number", [](GuiHost& host) {  (void)host.agent_rank_number(4096); }, "gui runtime: unhosted the agent's rank number (0034e6f0)"},
    {304, "rank_list", [](GuiHost& host) {  (void)host.rank_list(); }, "gui runtime: unhosted the rank list 00532b50 (0034e7c4)"},
    {305, "dossier_list", [](GuiHost& host) {  (void)host.dossier_list(); }, "gui runtime: unhosted the dossier list (0034e6f0)"},
    {306, "requirement_list", [](GuiHost& host) {  (void)host.requirement_list(4096, 4, 0); }, "gui runtime: unhosted the requirement list 4/0 (0034f010)"},
    {307, "award_requirements", [](GuiHost& host) {  (void)host.award_requirements(4096, std::string("KEY")); }, "gui runtime: unhosted the requirements of the award KEY (00354ec0)"},
    {308, "level_award_key", [](GuiHost& host) {  (void)host.level_award_key(4096, std::string("KEY")); }, "gui runtime: unhosted the award key of the level KEY (00354ec0)"},
    {309, "quip_heap_open", [](GuiHost& host) {  host.quip_heap_open(); }, ""},
    {310, "quip_heap_close", [](GuiHost& host) {  host.quip_heap_close(); }, ""},
    {311, "level_results", [](GuiHost& host) {  (void)host.level_results(4096); }, "gui runtime: unhosted the agent's level results (003500c4)"},
    {312, "level_played", [](GuiHost& host) {  (void)host.level_played(4096, std::string("KEY")); }, "gui runtime: unhosted whether the level KEY was played (003500c4)"},
    {313, "award_name_key", [](GuiHost& host) {  (void)host.award_name_key(2); }, "gui runtime: unhosted the name key of the award 2 (00361248)"},
    {314, "online_active", [](GuiHost& host) {  if (!(host.online_active() == false)) throw std::logic_error("wrong neutral value"); }, ""},
    {315, "lobby_joined_level", [](GuiHost& host) {  (void)host.lobby_joined_level(); }, "gui runtime: the lobby's joined level is not hosted"},
    {316, "lobby_join_needs_password", [](GuiHost& host) {  (void)host.lobby_join_needs_password(); }, "gui runtime: the lobby join's password question is not hosted"},
    {317, "lobby_game_status_list", [](GuiHost& host) {  if (!host.lobby_game_status_list().empty()) throw std::logic_error("wrong neutral value"); }, ""},
    {318, "lobby_game_status", [](GuiHost& host) {  if (host.lobby_game_status(7).has_value()) throw std::logic_error("wrong neutral value"); }, ""},
};

// Makes two separate checks for each row, its place in the order and its outcome. Both use
// EXPECT_, which reports a failure and carries on, so one run shows all the rows that differ and
// not just the first. When the default of an operation changes from an error to a neutral value,
// its row needs both a new lambda that checks the value and an empty error text.
TEST(GuiHostDefaults, EverySlotGivesItsNeutralValueOrItsError) {
    // The base class itself is built, so the calls reach the default bodies and nothing else. One
    // object serves all the rows in turn, which means that a default which kept state could
    // influence the rows after it; the rows are written as if each had a fresh host.
    GuiHost host;
    // The number the next row must carry. It starts at 1 to match the first row, and after the
    // loop it holds one more than the last row's number, which the final check relies on.
    int expected_slot = 1;
    for (const HostSlotCase& c : kHostSlotCases) {
        // Catches a row that was left out, repeated or put in the wrong place. If slot 42 had no
        // row, the row for 43 would meet an expected value of 42 and fail here. If 42 were there
        // twice, the second one would meet 43 and fail too. The name in the message helps to find
        // the place in a table this long.
        EXPECT_EQ(c.slot, expected_slot) << c.name;
        // Counts on from the row's own number instead of adding one to the expected value. After a
        // gap the count is in step again: with 42 left out, row 43 fails, the expected value
        // becomes 44 and row 44 passes. Simply adding one would make all the rows after the gap
        // fail and hide where it is.
        expected_slot = c.slot + 1;
        // error_of() runs the call and gives the text of the error, or an empty text when nothing
        // is thrown, so the rows with "" pass only if the call returns normally. A wrong neutral
        // value makes the lambda throw, and that text differs from "" as well. The other direction
        // is covered too: a slot that should throw but returns gives an empty text, which does not
        // match the expected message. The slot number and name are added because the texts alone
        // do not always tell which row failed.
        EXPECT_EQ(error_of([&] { c.call(host); }), c.error) << "slot " << c.slot << " " << c.name;
    }
    // Makes sure that the table reaches the end of the interface. The loop cannot see rows that
    // were cut off at the end: with a last row of 317 each row would pass, but the value here
    // would be 318 and not 319. It works the other way as well, since a slot added to the
    // interface raises the count and fails here until its row is added. The cast avoids comparing
    // a signed with an unsigned number.
    EXPECT_EQ(expected_slot, static_cast<int>(GuiHost::kSlotCount));
}

// Pins the common form of the message: a fixed opening, the description as given, and the address
// in brackets. Many rows of the slot table depend on this form, so a change to the helper that
// throws it would fail there in large numbers; this test shows the reason on its own, with a
// description of one letter that leaves only the address to look at.
TEST(GuiHostDefaults, UnhostedErrorWritesEightLowercaseHexDigits) {
    // The address is filled up with zeros on the left and not cut: 0x413370 has six digits and
    // becomes 00413370, 0 becomes eight zeros, and the largest 32-bit value uses all eight places.
    // The letters in 0x45ceec and in the largest value show that the digits above 9 are written in
    // lowercase. No "0x" is put in front, unlike the other message form, where GetString's error
    // begins with "unhosted(0x3fdb50)".
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x413370, "gui runtime: unhosted x (00413370)"},
        {0x572400, "gui runtime: unhosted x (00572400)"},
        {0x45ceec, "gui runtime: unhosted x (0045ceec)"},
        {0x1314f0, "gui runtime: unhosted x (001314f0)"},
        {0, "gui runtime: unhosted x (00000000)"},
        {0xFFFFFFFFu, "gui runtime: unhosted x (ffffffff)"},
    };
    // The lambda captures address by reference although it is a structured binding, which the
    // language allows from C++20 on. It runs inside the same pass of the loop, so the reference is
    // still good when it is used.
    for (const auto& [address, text] : cases)
        EXPECT_EQ(error_of([&] { throw_gui_runtime_unhosted(address, "x"); }), text);
    // The same call with a description of more than one word, which has to come through unchanged.
    // The result is the text that the profile_byte row of the slot table expects, so the helper
    // and that row are seen to agree.
    EXPECT_EQ(error_of([] { throw_gui_runtime_unhosted(0x1314f0, "profile byte"); }),
              "gui runtime: unhosted profile byte (001314f0)");
}

// Some operations put a different address in their error depending on an argument. The slot table
// calls each operation with one set of arguments and so sees one branch; here the same operations
// are called with the values that choose between branches, including numbers outside the usual
// range, which must still give a defined text.
TEST(GuiHostDefaults, AddressesChosenByArguments) {
    GuiHost host;
    // Kinds 0 to 3 have an address of their own, each 0x20 below the one before: 00227100,
    // 002270e0, 002270c0, 002270a0. The values 7 and -1 share 00227170, so a kind past the end and
    // a negative one take the same fallback. The table row for this slot uses kind 2 and expects
    // the 002270c0 listed here; if that address changes, both places have to change.
    const std::pair<int, const char*> objective_kinds[] = {{0, "00227100"}, {1, "002270e0"},
                                                           {2, "002270c0"}, {3, "002270a0"},
                                                           {7, "00227170"}, {-1, "00227170"}};
    // The expected text is put together from a fixed part and the address of the case. It starts
    // as a std::string because + cannot join a string literal and a character pointer. The other
    // two arguments are the same for all the kinds, so a difference in the text can only come from
    // the kind.
    for (const auto& [kind, address] : objective_kinds)
        EXPECT_EQ(error_of([&] { host.objective_records(kind, 20, 1); }),
                  std::string("gui runtime: unhosted objective records (") + address + ")");
    // Kinds 0, 1 and 2 each have their own address. Kind 3 and kind -5 both give 003c9420, so here
    // the fallback is also what the first number after the listed ones gets, whereas objective
    // kind 3 still has an address of its own. The negative case makes sure that the kind is not
    // used as an index without a check.
    const std::pair<int, const char*> sound_kinds[] = {
        {0, "0020ecb0"}, {1, "0020faa0"}, {2, "0020f2a0"}, {3, "003c9420"}, {-5, "003c9420"}};
    // The sound's name stands in quotes inside the message, between the description and the
    // address, so this also pins that the name is passed through. The second argument stays 0 and
    // does not appear in the text.
    for (const auto& [kind, address] : sound_kinds)
        EXPECT_EQ(
            error_of([&] { host.play_options_sound(kind, 0, "SND_A"); }),
            std::string("gui runtime: unhosted options screen sound 'SND_A' (") + address + ")");
    // Index 0 gives the address ending in d0, while index 1 just below gives the one ending in c0.
    // The slot table calls the same operation with 2 and also expects c0, so of the three values
    // tried only 0 is treated apart. The description is the same in both cases, and the address
    // alone tells them apart.
    EXPECT_EQ(error_of([&] {
                  // The operation takes the text by reference and would fill it, so a real
                  // variable is needed for the call. Its content is not looked at, because the
                  // default raises an error. The table row for this slot does the same with a
                  // vector of its own.
                  std::vector<std::string> text;
                  host.policy_download(0, text);
              }),
              "gui runtime: unhosted the policy download (004456d0)");
    // This case keeps the test from passing when the address does not depend on the index at all:
    // with index 0 alone, a default that gave d0 for each index would look right here.
    EXPECT_EQ(error_of([&] {
                  std::vector<std::string> text;
                  host.policy_download(1, text);
              }),
              "gui runtime: unhosted the policy download (004456c0)");
    // Kind 0 gives the same address as kind 0 of the options screen sound above, and the table row
    // with kind 2 gives the same as kind 2 there. For these two kinds both operations therefore
    // agree on the address, and they differ in the description, which says "radio log sound" here.
    // The name is quoted in the same way.
    EXPECT_EQ(error_of([&] { host.radio_log_sound(0, 4, "Q01", 0); }),
              "gui runtime: unhosted radio log sound 'Q01' (0020ecb0)");
    // Two of the three arguments end up in the message: the first as the player's number and the
    // third as the address in the last brackets. The table row passes 2 for all three, which gives
    // "player 2" and (00000002) and cannot show which argument went where. With 3, 0 and 0x36a1c4
    // the places can be told apart. The 00391020 in the middle belongs to the fixed description
    // and stays the same.
    EXPECT_EQ(error_of([&] { host.add_disguise(3, 0, 0x36a1c4); }),
              "gui runtime: unhosted cMan_AddDisguise 00391020 on player 3's model (no character "
              "host) (0036a1c4)");
    // The subtitle's name goes into the text without quotes, unlike the sound names above. The
    // list of four addresses in the first brackets is part of the description and the address of
    // the error itself follows in the second, so neither changes with the name: the table row has
    // KEY in place of SUB_7 and is otherwise the same.
    EXPECT_EQ(error_of([&] { host.subtitle_voice("SUB_7"); }),
              "gui runtime: unhosted the PlayXA voice of the subtitle SUB_7 (001ca210 / 0020f2a0 / "
              "003c9420 / 003c9d60) (0045ceec)");
    // The two slots of the one byte raise the same error.
    EXPECT_EQ(error_of([&] { host.network_ready_byte(); }),
              error_of([&] { host.set_network_ready_byte(0); }));
}

// Two font names have handles of their own, callout with 13 and largefnt with 14, and the other
// names tried give 12. That is also what default_font() returns in the slot table, so an unknown
// name leads to the default font and not to an error. The table checks a single unknown name; the
// spellings and near misses are left to this test.
TEST(GuiHostDefaults, FontHandlesByNameWithoutRegardToCase) {
    GuiHost host;
    // Three spellings of each known name, in lower, upper and mixed case, must give the same
    // handle. The last two entries make sure that the whole name is compared: "callouts" is one
    // letter longer than a known name and "largefn" one letter shorter, and both must give 12,
    // which a comparison of the beginnings alone would get wrong. The empty name gives 12 like
    // other unknown names.
    const std::pair<const char*, std::int32_t> cases[] = {
        {"callout", 13},  {"CALLOUT", 13}, {"CallOut", 13}, {"largefnt", 14}, {"LargeFnt", 14},
        {"LARGEFNT", 14}, {"", 12},        {"default", 12}, {"callouts", 12}, {"largefn", 12}};
    // The name is added to the failure message because several cases expect the same handle, so
    // the two numbers would not show which spelling failed.
    for (const auto& [name, handle] : cases) EXPECT_EQ(host.font_handle(name), handle) << name;
}

}  // namespace
}  // namespace tovik::gui

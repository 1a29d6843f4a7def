#include "gui_host.h"

#include <cstdio>
#include <stdexcept>

#include "gui_font.h"

namespace tovik {

void throw_gui_runtime_unhosted(std::uint32_t address, const std::string& what) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(address));
    throw std::runtime_error("gui runtime: unhosted " + what + " (" + digits + ")");
}

}  // namespace tovik

namespace tovik::gui {

GuiHost::~GuiHost() = default;

std::optional<std::string> GuiHost::GetString(const std::string& key) {
    throw std::runtime_error("unhosted(0x3fdb50): GetString " + key);
}

std::int32_t GuiHost::font_handle(const std::string& font_name) {
    return static_cast<std::int32_t>(font_handle_for_name(font_name));
}

std::int32_t GuiHost::interface_element(GuiInterfaceDecorator&) {
    return -1;
}

std::int32_t GuiHost::demo_count_1302f0() {
    return 0;
}

std::uint32_t GuiHost::clock_ms() {
    return 0;
}

bool GuiHost::card_has_agents() {
    return false;
}

void GuiHost::refresh_card_status() {}

std::int32_t GuiHost::card_state(std::int32_t) {
    return 0;
}

std::int32_t GuiHost::agent_save_size(std::uint32_t) {
    return 0;
}

std::uint32_t GuiHost::current_agent() {
    return 0;
}

std::uint32_t GuiHost::network_debrief_agent(std::int32_t) {
    throw_gui_runtime_unhosted(0x001314f0, "the network debrief's agent slot");
}

std::int32_t GuiHost::network_debrief_local_index() {
    throw_gui_runtime_unhosted(0x004ffd28, "the network debrief's local player index");
}

std::int32_t GuiHost::network_debrief_statistic(std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x00333ee0, "the network debrief's agent statistic");
}

void GuiHost::profile_select(std::uint32_t) {
    throw_gui_runtime_unhosted(0x003361b0, "profile select");
}

void GuiHost::play_music(std::int32_t) {
    throw_gui_runtime_unhosted(0x002c9af0, "music track");
}

void GuiHost::world_fader(std::int32_t, std::int32_t) {
    throw std::runtime_error("unhosted(0x131470)");
}

void GuiHost::wait_begin() {
    throw std::runtime_error("unhosted(0x2c82f0)");
}

void GuiHost::wait_end() {
    throw std::runtime_error("unhosted(0x2c81d0)");
}

std::int32_t GuiHost::host_popup_open(std::int32_t, const std::optional<std::string>&,
                                      const std::optional<std::string>&, Widget*, std::int32_t) {
    throw std::runtime_error("unhosted(0x2cae30)");
}

void GuiHost::host_popup_close(std::int32_t) {
    throw std::runtime_error("unhosted(0x2cac80)");
}

bool GuiHost::host_popup_open_query(std::int32_t) {
    throw std::runtime_error("unhosted(0x2caba0)");
}

bool GuiHost::play_widget_sound(std::int32_t, Widget*, bool) {
    return true;
}

void GuiHost::pad_reset() {}

void GuiHost::adjust_layout(GuiTextLayout&) {}

void GuiHost::filter_text(std::string&) {}

Widget* GuiHost::host_screen_create(const std::string& screen, const std::optional<std::string>&) {
    throw std::runtime_error("unhosted(0x418a80): screen " + screen);
}

bool GuiHost::host_screen_release(Widget*) {
    return false;
}

std::optional<std::vector<std::uint8_t>> GuiHost::resource_lookup(const std::string& name) {
    throw_gui_runtime_unhosted(0x004133b0, "resource lookup '" + name + "'");
}

std::vector<std::uint8_t> GuiHost::stream_open(const std::string& name, std::int32_t) {
    throw_gui_runtime_unhosted(0x0036e1b0, "stream open '" + name + "'");
}

GuiKeyEvent GuiHost::keyboard_poll() {
    throw_gui_runtime_unhosted(0x003d1660, "USB keyboard poll");
}

std::int32_t GuiHost::default_font() {
    return 12;
}

std::uint8_t GuiHost::font_line_height(std::int32_t font) {
    throw std::runtime_error("unhosted(0x36a2f0): font handle " + std::to_string(font));
}

std::int32_t GuiHost::text_width(std::int32_t font, const std::string&, std::int32_t) {
    throw std::runtime_error("unhosted(0x36aa50): font handle " + std::to_string(font));
}

std::int32_t GuiHost::agent_load(std::uint32_t, const std::string&, std::int32_t) {
    throw_gui_runtime_unhosted(0x00334790, "agent load from the card");
}

void GuiHost::agent_loaded(std::uint32_t) {
    throw_gui_runtime_unhosted(0x00292c54, "loaded agent copy to 0055d510");
}

bool GuiHost::suppress_widget_class(const std::string&) {
    return false;
}

std::optional<std::string> GuiHost::profile_agent_name(std::uint32_t) {
    throw_gui_runtime_unhosted(0x00336170, "profile agent name");
}

std::optional<std::string> GuiHost::profile_rank_string(std::uint32_t) {
    throw_gui_runtime_unhosted(0x00336110, "profile rank string");
}

std::int32_t GuiHost::profile_clp(std::uint32_t) {
    throw_gui_runtime_unhosted(0x003305d0, "profile CLP");
}

std::int32_t GuiHost::profile_level_completed(std::uint32_t, const std::string& level) {
    throw_gui_runtime_unhosted(0x00332fe0, "profile level completed '" + level + "'");
}

std::int32_t GuiHost::profile_level_bonus(std::uint32_t, std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x00332860, "profile level bonus / ZIRI flag");
}

std::vector<LevelRecord> GuiHost::agent_level_records(std::uint32_t) {
    throw_gui_runtime_unhosted(0x0034f3b0, "the agent's level records (agent + c4)");
}

std::string GuiHost::profile_lookup(std::uint32_t, const std::string& key) {
    throw_gui_runtime_unhosted(0x00336060, "profile lookup '" + key + "'");
}

bool GuiHost::profile_flag(std::uint32_t, const std::string& name) {
    throw_gui_runtime_unhosted(0x00333b10, "profile flag '" + name + "'");
}

std::vector<std::int32_t> GuiHost::profile_bonus_vector(std::uint32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x003334c0, "profile bonus vector");
}

std::vector<BonusItem> GuiHost::profile_bonus_items(std::uint32_t, std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x00333260, "profile bonus items");
}

std::vector<ObjectiveRow> GuiHost::level_objective_rows(std::uint32_t, const std::string& level) {
    throw_gui_runtime_unhosted(0x003353f0, "the level's objective rows '" + level + "'");
}

std::vector<RankRow> GuiHost::rank_registry() {
    throw_gui_runtime_unhosted(0x00532b50, "the rank registry");
}

std::vector<DossierRow> GuiHost::dossier_registry() {
    throw_gui_runtime_unhosted(0x00532b70, "the dossier registry");
}

std::string GuiHost::string_table_key(std::int32_t) {
    throw_gui_runtime_unhosted(0x003fdae0, "string table key");
}

std::int32_t GuiHost::mission_start(std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::uint8_t) {
    throw_gui_runtime_unhosted(0x003328d0, "mission start");
}

std::uint8_t GuiHost::profile_byte(std::uint32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x001314f0, "profile byte");
}

std::int32_t GuiHost::profile_word(std::uint32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x001314f0, "profile word");
}

std::string GuiHost::profile_string(std::uint32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x001314f0, "profile string");
}

std::int32_t GuiHost::card_create_directory() {
    throw_gui_runtime_unhosted(0x0040d740, "card save directory create");
}

std::int32_t GuiHost::card_format() {
    throw_gui_runtime_unhosted(0x0040db10, "card format");
}

void GuiHost::card_remove_entry(const std::string&) {
    throw_gui_runtime_unhosted(0x0040dc80, "card entry remove");
}

void GuiHost::card_rename_entry(const std::string&, const std::string&) {
    throw_gui_runtime_unhosted(0x0040ddc0, "card entry rename (agent file format update)");
}

bool GuiHost::card_find_entry(const std::string&) {
    throw_gui_runtime_unhosted(0x0040d690, "card entry lookup");
}

std::int32_t GuiHost::save_agent_profile(std::uint32_t) {
    throw_gui_runtime_unhosted(0x00334110, "agent profile save");
}

std::uint32_t GuiHost::agent_create(std::int32_t, std::int32_t, std::uint32_t) {
    throw_gui_runtime_unhosted(0x00333f60, "the agent create");
}

void GuiHost::rename_agent(std::uint32_t, const std::string&) {
    throw_gui_runtime_unhosted(0x003340b0, "the agent rename");
}

std::int32_t GuiHost::options_file(OptionsRecord&) {
    throw_gui_runtime_unhosted(0x0045a2a0, "the options file QKV.CFG");
}

void GuiHost::card_wait_poll() {
    throw_gui_runtime_unhosted(0x00441c10, "the card wait's GUI poll 002cc260(0, 0)");
}

float GuiHost::mission_clock() {
    throw_gui_runtime_unhosted(0x00245890, "mission clock");
}

std::int32_t GuiHost::mission_par_time() {
    throw_gui_runtime_unhosted(0x00330c30, "mission par time");
}

bool GuiHost::has_objective_manager() {
    throw_gui_runtime_unhosted(0x00225cd0, "ObjectiveManager lookup");
}

std::vector<ObjectiveRecord> GuiHost::objective_records(std::int32_t kind, std::int32_t,
                                                        std::uint8_t) {
    static constexpr std::uint32_t kByKind[] = {0x227100, 0x2270e0, 0x2270c0, 0x2270a0};
    throw_gui_runtime_unhosted(kind >= 0 && kind <= 3 ? kByKind[kind] : 0x227170,
                               "objective records");
}

std::int32_t GuiHost::objective_total() {
    throw_gui_runtime_unhosted(0x00227120, "objective total");
}

void GuiHost::objective_select(std::int32_t) {
    throw_gui_runtime_unhosted(
        0x00368150, "objective selection (00225cd0 / 002275a0 and the HUD map marker records)");
}

void GuiHost::hud_map_open() {
    throw_gui_runtime_unhosted(0x0026dbc0, "the HUD map open (hud + 6a0)");
}

void GuiHost::hud_map_close() {
    throw_gui_runtime_unhosted(0x0026d720, "the HUD map close (hud + 6a0)");
}

void GuiHost::hud_map_reset() {
    throw_gui_runtime_unhosted(0x0026c130, "the HUD map reset (hud + 6a0)");
}

void GuiHost::hud_map_hold() {
    throw_gui_runtime_unhosted(0x0026d710, "the HUD map hold (hud + 6a0)");
}

bool GuiHost::hud_map_previous_waypoint() {
    throw_gui_runtime_unhosted(0x0026c180, "the HUD map previous waypoint (hud + 6a0)");
}

bool GuiHost::hud_map_next_waypoint() {
    throw_gui_runtime_unhosted(0x0026c3b0, "the HUD map next waypoint (hud + 6a0)");
}

void GuiHost::hud_map_release() {
    throw_gui_runtime_unhosted(0x0026d6d0, "the HUD map release (hud + 6a0)");
}

void GuiHost::pad_reset_mask(std::int32_t) {
    throw_gui_runtime_unhosted(0x002427b0, "the pad driver's reset mask *0055a6c0");
}

void GuiHost::game_sound_pause(std::int32_t) {
    throw_gui_runtime_unhosted(0x001c96d0, "gameSound pause");
}

void GuiHost::hud_ticker_visible(std::int32_t) {
    throw_gui_runtime_unhosted(0x003f9e30, "HUD ticker visibility");
}

void GuiHost::mission_end_request(std::int32_t) {
    throw_gui_runtime_unhosted(0x0012fa60, "mission end request");
}

bool GuiHost::network_quit_answer(Widget*, std::int32_t, const GuiInputEvent*) {
    throw_gui_runtime_unhosted(0x004653e4, "00572400 for the network quit popup answer");
}

void GuiHost::pad_vibration_stop() {
    throw_gui_runtime_unhosted(0x0026bd60, "pad vibration stop");
}

void GuiHost::pad_vibration_start(std::int32_t, std::int32_t, std::int32_t, std::int32_t, float) {
    throw_gui_runtime_unhosted(0x0026bde0, "pad vibration start");
}

void GuiHost::pad_vibration_update(float) {
    throw_gui_runtime_unhosted(0x0026bc20, "pad vibration update");
}

void GuiHost::pad_vibration_enable(std::int32_t) {
    throw_gui_runtime_unhosted(0x0026be70, "pad vibration enable");
}

bool GuiHost::has_options_player() {
    throw_gui_runtime_unhosted(0x0045a3c0, "the player (*004ffc0c) of the options");
}

void GuiHost::set_player_option(std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x0045a3d4, "the player's option bytes");
}

bool GuiHost::has_sound() {
    throw_gui_runtime_unhosted(0x003caa50, "GameSoundManager lookup");
}

void GuiHost::set_channel_volume(std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x001c9540, "gameSound channel volume");
}

void GuiHost::set_output_mode(std::int32_t) {
    throw_gui_runtime_unhosted(0x001c9670, "gameSound output mode");
}

void GuiHost::play_options_sound(std::int32_t kind, std::int32_t, const std::string& sound) {
    static constexpr std::uint32_t kByKind[] = {0x20ecb0, 0x20faa0, 0x20f2a0};
    throw_gui_runtime_unhosted(kind >= 0 && kind <= 2 ? kByKind[kind] : 0x3c9420,
                               "options screen sound '" + sound + "'");
}

void GuiHost::options_sleep() {
    throw_gui_runtime_unhosted(0x003eb750, "front-end options sleep (003eb750 / 0036b250)");
}

void GuiHost::options_wake() {
    throw_gui_runtime_unhosted(0x0036b3b0, "front-end options wake (0036b250 / 0036b3b0)");
}

void GuiHost::app_suspend(std::int32_t) {
    throw_gui_runtime_unhosted(0x002c9860, "the app suspend");
}

void GuiHost::app_resume() {
    throw_gui_runtime_unhosted(0x002c9510, "the app resume");
}

bool GuiHost::boot_video_mode() {
    throw_gui_runtime_unhosted(0x003cba90, "BOOT_VIDEOMODE");
}

void GuiHost::set_video_mode(std::uint8_t) {
    throw_gui_runtime_unhosted(0x00165420, "the video mode set (frame buffer and RQ reset)");
}

void GuiHost::options_screen_woken(Widget*) {}

bool GuiHost::options_button(Widget*, Widget*, std::int32_t) {
    return false;
}

bool GuiHost::online_available() {
    return false;
}

bool GuiHost::has_server_profiles() {
    return false;
}

std::vector<OnlineServerProfile> GuiHost::server_profiles() {
    return {};
}

bool GuiHost::remove_server_profile(std::int32_t) {
    return false;
}

bool GuiHost::edit_server_profile(std::int32_t, const std::string&, const std::string&) {
    return false;
}

bool GuiHost::lobby_present() {
    return false;
}

bool GuiHost::online_start() {
    throw_gui_runtime_unhosted(
        0x002ca710, "the online start (003a6710 modules, HXIS / DNS, 002ea4f0, 00429510 HNE)");
}

void GuiHost::music_stop() {
    throw_gui_runtime_unhosted(0x002c9aa0, "the music stop (001c7d80 on the GameSoundManager)");
}

void GuiHost::card_wait() {
    throw_gui_runtime_unhosted(0x0040d5d0,
                               "the card wait (002b5f48 until the card thread is idle)");
}

std::int32_t GuiHost::network_config_list(std::vector<NetworkConfig>&) {
    throw_gui_runtime_unhosted(0x0044c440, "the network configuration list");
}

void GuiHost::lobby_disconnect() {
    throw_gui_runtime_unhosted(0x0044c3c0, "the lobby disconnect");
}

std::int32_t GuiHost::lobby_error_code() {
    throw_gui_runtime_unhosted(0x00452ff0, "the lobby error code");
}

void GuiHost::reserved_113() {
    throw_gui_runtime_unhosted(0, "reserved host slot 113");
}

void GuiHost::reserved_114() {
    throw_gui_runtime_unhosted(0, "reserved host slot 114");
}

bool GuiHost::universe_request() {
    throw_gui_runtime_unhosted(0x00442f40, "the HXIS universe request");
}

bool GuiHost::universe_server_connect(std::int32_t, std::vector<std::string>&) {
    throw_gui_runtime_unhosted(0x00442b50, "the HXIS server connect");
}

bool GuiHost::universe_select(std::int32_t) {
    throw_gui_runtime_unhosted(0x00442840, "the universe select");
}

bool GuiHost::default_universe() {
    throw_gui_runtime_unhosted(0x00442970, "the default universe");
}

std::int32_t GuiHost::universe_request_end() {
    throw_gui_runtime_unhosted(0x00442e90, "the HXIS request's end");
}

std::string GuiHost::lobby_setting(const std::string&) {
    return {};
}

void GuiHost::policy_request() {
    throw_gui_runtime_unhosted(0x00445e80, "the policy / announcement request");
}

std::int32_t GuiHost::announcement_download(std::vector<std::string>&) {
    throw_gui_runtime_unhosted(0x00445570, "the announcement download");
}

std::int32_t GuiHost::policy_download(std::int32_t which, std::string&) {
    throw_gui_runtime_unhosted(which != 0 ? 0x4456c0 : 0x4456d0, "the policy download");
}

void GuiHost::policy_request_end() {
    throw_gui_runtime_unhosted(0x00445dc0, "the policy request's end");
}

std::int32_t GuiHost::online_leave(std::int32_t) {
    throw_gui_runtime_unhosted(0x002ca66c,
                               "the online leave (00445850, 002c8090, 00453b00, 00429500)");
}

bool GuiHost::lobby_poll(std::string&) {
    throw_gui_runtime_unhosted(0x0033ccd0, "the net screen's lobby poll 0033cca0");
}

bool GuiHost::lobby_poll_state() {
    throw_gui_runtime_unhosted(0x0033cd9c, "the session's +20 (0033cca0)");
}

bool GuiHost::lobby_ready() {
    return true;
}

bool GuiHost::universe_list_request(std::vector<std::string>&) {
    throw_gui_runtime_unhosted(0x00442d80, "the universe list request");
}

std::int32_t GuiHost::lobby_message_count() {
    throw_gui_runtime_unhosted(0x00348a3c, "the lobby message list's count (session +1c, +4)");
}

LobbyMessage GuiHost::lobby_message(std::int32_t) {
    throw_gui_runtime_unhosted(0x00451010, "the lobby message");
}

void GuiHost::lobby_message_answer(std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x00450f30, "the lobby message's answer");
}

void GuiHost::lobby_message_store(std::int32_t) {
    throw_gui_runtime_unhosted(0x002af0e0, "the lobby message's +4 store (002af040)");
}

bool GuiHost::lobby_messages_changed() {
    throw_gui_runtime_unhosted(0x00348a20, "the lobby message list's changed flag (+18)");
}

void GuiHost::set_lobby_messages_changed(std::int32_t) {
    throw_gui_runtime_unhosted(0x0044f280, "the lobby message list's changed flag store");
}

void GuiHost::lobby_message_colours(std::int32_t, std::array<float, 4>&, std::array<float, 4>&) {}

std::int32_t GuiHost::account_login(const std::string&, const std::string&) {
    throw_gui_runtime_unhosted(0x00445a40, "the account login");
}

std::int32_t GuiHost::account_register(const std::string&, const std::string&) {
    throw_gui_runtime_unhosted(0x00445b90, "the account registration");
}

std::int32_t GuiHost::account_check(const std::string&, const std::string&) {
    throw_gui_runtime_unhosted(0x004459d0, "the account check");
}

std::int32_t GuiHost::lobby_channel_join() {
    throw_gui_runtime_unhosted(0x00442750, "the lobby channel join");
}

std::int32_t GuiHost::lobby_state() {
    throw_gui_runtime_unhosted(0x00297410, "the lobby state (session +255c)");
}

bool GuiHost::lobby_mission_channel(std::int32_t) {
    throw_gui_runtime_unhosted(0x00442510, "the lobby's mission channel (QKVLobby_Mission)");
}

std::int32_t GuiHost::lobby_records_to_agent() {
    throw_gui_runtime_unhosted(0x002c80d8, "the lobby records to the agent 002c8090");
}

void GuiHost::lobby_channel_leave() {
    throw_gui_runtime_unhosted(0x004426b0, "the lobby channel leave");
}

std::int32_t GuiHost::lobby_game_room() {
    throw_gui_runtime_unhosted(0x004518f0, "the lobby's game room");
}

void GuiHost::lobby_room_leave() {
    throw_gui_runtime_unhosted(0x00451610, "the lobby's room leave");
}

void GuiHost::lobby_room_list_kind(std::int32_t) {
    throw_gui_runtime_unhosted(0x004515f0, "the lobby's room list kind");
}

void GuiHost::network_modules_start() {
    throw_gui_runtime_unhosted(0x001698c0, "the network modules' start (001698c0 / 00165bc0)");
}

std::int32_t GuiHost::lobby_game_create(std::int32_t, std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x0044e960, "the Halcot game creation");
}

void GuiHost::lobby_update(std::int32_t&) {
    throw_gui_runtime_unhosted(0x004536b0, "the lobby update");
}

void GuiHost::lobby_game_cleanup() {
    throw_gui_runtime_unhosted(0x0042b1f0, "the HNE game cleanup");
}

LobbyGameInfo GuiHost::lobby_game_info(std::int32_t) {
    throw_gui_runtime_unhosted(0x0044e060, "the Halcot game info");
}

std::optional<LobbyGame> GuiHost::lobby_game_entry(std::int32_t) {
    return std::nullopt;
}

std::vector<LobbyGame> GuiHost::lobby_game_cache() {
    return {};
}

std::int32_t GuiHost::lobby_game_join(std::int32_t) {
    throw_gui_runtime_unhosted(0x0044e430, "the Halcot game join");
}

void GuiHost::lobby_game_join_end() {
    throw_gui_runtime_unhosted(0x0044e340, "the Halcot join's end");
}

void GuiHost::set_lobby_state(std::int32_t) {
    throw_gui_runtime_unhosted(0x0033e9d0, "the lobby state store (session +255c)");
}

void GuiHost::lobby_game_data_update() {
    throw_gui_runtime_unhosted(0x00429d30, "the HNE update");
}

std::optional<std::int32_t> GuiHost::lobby_level_info() {
    return std::nullopt;
}

std::uint64_t GuiHost::lobby_join_clock() {
    throw_gui_runtime_unhosted(0x003698b0, "the lobby join's clock");
}

std::int32_t GuiHost::session_account_id() {
    throw_gui_runtime_unhosted(0x002abe9c, "the account id (session +2480)");
}

std::vector<LobbyGame> GuiHost::lobby_game_list() {
    throw_gui_runtime_unhosted(0x00447790, "the Halcot game list");
}

bool GuiHost::lobby_chat_send(const std::string&, std::int32_t) {
    throw_gui_runtime_unhosted(0x00451050, "the lobby chat send");
}

std::vector<ChatLine> GuiHost::lobby_chat_records() {
    throw_gui_runtime_unhosted(0x00447c70, "the room chat's records");
}

std::int32_t GuiHost::chat_history_lines() {
    return 8;
}

std::vector<LobbyPlayer> GuiHost::lobby_player_list() {
    throw_gui_runtime_unhosted(0x00447a30, "the Halcot player list");
}

void GuiHost::lobby_contacts() {
    throw_gui_runtime_unhosted(0x0044df80, "the lobby's contacts");
}

void GuiHost::lobby_contacts_end() {
    throw_gui_runtime_unhosted(0x0044dd20, "the lobby's contacts' end");
}

std::vector<LobbyPlayer> GuiHost::buddy_list() {
    throw_gui_runtime_unhosted(0x00446830, "the Halcot buddy list");
}

bool GuiHost::buddy_remove(std::int32_t) {
    throw_gui_runtime_unhosted(0x0044d9c0, "the Halcot buddy remove");
}

std::int32_t GuiHost::lobby_account_id(const std::string&) {
    throw_gui_runtime_unhosted(0x00451370, "the Halcot account id");
}

bool GuiHost::buddy_add(std::int32_t) {
    throw_gui_runtime_unhosted(0x0044db60, "the Halcot buddy add");
}

std::optional<std::int32_t> GuiHost::account_rank(std::int32_t) {
    return std::nullopt;
}

void GuiHost::lobby_agent_updated() {}

bool GuiHost::account_stats(std::int32_t, AgentRecordBytes&) {
    throw_gui_runtime_unhosted(0x00450c60, "the agent's record (GetAccountStats)");
}

bool GuiHost::cell_is_leader() {
    throw_gui_runtime_unhosted(0x0044a1d0, "the agency cell's leader test");
}

bool GuiHost::my_cells() {
    throw_gui_runtime_unhosted(0x0044a230, "the agency cell (GetMyClans)");
}

std::string GuiHost::cell_name() {
    throw_gui_runtime_unhosted(0x0044a070, "the agency cell's name");
}

void GuiHost::cell_by_id(std::string&, std::int32_t) {
    throw_gui_runtime_unhosted(0x00448ff0, "GetClanByID");
}

bool GuiHost::cell_is_member(std::int32_t) {
    throw_gui_runtime_unhosted(0x0044a0d0, "the agency cell's member test");
}

bool GuiHost::contacts_test(std::int32_t) {
    throw_gui_runtime_unhosted(0x0044d670, "the contacts test");
}

bool GuiHost::cell_invite(std::int32_t) {
    throw_gui_runtime_unhosted(0x0044ac10, "the agency cell's invitation");
}

bool GuiHost::cell_create(const std::string&) {
    throw_gui_runtime_unhosted(0x0044af60, "CreateClan");
}

bool GuiHost::cell_member_lists() {
    throw_gui_runtime_unhosted(0x00448dc0, "the agency cell's member lists");
}

void GuiHost::cell_member_lists_release() {
    throw_gui_runtime_unhosted(0x00448cc0, "the agency cell's member-list release");
}

std::vector<CellMember> GuiHost::cell_member_list() {
    throw_gui_runtime_unhosted(0x00449730, "the agency cell's member list");
}

std::string GuiHost::cell_message() {
    throw_gui_runtime_unhosted(0x00449570, "the agency cell's message");
}

bool GuiHost::cell_message_update(const std::string&) {
    throw_gui_runtime_unhosted(0x004491d0, "the agency cell's message update");
}

bool GuiHost::cell_resign() {
    throw_gui_runtime_unhosted(0x004490a0, "the agency cell's resignation");
}

bool GuiHost::cell_member_remove(std::int32_t) {
    throw_gui_runtime_unhosted(0x00449420, "the agency cell's member removal");
}

bool GuiHost::lobby_game_started() {
    return false;
}

void GuiHost::lobby_game_password(const std::string&) {
    throw std::runtime_error("gui runtime: PORT-ONLY game password with no lobby (132on2c)");
}

void GuiHost::profile_string_store(std::uint32_t, std::int32_t, const std::string&) {
    throw_gui_runtime_unhosted(0x00129360, "profile string store");
}

void GuiHost::other_players_reset(std::int32_t) {
    throw_gui_runtime_unhosted(0x0012ee30, "the other players' profile byte +b70");
}

void GuiHost::agent_level_state(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x00332a10, "the agent's level-state list");
}

bool GuiHost::lan_session_present() {
    return false;
}

bool GuiHost::lan_session_busy() {
    return false;
}

bool GuiHost::lan_host(const LanHostRequest&) {
    throw std::runtime_error("gui runtime: the PORT-ONLY LAN session (LanSession) is not hosted");
}

void GuiHost::lan_browse(std::int32_t) {}

auto GuiHost::lan_games() -> std::vector<LanGame> {
    return {};
}

bool GuiHost::lan_join(std::uint64_t) {
    throw std::runtime_error(
        "gui runtime: the PORT-ONLY LAN session (LanSession) join is not hosted");
}

auto GuiHost::lan_join_state() -> LanJoin {
    return LanJoin::None;
}

void GuiHost::lan_join_cancel() {}

std::optional<std::string> GuiHost::lan_refusal_text() {
    return std::nullopt;
}

void GuiHost::lan_poll() {}

std::uint64_t GuiHost::lan_clock() {
    return 0;
}

std::int32_t GuiHost::pda_quip_count() {
    throw_gui_runtime_unhosted(0x00454280, "the HUD's PDA quip records (*004ffc2c +4)");
}

QuipRecord GuiHost::pda_quip_record(std::int32_t) {
    throw_gui_runtime_unhosted(0x004542f4, "a HUD PDA quip record");
}

void GuiHost::pda_quip_replayed(std::int32_t) {
    throw_gui_runtime_unhosted(0x00454530, "the HUD PDA record's replayed byte");
}

void GuiHost::radio_log_sound(std::int32_t mode, std::int32_t, const std::string& sound,
                              std::int32_t) {
    throw_gui_runtime_unhosted(mode != 0 ? 0x20f2a0 : 0x20ecb0, "radio log sound '" + sound + "'");
}

void GuiHost::subtitle_voice(const std::string& subtitle) {
    throw_gui_runtime_unhosted(0x0045ceec, "the PlayXA voice of the subtitle " + subtitle +
                                               " (001ca210 / 0020f2a0 / 003c9420 / 003c9d60)");
}

bool GuiHost::ziri_archive_present() {
    throw_gui_runtime_unhosted(0x00326e48, "the ZIRI archive (*(*004ffc04 + 25c))");
}

std::int32_t GuiHost::ziri_member_lookup(std::int32_t, const std::string& member) {
    throw_gui_runtime_unhosted(0x0036d2a0, "ZIRI archive member lookup '" + member + "'");
}

std::int32_t GuiHost::agent_ziri_unlock(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x003329b0, "the agent's ZIRI unlock");
}

std::int32_t GuiHost::agent_ziri_viewed(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x00332950, "the agent's ZIRI viewed flag");
}

auto GuiHost::load_bitmap_texture(std::int32_t, const std::string& file) -> BitmapTexture {
    throw_gui_runtime_unhosted(0x00380a40, "bitmap texture load '" + file + "'");
}

void GuiHost::release_bitmap_texture(std::int32_t) {
    throw_gui_runtime_unhosted(0x003813a0, "bitmap texture release");
}

bool GuiHost::has_equipment_player() {
    throw_gui_runtime_unhosted(0x00454fa0, "the player (*004ffc0c) of the equipment pane");
}

std::int32_t GuiHost::held_weapon() {
    throw_gui_runtime_unhosted(0x00176110, "the player's held weapon");
}

InventorySlots GuiHost::inventory_slots() {
    throw_gui_runtime_unhosted(0x00454fd0, "the player actor's inventory slots");
}

std::vector<ItemEntry> GuiHost::item_list() {
    throw_gui_runtime_unhosted(0x00470560, "the player actor's item list (+3528)");
}

std::uint8_t GuiHost::weapon_slot_class(std::int32_t) {
    throw_gui_runtime_unhosted(0x00143d20, "weapon slot class");
}

bool GuiHost::is_held_weapon(std::int32_t) {
    throw_gui_runtime_unhosted(0x001437e0, "the held weapon record");
}

void GuiHost::equip_weapon(std::int32_t) {
    throw_gui_runtime_unhosted(0x00175ff0, "equip the player's weapon");
}

bool GuiHost::goggles_active() {
    throw_gui_runtime_unhosted(0x00454c94, "the player actor's goggles byte +33e7");
}

void GuiHost::goggles_toggle() {
    throw_gui_runtime_unhosted(0x00199860, "goggles toggle");
}

std::int32_t GuiHost::player_clips(std::int32_t) {
    throw_gui_runtime_unhosted(0x001861f0, "the player actor's clips");
}

void GuiHost::holster_weapon() {
    throw_gui_runtime_unhosted(0x00143b60, "holster the player's weapon");
}

std::int32_t GuiHost::spare_rounds(std::int32_t) {
    throw_gui_runtime_unhosted(0x00143870, "the player's spare rounds");
}

std::int32_t GuiHost::clip_rounds(std::int32_t) {
    throw_gui_runtime_unhosted(0x00143940, "the player's clip rounds");
}

bool GuiHost::weapon_clip_test(std::int32_t) {
    throw_gui_runtime_unhosted(0x00143710, "the weapon's clip test");
}

std::optional<std::uint32_t> GuiHost::icon_hand_skeleton() {
    return std::nullopt;
}

auto GuiHost::weapon_record(std::int32_t) -> WeaponRecord {
    throw_gui_runtime_unhosted(0x00147840, "weapon record");
}

void GuiHost::weapon_model_preload(std::int32_t) {
    throw_gui_runtime_unhosted(0x00145710, "weapon model preload");
}

std::optional<std::string> GuiHost::item_name(std::int32_t) {
    throw_gui_runtime_unhosted(0x00470270, "item name");
}

std::optional<std::string> GuiHost::item_description(std::int32_t) {
    throw_gui_runtime_unhosted(0x00470240, "item description");
}

std::int32_t GuiHost::item_resource_model(std::int32_t) {
    throw_gui_runtime_unhosted(0x004702a0, "item resource model");
}

PlayerEntry GuiHost::player_entry(std::int32_t) {
    throw_gui_runtime_unhosted(0x003fb8d0, "the game's player list");
}

bool GuiHost::player_agent_record(std::int32_t, AgentRecordBytes&) {
    throw_gui_runtime_unhosted(0x00185c70, "the player's agent record");
}

std::string GuiHost::agent_name(std::int32_t) {
    throw_gui_runtime_unhosted(0x00336170, "the agent name");
}

std::int32_t GuiHost::agent_statistic(std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x00333ee0, "the agent statistics");
}

AttachTable GuiHost::player_attach_table(std::int32_t) {
    throw_gui_runtime_unhosted(0x003927a0, "the player's render model attach table");
}

ConnectionStatus GuiHost::player_connection_status(std::int32_t) {
    throw_gui_runtime_unhosted(0x0042b320, "the player's measured network connection status");
}

void GuiHost::unlocked_weapons(std::vector<std::int32_t>&) {
    throw_gui_runtime_unhosted(0x00332ac0, "the agent's unlocked weapons");
}

bool GuiHost::loadout_unrestricted() {
    return false;
}

std::int32_t GuiHost::weapon_count() {
    throw_gui_runtime_unhosted(0x002bf234, "the weapon database's record count");
}

void GuiHost::loadout_list(const std::vector<std::int32_t>&) {}

bool GuiHost::dual_wield_perk() {
    throw_gui_runtime_unhosted(0x00332f90, "the agent's dual wield perk");
}

std::string GuiHost::agent_rank() {
    throw_gui_runtime_unhosted(0x00336110, "the agent rank");
}

std::optional<std::string> GuiHost::string_from_pool(const std::string&, std::int32_t) {
    throw_gui_runtime_unhosted(0x003fdb80, "the string table by id");
}

void GuiHost::weapon_model_unload(std::int32_t) {
    throw_gui_runtime_unhosted(0x00145630, "weapon model unload");
}

void GuiHost::inventory_from_loadout(const std::array<std::int32_t, 10>&, std::int32_t) {
    throw_gui_runtime_unhosted(0x00143b60, "the player's inventory from the loadout");
}

void GuiHost::level_start_after_loadout() {
    throw_gui_runtime_unhosted(0x0036a0f0, "the level start after the loadout screen");
}

void GuiHost::game_resume_after_loadout() {
    throw_gui_runtime_unhosted(0x0012eee0, "the game resume after the loadout screen");
}

auto GuiHost::network_player_map(std::int32_t) -> NetworkPlayer {
    throw_gui_runtime_unhosted(0x003fb8d0, "the network game's player map");
}

bool GuiHost::player_has_controller(std::int32_t) {
    throw_gui_runtime_unhosted(0x0029ae60, "the player's controller virtual +54");
}

std::string GuiHost::player_callout_name(std::int32_t) {
    throw_gui_runtime_unhosted(0x002c9270, "the player callout name");
}

void GuiHost::kick_player(std::int32_t) {
    throw_gui_runtime_unhosted(0x0029a698, "the local human's kick sender");
}

void GuiHost::set_network_player_status(std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x00184c60, "a network player's status");
}

std::uint8_t GuiHost::local_player_status() {
    throw_gui_runtime_unhosted(0x00184c80, "the local player's status");
}

void GuiHost::set_local_player_status(std::int32_t) {
    throw_gui_runtime_unhosted(0x00184c60, "the local player's status");
}

void GuiHost::headset_update(std::int32_t) {
    throw_gui_runtime_unhosted(0x002a3314, "the network block's headset byte +33");
}

std::int32_t GuiHost::headset_owner() {
    throw_gui_runtime_unhosted(0x00437600, "the headset semaphore's owner");
}

std::int32_t GuiHost::valid_client_count() {
    throw_gui_runtime_unhosted(0x002ebec8, "the session's valid client count");
}

std::int32_t GuiHost::client_count() {
    throw_gui_runtime_unhosted(0x002a3ba0, "the client map 0055c770's size");
}

bool GuiHost::pending_world_sends() {
    throw_gui_runtime_unhosted(0x0042b4e0, "the pending client world sends");
}

bool GuiHost::network_game_playing() {
    throw_gui_runtime_unhosted(0x00572400, "the network game's play flag 00572400");
}

void GuiHost::send_play_game() {
    throw_gui_runtime_unhosted(0x00429b30, "cHNE_SendPlayGame");
}

std::int32_t GuiHost::network_ready_byte() {
    throw_gui_runtime_unhosted(0x005723f8, "the byte 005723f8");
}

void GuiHost::set_network_ready_byte(std::uint8_t) {
    throw_gui_runtime_unhosted(0x005723f8, "the byte 005723f8");
}

void GuiHost::mark_game_started() {
    throw_gui_runtime_unhosted(0x004294c0, "the lobby's game-started mark +26a0");
}

std::int32_t GuiHost::disguise_skeleton_count() {
    throw_gui_runtime_unhosted(0x0055de94, "the level's DISGUISE_ skeleton count 0055de94");
}

void GuiHost::add_disguise(std::int32_t player, std::int32_t, std::int32_t caller) {
    throw_gui_runtime_unhosted(static_cast<std::uint32_t>(caller),
                               "cMan_AddDisguise 00391020 on player " + std::to_string(player) +
                                   "'s model (no character host)");
}

void GuiHost::send_agent_data() {
    throw_gui_runtime_unhosted(0x0012eee0, "cGameSystem_SendAgentData");
}

void GuiHost::roster_player_sound(const std::string&, std::int32_t) {
    throw_gui_runtime_unhosted(0x001ca210, "the roster's player sound");
}

std::string GuiHost::network_rank_text(std::int32_t) {
    throw_gui_runtime_unhosted(0x00336110, "a network player's rank text");
}

std::optional<std::string> GuiHost::network_agent_name(std::int32_t) {
    return std::nullopt;
}

void GuiHost::loadout_pending_clear() {
    throw_gui_runtime_unhosted(0x00168844, "the loadout pending byte 004ffc29");
}

bool GuiHost::port_cheats_available() {
    return false;
}

std::int32_t GuiHost::port_cheat_row_count() {
    return 0;
}

bool GuiHost::port_cheat_row_is_action(std::int32_t) {
    return false;
}

bool GuiHost::port_cheat_row_state(std::int32_t) {
    return false;
}

bool GuiHost::port_cheat_select(std::int32_t) {
    throw std::runtime_error("port cheats: no cheat host");
}

PortSettingsScreen* GuiHost::port_settings_page() {
    return nullptr;
}

bool GuiHost::port_menu_available() {
    return false;
}

PartCache* GuiHost::part_cache() {
    throw_gui_runtime_unhosted(0x0022a220, "the front end's character part cache (0055dda0)");
}

std::vector<std::int32_t> GuiHost::locked_parts(std::uint32_t) {
    throw_gui_runtime_unhosted(0x00332500, "the agent's locked parts");
}

void GuiHost::store_appearance(std::uint32_t, const AppearanceBlock&, const AgentRecordBytes&) {
    throw_gui_runtime_unhosted(0x00334000, "the agent's appearance store");
}

void GuiHost::profile_byte_store(std::uint32_t, std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x001314f0, "profile byte store");
}

std::int32_t GuiHost::Loc_FindKey(const std::string& key) {
    throw_gui_runtime_unhosted(0x003fe650, "Loc_FindKey '" + key + "'");
}

std::string GuiHost::Loc_GetTextById(std::int32_t) {
    throw_gui_runtime_unhosted(0x003fdb80, "Loc_GetTextById");
}

void GuiHost::world_pending_clear() {
    throw_gui_runtime_unhosted(0x0040f540, "the world's pending clear");
}

std::uint32_t GuiHost::Skl_Load(const std::string& skeleton) {
    throw_gui_runtime_unhosted(0x00402840, "Skl_Load's " + skeleton);
}

void GuiHost::profile_word_store(std::uint32_t, std::int32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x001314f0, "profile word store");
}

bool GuiHost::is_quip_playing(const std::string& quip) {
    throw_gui_runtime_unhosted(0x001c95d0, "the quip-playing test '" + quip + "'");
}

std::vector<RatingRow> GuiHost::agent_rating_rows(std::uint32_t) {
    throw_gui_runtime_unhosted(0x00333600, "the agent's rating rows");
}

RankRow GuiHost::agent_rank_row(std::uint32_t) {
    throw_gui_runtime_unhosted(0x0045fb40, "the agent's rank row (*(agent + b50))");
}

std::int32_t GuiHost::agent_statistic_word(std::uint32_t, std::int32_t) {
    throw_gui_runtime_unhosted(0x00333ee0, "the agent's statistic word");
}

AppearanceBlock GuiHost::agent_appearance(std::uint32_t) {
    throw_gui_runtime_unhosted(0x003609f0, "the agent's appearance (*(agent + 9a4))");
}

}  // namespace tovik::gui

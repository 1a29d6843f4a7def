#pragma once
// A GUI host for tests of the GUI runtime and its screens: every slot call is
// logged with its arguments; a slot answers through its `on_<operation>`
// callable when one is set and falls back to the interface's default
// otherwise. GUI files put into `files` are served by name through
// `resource_lookup` and `stream_open`; `strings` answers GetString.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "gui_host.h"
#include "gui_widget.h"

namespace tovik::test {

using gui::AgentRecordBytes;
using gui::AppearanceBlock;
using gui::AttachTable;
using gui::BonusItem;
using gui::CellMember;
using gui::ChatLine;
using gui::ConnectionStatus;
using gui::DossierRow;
using gui::GuiHost;
using gui::GuiInputEvent;
using gui::GuiInterfaceDecorator;
using gui::GuiKeyEvent;
using gui::GuiTextLayout;
using gui::InventorySlots;
using gui::ItemEntry;
using gui::LevelRecord;
using gui::LobbyGame;
using gui::LobbyGameInfo;
using gui::LobbyMessage;
using gui::LobbyPlayer;
using gui::NetworkConfig;
using gui::ObjectiveRecord;
using gui::ObjectiveRow;
using gui::OnlineServerProfile;
using gui::OptionsRecord;
using gui::PartCache;
using gui::PlayerEntry;
using gui::PortSettingsScreen;
using gui::QuipRecord;
using gui::RankRow;
using gui::RatingRow;
using gui::Widget;

struct GuiHostCall {
    int slot = 0;
    std::string operation;
    std::vector<std::string> arguments;

    // "operation(argument, argument)"
    std::string text() const;
};

class RecordingGuiHost : public GuiHost {
public:
    std::vector<GuiHostCall> calls;
    std::map<std::string, std::vector<std::uint8_t>> files;
    // The string table GetString answers from when it has no callable.
    std::map<std::string, std::string> strings;

    // The calls of one operation, as "operation(arguments)" texts.
    std::vector<std::string> calls_of(const std::string& operation) const;
    // The calls of any of the operations, in order.
    std::vector<std::string> calls_among(const std::vector<std::string>& operations) const;
    // Every call in order, as texts.
    std::vector<std::string> call_texts() const;

    std::function<std::optional<std::string>(const std::string&)> on_GetString;
    std::optional<std::string> GetString(const std::string& key) override;
    std::function<std::int32_t(const std::string&)> on_font_handle;
    std::int32_t font_handle(const std::string& font_name) override;
    std::function<std::int32_t(GuiInterfaceDecorator&)> on_interface_element;
    std::int32_t interface_element(GuiInterfaceDecorator& reference) override;
    std::function<std::int32_t()> on_demo_count_1302f0;
    std::int32_t demo_count_1302f0() override;
    std::function<std::uint32_t()> on_clock_ms;
    std::uint32_t clock_ms() override;
    std::function<bool()> on_card_has_agents;
    bool card_has_agents() override;
    std::function<void()> on_refresh_card_status;
    void refresh_card_status() override;
    std::function<std::int32_t(std::int32_t)> on_card_state;
    std::int32_t card_state(std::int32_t size) override;
    std::function<std::int32_t(std::uint32_t)> on_agent_save_size;
    std::int32_t agent_save_size(std::uint32_t agent) override;
    std::function<std::uint32_t()> on_current_agent;
    std::uint32_t current_agent() override;
    std::function<std::uint32_t(std::int32_t)> on_network_debrief_agent;
    std::uint32_t network_debrief_agent(std::int32_t client) override;
    std::function<std::int32_t()> on_network_debrief_local_index;
    std::int32_t network_debrief_local_index() override;
    std::function<std::int32_t(std::int32_t, std::int32_t)> on_network_debrief_statistic;
    std::int32_t network_debrief_statistic(std::int32_t client, std::int32_t statistic) override;
    std::function<void(std::uint32_t)> on_profile_select;
    void profile_select(std::uint32_t agent) override;
    std::function<void(std::int32_t)> on_play_music;
    void play_music(std::int32_t track) override;
    std::function<void(std::int32_t)> on_world_fader;
    void world_fader(std::int32_t on, std::int32_t amount = 0) override;
    std::function<void()> on_wait_begin;
    void wait_begin() override;
    std::function<void()> on_wait_end;
    void wait_end() override;
    std::function<std::int32_t(std::int32_t, const std::optional<std::string>&,
                               const std::optional<std::string>&, Widget*, std::int32_t)>
        on_host_popup_open;
    std::int32_t host_popup_open(std::int32_t kind, const std::optional<std::string>& title,
                                 const std::optional<std::string>& message, Widget* owner,
                                 std::int32_t value) override;
    std::function<void(std::int32_t)> on_host_popup_close;
    void host_popup_close(std::int32_t popup) override;
    std::function<bool(std::int32_t)> on_host_popup_open_query;
    bool host_popup_open_query(std::int32_t popup) override;
    std::function<bool(std::int32_t, Widget*, bool)> on_play_widget_sound;
    bool play_widget_sound(std::int32_t code, Widget* widget, bool stop) override;
    std::function<void()> on_pad_reset;
    void pad_reset() override;
    std::function<void(GuiTextLayout&)> on_adjust_layout;
    void adjust_layout(GuiTextLayout& layout) override;
    std::function<void(std::string&)> on_filter_text;
    void filter_text(std::string& text) override;
    std::function<Widget*(const std::string&, const std::optional<std::string>&)>
        on_host_screen_create;
    Widget* host_screen_create(const std::string& screen,
                               const std::optional<std::string>& widget_name) override;
    std::function<bool(Widget*)> on_host_screen_release;
    bool host_screen_release(Widget* widget) override;
    std::function<std::optional<std::vector<std::uint8_t>>(const std::string&)> on_resource_lookup;
    std::optional<std::vector<std::uint8_t>> resource_lookup(const std::string& name) override;
    std::function<std::vector<std::uint8_t>(const std::string&, std::int32_t)> on_stream_open;
    std::vector<std::uint8_t> stream_open(const std::string& name, std::int32_t kind) override;
    std::function<GuiKeyEvent()> on_keyboard_poll;
    GuiKeyEvent keyboard_poll() override;
    std::function<std::int32_t()> on_default_font;
    std::int32_t default_font() override;
    std::function<std::uint8_t(std::int32_t)> on_font_line_height;
    std::uint8_t font_line_height(std::int32_t font) override;
    std::function<std::int32_t(std::int32_t, const std::string&, std::int32_t)> on_text_width;
    std::int32_t text_width(std::int32_t font, const std::string& text,
                            std::int32_t count) override;
    std::function<std::int32_t(std::uint32_t, const std::string&, std::int32_t)> on_agent_load;
    std::int32_t agent_load(std::uint32_t agent, const std::string& file_name,
                            std::int32_t card_slot) override;
    std::function<void(std::uint32_t)> on_agent_loaded;
    void agent_loaded(std::uint32_t agent) override;
    std::function<bool(const std::string&)> on_suppress_widget_class;
    bool suppress_widget_class(const std::string& class_name) override;
    std::function<std::optional<std::string>(std::uint32_t)> on_profile_agent_name;
    std::optional<std::string> profile_agent_name(std::uint32_t agent) override;
    std::function<std::optional<std::string>(std::uint32_t)> on_profile_rank_string;
    std::optional<std::string> profile_rank_string(std::uint32_t agent) override;
    std::function<std::int32_t(std::uint32_t)> on_profile_clp;
    std::int32_t profile_clp(std::uint32_t agent) override;
    std::function<std::int32_t(std::uint32_t, const std::string&)> on_profile_level_completed;
    std::int32_t profile_level_completed(std::uint32_t agent, const std::string& level) override;
    std::function<std::int32_t(std::uint32_t, std::int32_t, std::int32_t)> on_profile_level_bonus;
    std::int32_t profile_level_bonus(std::uint32_t agent, std::int32_t level,
                                     std::int32_t item) override;
    std::function<std::vector<LevelRecord>(std::uint32_t)> on_agent_level_records;
    std::vector<LevelRecord> agent_level_records(std::uint32_t agent) override;
    std::function<std::string(std::uint32_t, const std::string&)> on_profile_lookup;
    std::string profile_lookup(std::uint32_t agent, const std::string& key) override;
    std::function<bool(std::uint32_t, const std::string&)> on_profile_flag;
    bool profile_flag(std::uint32_t agent, const std::string& name) override;
    std::function<std::vector<std::int32_t>(std::uint32_t, std::int32_t)> on_profile_bonus_vector;
    std::vector<std::int32_t> profile_bonus_vector(std::uint32_t agent, std::int32_t row) override;
    std::function<std::vector<BonusItem>(std::uint32_t, std::int32_t, std::int32_t)>
        on_profile_bonus_items;
    std::vector<BonusItem> profile_bonus_items(std::uint32_t agent, std::int32_t row,
                                               std::int32_t index) override;
    std::function<std::vector<ObjectiveRow>(std::uint32_t, const std::string&)>
        on_level_objective_rows;
    std::vector<ObjectiveRow> level_objective_rows(std::uint32_t agent,
                                                   const std::string& level) override;
    std::function<std::vector<RankRow>()> on_rank_registry;
    std::vector<RankRow> rank_registry() override;
    std::function<std::vector<DossierRow>()> on_dossier_registry;
    std::vector<DossierRow> dossier_registry() override;
    std::function<std::string(std::int32_t)> on_string_table_key;
    std::string string_table_key(std::int32_t id) override;
    std::function<std::int32_t(std::uint32_t, std::int32_t, std::int32_t, std::int32_t,
                               std::uint8_t)>
        on_mission_start;
    std::int32_t mission_start(std::uint32_t agent, std::int32_t level, std::int32_t category,
                               std::int32_t item, std::uint8_t mark) override;
    std::function<std::uint8_t(std::uint32_t, std::int32_t)> on_profile_byte;
    std::uint8_t profile_byte(std::uint32_t agent, std::int32_t offset) override;
    std::function<std::int32_t(std::uint32_t, std::int32_t)> on_profile_word;
    std::int32_t profile_word(std::uint32_t agent, std::int32_t offset) override;
    std::function<std::string(std::uint32_t, std::int32_t)> on_profile_string;
    std::string profile_string(std::uint32_t agent, std::int32_t offset) override;
    std::function<std::int32_t()> on_card_create_directory;
    std::int32_t card_create_directory() override;
    std::function<std::int32_t()> on_card_format;
    std::int32_t card_format() override;
    std::function<void(const std::string&)> on_card_remove_entry;
    void card_remove_entry(const std::string& entry) override;
    std::function<void(const std::string&, const std::string&)> on_card_rename_entry;
    void card_rename_entry(const std::string& old_name, const std::string& new_name) override;
    std::function<bool(const std::string&)> on_card_find_entry;
    bool card_find_entry(const std::string& entry) override;
    std::function<std::int32_t(std::uint32_t)> on_save_agent_profile;
    std::int32_t save_agent_profile(std::uint32_t agent) override;
    std::function<std::uint32_t(std::int32_t, std::int32_t, std::uint32_t)> on_agent_create;
    std::uint32_t agent_create(std::int32_t agent, std::int32_t a, std::uint32_t b) override;
    std::function<void(std::uint32_t, const std::string&)> on_rename_agent;
    void rename_agent(std::uint32_t agent, const std::string& new_name) override;
    std::function<std::int32_t(OptionsRecord&)> on_options_file;
    std::int32_t options_file(OptionsRecord& options) override;
    std::function<void()> on_card_wait_poll;
    void card_wait_poll() override;
    std::function<float()> on_mission_clock;
    float mission_clock() override;
    std::function<std::int32_t()> on_mission_par_time;
    std::int32_t mission_par_time() override;
    std::function<bool()> on_has_objective_manager;
    bool has_objective_manager() override;
    std::function<std::vector<ObjectiveRecord>(std::int32_t, std::int32_t, std::uint8_t)>
        on_objective_records;
    std::vector<ObjectiveRecord> objective_records(std::int32_t kind, std::int32_t count,
                                                   std::uint8_t flag) override;
    std::function<std::int32_t()> on_objective_total;
    std::int32_t objective_total() override;
    std::function<void(std::int32_t)> on_objective_select;
    void objective_select(std::int32_t index) override;
    std::function<void()> on_hud_map_open;
    void hud_map_open() override;
    std::function<void()> on_hud_map_close;
    void hud_map_close() override;
    std::function<void()> on_hud_map_reset;
    void hud_map_reset() override;
    std::function<void()> on_hud_map_hold;
    void hud_map_hold() override;
    std::function<bool()> on_hud_map_previous_waypoint;
    bool hud_map_previous_waypoint() override;
    std::function<bool()> on_hud_map_next_waypoint;
    bool hud_map_next_waypoint() override;
    std::function<void()> on_hud_map_release;
    void hud_map_release() override;
    std::function<void(std::int32_t)> on_pad_reset_mask;
    void pad_reset_mask(std::int32_t mask) override;
    std::function<void(std::int32_t)> on_game_sound_pause;
    void game_sound_pause(std::int32_t paused) override;
    std::function<void(std::int32_t)> on_hud_ticker_visible;
    void hud_ticker_visible(std::int32_t visible) override;
    std::function<void(std::int32_t)> on_mission_end_request;
    void mission_end_request(std::int32_t code) override;
    std::function<bool(Widget*, std::int32_t, const GuiInputEvent*)> on_network_quit_answer;
    bool network_quit_answer(Widget* widget, std::int32_t button,
                             const GuiInputEvent* event) override;
    std::function<void()> on_pad_vibration_stop;
    void pad_vibration_stop() override;
    std::function<void(std::int32_t, std::int32_t, std::int32_t, std::int32_t, float)>
        on_pad_vibration_start;
    void pad_vibration_start(std::int32_t port, std::int32_t a, std::int32_t b, std::int32_t c,
                             float seconds) override;
    std::function<void(float)> on_pad_vibration_update;
    void pad_vibration_update(float elapsed) override;
    std::function<void(std::int32_t)> on_pad_vibration_enable;
    void pad_vibration_enable(std::int32_t on) override;
    std::function<bool()> on_has_options_player;
    bool has_options_player() override;
    std::function<void(std::int32_t, std::int32_t)> on_set_player_option;
    void set_player_option(std::int32_t option, std::int32_t value) override;
    std::function<bool()> on_has_sound;
    bool has_sound() override;
    std::function<void(std::int32_t, std::int32_t)> on_set_channel_volume;
    void set_channel_volume(std::int32_t channel, std::int32_t volume) override;
    std::function<void(std::int32_t)> on_set_output_mode;
    void set_output_mode(std::int32_t mode) override;
    std::function<void(std::int32_t, std::int32_t, const std::string&)> on_play_options_sound;
    void play_options_sound(std::int32_t kind, std::int32_t channel,
                            const std::string& sound) override;
    std::function<void()> on_options_sleep;
    void options_sleep() override;
    std::function<void()> on_options_wake;
    void options_wake() override;
    std::function<void(std::int32_t)> on_app_suspend;
    void app_suspend(std::int32_t value) override;
    std::function<void()> on_app_resume;
    void app_resume() override;
    std::function<bool()> on_boot_video_mode;
    bool boot_video_mode() override;
    std::function<void(std::uint8_t)> on_set_video_mode;
    void set_video_mode(std::uint8_t mode) override;
    std::function<void(Widget*)> on_options_screen_woken;
    void options_screen_woken(Widget* widget) override;
    std::function<bool(Widget*, Widget*, std::int32_t)> on_options_button;
    bool options_button(Widget* widget, Widget* pressed, std::int32_t message) override;
    std::function<bool()> on_online_available;
    bool online_available() override;
    std::function<bool()> on_has_server_profiles;
    bool has_server_profiles() override;
    std::function<std::vector<OnlineServerProfile>()> on_server_profiles;
    std::vector<OnlineServerProfile> server_profiles() override;
    std::function<bool(std::int32_t)> on_remove_server_profile;
    bool remove_server_profile(std::int32_t index) override;
    std::function<bool(std::int32_t, const std::string&, const std::string&)>
        on_edit_server_profile;
    bool edit_server_profile(std::int32_t index, const std::string& name,
                             const std::string& address) override;
    std::function<bool()> on_lobby_present;
    bool lobby_present() override;
    std::function<bool()> on_online_start;
    bool online_start() override;
    std::function<void()> on_music_stop;
    void music_stop() override;
    std::function<void()> on_card_wait;
    void card_wait() override;
    std::function<std::int32_t(std::vector<NetworkConfig>&)> on_network_config_list;
    std::int32_t network_config_list(std::vector<NetworkConfig>& list) override;
    std::function<void()> on_lobby_disconnect;
    void lobby_disconnect() override;
    std::function<std::int32_t()> on_lobby_error_code;
    std::int32_t lobby_error_code() override;
    std::function<void()> on_reserved_113;
    void reserved_113() override;
    std::function<void()> on_reserved_114;
    void reserved_114() override;
    std::function<bool()> on_universe_request;
    bool universe_request() override;
    std::function<bool(std::int32_t, std::vector<std::string>&)> on_universe_server_connect;
    bool universe_server_connect(std::int32_t index, std::vector<std::string>& list) override;
    std::function<bool(std::int32_t)> on_universe_select;
    bool universe_select(std::int32_t index) override;
    std::function<bool()> on_default_universe;
    bool default_universe() override;
    std::function<std::int32_t()> on_universe_request_end;
    std::int32_t universe_request_end() override;
    std::function<std::string(const std::string&)> on_lobby_setting;
    std::string lobby_setting(const std::string& key) override;
    std::function<void()> on_policy_request;
    void policy_request() override;
    std::function<std::int32_t(std::vector<std::string>&)> on_announcement_download;
    std::int32_t announcement_download(std::vector<std::string>& rows) override;
    std::function<std::int32_t(std::int32_t, std::string&)> on_policy_download;
    std::int32_t policy_download(std::int32_t which, std::string& text) override;
    std::function<void()> on_policy_request_end;
    void policy_request_end() override;
    std::function<std::int32_t(std::int32_t)> on_online_leave;
    std::int32_t online_leave(std::int32_t reason) override;
    std::function<bool(std::string&)> on_lobby_poll;
    bool lobby_poll(std::string& notice) override;
    std::function<bool()> on_lobby_poll_state;
    bool lobby_poll_state() override;
    std::function<bool()> on_lobby_ready;
    bool lobby_ready() override;
    std::function<bool(std::vector<std::string>&)> on_universe_list_request;
    bool universe_list_request(std::vector<std::string>& list) override;
    std::function<std::int32_t()> on_lobby_message_count;
    std::int32_t lobby_message_count() override;
    std::function<LobbyMessage(std::int32_t)> on_lobby_message;
    LobbyMessage lobby_message(std::int32_t index) override;
    std::function<void(std::int32_t, std::int32_t)> on_lobby_message_answer;
    void lobby_message_answer(std::int32_t index, std::int32_t answer) override;
    std::function<void(std::int32_t)> on_lobby_message_store;
    void lobby_message_store(std::int32_t index) override;
    std::function<bool()> on_lobby_messages_changed;
    bool lobby_messages_changed() override;
    std::function<void(std::int32_t)> on_set_lobby_messages_changed;
    void set_lobby_messages_changed(std::int32_t flag) override;
    std::function<void(std::int32_t, std::array<float, 4>&, std::array<float, 4>&)>
        on_lobby_message_colours;
    void lobby_message_colours(std::int32_t row, std::array<float, 4>& first,
                               std::array<float, 4>& second) override;
    std::function<std::int32_t(const std::string&, const std::string&)> on_account_login;
    std::int32_t account_login(const std::string& name, const std::string& password) override;
    std::function<std::int32_t(const std::string&, const std::string&)> on_account_register;
    std::int32_t account_register(const std::string& name, const std::string& password) override;
    std::function<std::int32_t(const std::string&, const std::string&)> on_account_check;
    std::int32_t account_check(const std::string& name, const std::string& password) override;
    std::function<std::int32_t()> on_lobby_channel_join;
    std::int32_t lobby_channel_join() override;
    std::function<std::int32_t()> on_lobby_state;
    std::int32_t lobby_state() override;
    std::function<bool(std::int32_t)> on_lobby_mission_channel;
    bool lobby_mission_channel(std::int32_t mission) override;
    std::function<std::int32_t()> on_lobby_records_to_agent;
    std::int32_t lobby_records_to_agent() override;
    std::function<void()> on_lobby_channel_leave;
    void lobby_channel_leave() override;
    std::function<std::int32_t()> on_lobby_game_room;
    std::int32_t lobby_game_room() override;
    std::function<void()> on_lobby_room_leave;
    void lobby_room_leave() override;
    std::function<void(std::int32_t)> on_lobby_room_list_kind;
    void lobby_room_list_kind(std::int32_t kind) override;
    std::function<void()> on_network_modules_start;
    void network_modules_start() override;
    std::function<std::int32_t(std::int32_t, std::int32_t, std::int32_t)> on_lobby_game_create;
    std::int32_t lobby_game_create(std::int32_t mission, std::int32_t agents,
                                   std::int32_t filter) override;
    std::function<void(std::int32_t&)> on_lobby_update;
    void lobby_update(std::int32_t& state) override;
    std::function<void()> on_lobby_game_cleanup;
    void lobby_game_cleanup() override;
    std::function<LobbyGameInfo(std::int32_t)> on_lobby_game_info;
    LobbyGameInfo lobby_game_info(std::int32_t game) override;
    std::function<std::optional<LobbyGame>(std::int32_t)> on_lobby_game_entry;
    std::optional<LobbyGame> lobby_game_entry(std::int32_t index) override;
    std::function<std::vector<LobbyGame>()> on_lobby_game_cache;
    std::vector<LobbyGame> lobby_game_cache() override;
    std::function<std::int32_t(std::int32_t)> on_lobby_game_join;
    std::int32_t lobby_game_join(std::int32_t game) override;
    std::function<void()> on_lobby_game_join_end;
    void lobby_game_join_end() override;
    std::function<void(std::int32_t)> on_set_lobby_state;
    void set_lobby_state(std::int32_t state) override;
    std::function<void()> on_lobby_game_data_update;
    void lobby_game_data_update() override;
    std::function<std::optional<std::int32_t>()> on_lobby_level_info;
    std::optional<std::int32_t> lobby_level_info() override;
    std::function<std::uint64_t()> on_lobby_join_clock;
    std::uint64_t lobby_join_clock() override;
    std::function<std::int32_t()> on_session_account_id;
    std::int32_t session_account_id() override;
    std::function<std::vector<LobbyGame>()> on_lobby_game_list;
    std::vector<LobbyGame> lobby_game_list() override;
    std::function<bool(const std::string&, std::int32_t)> on_lobby_chat_send;
    bool lobby_chat_send(const std::string& text, std::int32_t channel) override;
    std::function<std::vector<ChatLine>()> on_lobby_chat_records;
    std::vector<ChatLine> lobby_chat_records() override;
    std::function<std::int32_t()> on_chat_history_lines;
    std::int32_t chat_history_lines() override;
    std::function<std::vector<LobbyPlayer>()> on_lobby_player_list;
    std::vector<LobbyPlayer> lobby_player_list() override;
    std::function<void()> on_lobby_contacts;
    void lobby_contacts() override;
    std::function<void()> on_lobby_contacts_end;
    void lobby_contacts_end() override;
    std::function<std::vector<LobbyPlayer>()> on_buddy_list;
    std::vector<LobbyPlayer> buddy_list() override;
    std::function<bool(std::int32_t)> on_buddy_remove;
    bool buddy_remove(std::int32_t account) override;
    std::function<std::int32_t(const std::string&)> on_lobby_account_id;
    std::int32_t lobby_account_id(const std::string& name) override;
    std::function<bool(std::int32_t)> on_buddy_add;
    bool buddy_add(std::int32_t account) override;
    std::function<std::optional<std::int32_t>(std::int32_t)> on_account_rank;
    std::optional<std::int32_t> account_rank(std::int32_t account) override;
    std::function<void()> on_lobby_agent_updated;
    void lobby_agent_updated() override;
    std::function<bool(std::int32_t, AgentRecordBytes&)> on_account_stats;
    bool account_stats(std::int32_t account, AgentRecordBytes& record) override;
    std::function<bool()> on_cell_is_leader;
    bool cell_is_leader() override;
    std::function<bool()> on_my_cells;
    bool my_cells() override;
    std::function<std::string()> on_cell_name;
    std::string cell_name() override;
    std::function<void(std::string&, std::int32_t)> on_cell_by_id;
    void cell_by_id(std::string& name, std::int32_t cell) override;
    std::function<bool(std::int32_t)> on_cell_is_member;
    bool cell_is_member(std::int32_t account) override;
    std::function<bool(std::int32_t)> on_contacts_test;
    bool contacts_test(std::int32_t account) override;
    std::function<bool(std::int32_t)> on_cell_invite;
    bool cell_invite(std::int32_t account) override;
    std::function<bool(const std::string&)> on_cell_create;
    bool cell_create(const std::string& name) override;
    std::function<bool()> on_cell_member_lists;
    bool cell_member_lists() override;
    std::function<void()> on_cell_member_lists_release;
    void cell_member_lists_release() override;
    std::function<std::vector<CellMember>()> on_cell_member_list;
    std::vector<CellMember> cell_member_list() override;
    std::function<std::string()> on_cell_message;
    std::string cell_message() override;
    std::function<bool(const std::string&)> on_cell_message_update;
    bool cell_message_update(const std::string& text) override;
    std::function<bool()> on_cell_resign;
    bool cell_resign() override;
    std::function<bool(std::int32_t)> on_cell_member_remove;
    bool cell_member_remove(std::int32_t account) override;
    std::function<bool()> on_lobby_game_started;
    bool lobby_game_started() override;
    std::function<void(const std::string&)> on_lobby_game_password;
    void lobby_game_password(const std::string& password) override;
    std::function<void(std::uint32_t, std::int32_t, const std::string&)> on_profile_string_store;
    void profile_string_store(std::uint32_t agent, std::int32_t offset,
                              const std::string& text) override;
    std::function<void(std::int32_t)> on_other_players_reset;
    void other_players_reset(std::int32_t spare) override;
    std::function<void(std::uint32_t, std::int32_t, std::int32_t, std::int32_t)>
        on_agent_level_state;
    void agent_level_state(std::uint32_t agent, std::int32_t level, std::int32_t state,
                           std::int32_t value) override;
    std::function<bool()> on_lan_session_present;
    bool lan_session_present() override;
    std::function<bool()> on_lan_session_busy;
    bool lan_session_busy() override;
    std::function<bool(const GuiHost::LanHostRequest&)> on_lan_host;
    bool lan_host(const GuiHost::LanHostRequest& request) override;
    std::function<void(std::int32_t)> on_lan_browse;
    void lan_browse(std::int32_t on) override;
    std::function<std::vector<GuiHost::LanGame>()> on_lan_games;
    std::vector<GuiHost::LanGame> lan_games() override;
    std::function<bool(std::uint64_t)> on_lan_join;
    bool lan_join(std::uint64_t game) override;
    std::function<GuiHost::LanJoin()> on_lan_join_state;
    GuiHost::LanJoin lan_join_state() override;
    std::function<void()> on_lan_join_cancel;
    void lan_join_cancel() override;
    std::function<std::optional<std::string>()> on_lan_refusal_text;
    std::optional<std::string> lan_refusal_text() override;
    std::function<void()> on_lan_poll;
    void lan_poll() override;
    std::function<std::uint64_t()> on_lan_clock;
    std::uint64_t lan_clock() override;
    std::function<std::int32_t()> on_pda_quip_count;
    std::int32_t pda_quip_count() override;
    std::function<QuipRecord(std::int32_t)> on_pda_quip_record;
    QuipRecord pda_quip_record(std::int32_t index) override;
    std::function<void(std::int32_t)> on_pda_quip_replayed;
    void pda_quip_replayed(std::int32_t index) override;
    std::function<void(std::int32_t, std::int32_t, const std::string&, std::int32_t)>
        on_radio_log_sound;
    void radio_log_sound(std::int32_t mode, std::int32_t kind, const std::string& sound,
                         std::int32_t value) override;
    std::function<void(const std::string&)> on_subtitle_voice;
    void subtitle_voice(const std::string& subtitle) override;
    std::function<bool()> on_ziri_archive_present;
    bool ziri_archive_present() override;
    std::function<std::int32_t(std::int32_t, const std::string&)> on_ziri_member_lookup;
    std::int32_t ziri_member_lookup(std::int32_t archive, const std::string& member) override;
    std::function<std::int32_t(std::uint32_t, std::int32_t, std::int32_t, std::int32_t)>
        on_agent_ziri_unlock;
    std::int32_t agent_ziri_unlock(std::uint32_t agent, std::int32_t level, std::int32_t category,
                                   std::int32_t item) override;
    std::function<std::int32_t(std::uint32_t, std::int32_t, std::int32_t, std::int32_t)>
        on_agent_ziri_viewed;
    std::int32_t agent_ziri_viewed(std::uint32_t agent, std::int32_t level, std::int32_t category,
                                   std::int32_t item) override;
    std::function<GuiHost::BitmapTexture(std::int32_t, const std::string&)> on_load_bitmap_texture;
    GuiHost::BitmapTexture load_bitmap_texture(std::int32_t source,
                                               const std::string& file) override;
    std::function<void(std::int32_t)> on_release_bitmap_texture;
    void release_bitmap_texture(std::int32_t texture) override;
    std::function<bool()> on_has_equipment_player;
    bool has_equipment_player() override;
    std::function<std::int32_t()> on_held_weapon;
    std::int32_t held_weapon() override;
    std::function<InventorySlots()> on_inventory_slots;
    InventorySlots inventory_slots() override;
    std::function<std::vector<ItemEntry>()> on_item_list;
    std::vector<ItemEntry> item_list() override;
    std::function<std::uint8_t(std::int32_t)> on_weapon_slot_class;
    std::uint8_t weapon_slot_class(std::int32_t item) override;
    std::function<bool(std::int32_t)> on_is_held_weapon;
    bool is_held_weapon(std::int32_t item) override;
    std::function<void(std::int32_t)> on_equip_weapon;
    void equip_weapon(std::int32_t item) override;
    std::function<bool()> on_goggles_active;
    bool goggles_active() override;
    std::function<void()> on_goggles_toggle;
    void goggles_toggle() override;
    std::function<std::int32_t(std::int32_t)> on_player_clips;
    std::int32_t player_clips(std::int32_t base_clips) override;
    std::function<void()> on_holster_weapon;
    void holster_weapon() override;
    std::function<std::int32_t(std::int32_t)> on_spare_rounds;
    std::int32_t spare_rounds(std::int32_t slot_class) override;
    std::function<std::int32_t(std::int32_t)> on_clip_rounds;
    std::int32_t clip_rounds(std::int32_t slot_class) override;
    std::function<bool(std::int32_t)> on_weapon_clip_test;
    bool weapon_clip_test(std::int32_t item) override;
    std::function<std::optional<std::uint32_t>()> on_icon_hand_skeleton;
    std::optional<std::uint32_t> icon_hand_skeleton() override;
    std::function<GuiHost::WeaponRecord(std::int32_t)> on_weapon_record;
    GuiHost::WeaponRecord weapon_record(std::int32_t item) override;
    std::function<void(std::int32_t)> on_weapon_model_preload;
    void weapon_model_preload(std::int32_t item) override;
    std::function<std::optional<std::string>(std::int32_t)> on_item_name;
    std::optional<std::string> item_name(std::int32_t item) override;
    std::function<std::optional<std::string>(std::int32_t)> on_item_description;
    std::optional<std::string> item_description(std::int32_t item) override;
    std::function<std::int32_t(std::int32_t)> on_item_resource_model;
    std::int32_t item_resource_model(std::int32_t item) override;
    std::function<PlayerEntry(std::int32_t)> on_player_entry;
    PlayerEntry player_entry(std::int32_t index) override;
    std::function<bool(std::int32_t, AgentRecordBytes&)> on_player_agent_record;
    bool player_agent_record(std::int32_t player, AgentRecordBytes& record) override;
    std::function<std::string(std::int32_t)> on_agent_name;
    std::string agent_name(std::int32_t player) override;
    std::function<std::int32_t(std::int32_t, std::int32_t)> on_agent_statistic;
    std::int32_t agent_statistic(std::int32_t player, std::int32_t statistic) override;
    std::function<AttachTable(std::int32_t)> on_player_attach_table;
    AttachTable player_attach_table(std::int32_t player) override;
    std::function<ConnectionStatus(std::int32_t)> on_player_connection_status;
    ConnectionStatus player_connection_status(std::int32_t player) override;
    std::function<void(std::vector<std::int32_t>&)> on_unlocked_weapons;
    void unlocked_weapons(std::vector<std::int32_t>& list) override;
    std::function<bool()> on_loadout_unrestricted;
    bool loadout_unrestricted() override;
    std::function<std::int32_t()> on_weapon_count;
    std::int32_t weapon_count() override;
    std::function<void(const std::vector<std::int32_t>&)> on_loadout_list;
    void loadout_list(const std::vector<std::int32_t>& list) override;
    std::function<bool()> on_dual_wield_perk;
    bool dual_wield_perk() override;
    std::function<std::string()> on_agent_rank;
    std::string agent_rank() override;
    std::function<std::optional<std::string>(const std::string&, std::int32_t)> on_string_from_pool;
    std::optional<std::string> string_from_pool(const std::string& key,
                                                std::int32_t offset) override;
    std::function<void(std::int32_t)> on_weapon_model_unload;
    void weapon_model_unload(std::int32_t item) override;
    std::function<void(const std::array<std::int32_t, 10>&, std::int32_t)>
        on_inventory_from_loadout;
    void inventory_from_loadout(const std::array<std::int32_t, 10>& loadout,
                                std::int32_t held_class) override;
    std::function<void()> on_level_start_after_loadout;
    void level_start_after_loadout() override;
    std::function<void()> on_game_resume_after_loadout;
    void game_resume_after_loadout() override;
    std::function<GuiHost::NetworkPlayer(std::int32_t)> on_network_player_map;
    GuiHost::NetworkPlayer network_player_map(std::int32_t index) override;
    std::function<bool(std::int32_t)> on_player_has_controller;
    bool player_has_controller(std::int32_t index) override;
    std::function<std::string(std::int32_t)> on_player_callout_name;
    std::string player_callout_name(std::int32_t player) override;
    std::function<void(std::int32_t)> on_kick_player;
    void kick_player(std::int32_t client) override;
    std::function<void(std::int32_t, std::int32_t)> on_set_network_player_status;
    void set_network_player_status(std::int32_t player, std::int32_t status) override;
    std::function<std::uint8_t()> on_local_player_status;
    std::uint8_t local_player_status() override;
    std::function<void(std::int32_t)> on_set_local_player_status;
    void set_local_player_status(std::int32_t status) override;
    std::function<void(std::int32_t)> on_headset_update;
    void headset_update(std::int32_t player) override;
    std::function<std::int32_t()> on_headset_owner;
    std::int32_t headset_owner() override;
    std::function<std::int32_t()> on_valid_client_count;
    std::int32_t valid_client_count() override;
    std::function<std::int32_t()> on_client_count;
    std::int32_t client_count() override;
    std::function<bool()> on_pending_world_sends;
    bool pending_world_sends() override;
    std::function<bool()> on_network_game_playing;
    bool network_game_playing() override;
    std::function<void()> on_send_play_game;
    void send_play_game() override;
    std::function<std::int32_t()> on_network_ready_byte;
    std::int32_t network_ready_byte() override;
    std::function<void(std::uint8_t)> on_set_network_ready_byte;
    void set_network_ready_byte(std::uint8_t value) override;
    std::function<void()> on_mark_game_started;
    void mark_game_started() override;
    std::function<std::int32_t()> on_disguise_skeleton_count;
    std::int32_t disguise_skeleton_count() override;
    std::function<void(std::int32_t, std::int32_t, std::int32_t)> on_add_disguise;
    void add_disguise(std::int32_t player, std::int32_t second_player,
                      std::int32_t caller) override;
    std::function<void()> on_send_agent_data;
    void send_agent_data() override;
    std::function<void(const std::string&, std::int32_t)> on_roster_player_sound;
    void roster_player_sound(const std::string& sound, std::int32_t key) override;
    std::function<std::string(std::int32_t)> on_network_rank_text;
    std::string network_rank_text(std::int32_t player) override;
    std::function<std::optional<std::string>(std::int32_t)> on_network_agent_name;
    std::optional<std::string> network_agent_name(std::int32_t player) override;
    std::function<void()> on_loadout_pending_clear;
    void loadout_pending_clear() override;
    std::function<bool()> on_port_cheats_available;
    bool port_cheats_available() override;
    std::function<std::int32_t()> on_port_cheat_row_count;
    std::int32_t port_cheat_row_count() override;
    std::function<bool(std::int32_t)> on_port_cheat_row_is_action;
    bool port_cheat_row_is_action(std::int32_t row) override;
    std::function<bool(std::int32_t)> on_port_cheat_row_state;
    bool port_cheat_row_state(std::int32_t row) override;
    std::function<bool(std::int32_t)> on_port_cheat_select;
    bool port_cheat_select(std::int32_t row) override;
    std::function<PortSettingsScreen*()> on_port_settings_page;
    PortSettingsScreen* port_settings_page() override;
    std::function<bool()> on_port_menu_available;
    bool port_menu_available() override;
    std::function<PartCache*()> on_part_cache;
    PartCache* part_cache() override;
    std::function<std::vector<std::int32_t>(std::uint32_t)> on_locked_parts;
    std::vector<std::int32_t> locked_parts(std::uint32_t agent) override;
    std::function<void(std::uint32_t, const AppearanceBlock&, const AgentRecordBytes&)>
        on_store_appearance;
    void store_appearance(std::uint32_t agent, const AppearanceBlock& appearance,
                          const AgentRecordBytes& record) override;
    std::function<void(std::uint32_t, std::int32_t, std::int32_t)> on_profile_byte_store;
    void profile_byte_store(std::uint32_t agent, std::int32_t offset, std::int32_t value) override;
    std::function<std::int32_t(const std::string&)> on_Loc_FindKey;
    std::int32_t Loc_FindKey(const std::string& key) override;
    std::function<std::string(std::int32_t)> on_Loc_GetTextById;
    std::string Loc_GetTextById(std::int32_t id) override;
    std::function<void()> on_world_pending_clear;
    void world_pending_clear() override;
    std::function<std::uint32_t(const std::string&)> on_Skl_Load;
    std::uint32_t Skl_Load(const std::string& skeleton) override;
    std::function<void(std::uint32_t, std::int32_t, std::int32_t)> on_profile_word_store;
    void profile_word_store(std::uint32_t agent, std::int32_t offset, std::int32_t value) override;
    std::function<bool(const std::string&)> on_is_quip_playing;
    bool is_quip_playing(const std::string& quip) override;
    std::function<std::vector<RatingRow>(std::uint32_t)> on_agent_rating_rows;
    std::vector<RatingRow> agent_rating_rows(std::uint32_t agent) override;
    std::function<RankRow(std::uint32_t)> on_agent_rank_row;
    RankRow agent_rank_row(std::uint32_t agent) override;
    std::function<std::int32_t(std::uint32_t, std::int32_t)> on_agent_statistic_word;
    std::int32_t agent_statistic_word(std::uint32_t agent, std::int32_t statistic) override;
    std::function<AppearanceBlock(std::uint32_t)> on_agent_appearance;
    AppearanceBlock agent_appearance(std::uint32_t agent) override;

private:
    void log_call(int slot, const char* operation, std::vector<std::string> arguments);
};

}  // namespace tovik::test

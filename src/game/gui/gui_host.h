#pragma once
// The one interface through which the GUI runtime and its screens reach the
// game: strings, fonts, screen files, the memory card and the agent profile,
// the mission HUD, vibration, sound and video options, the online lobby, the
// LAN session, the player's equipment and the network roster, the port pages
// and the string table. Its 300 operations keep a fixed order, because other
// parts of the system name them by slot number (the comment after each one).
// Every operation has a default: a neutral value, or an error naming the
// missing service and the console routine that needed it. Slots 113 and 114
// are reserved; they keep the numbering and raise an error naming the slot.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gui_host_records.h"
#include "gui_input_event.h"

namespace tovik {

// Raises "gui runtime: unhosted <what> (<address as %08x>)".
[[noreturn]] void throw_gui_runtime_unhosted(std::uint32_t address, const std::string& what);

}  // namespace tovik

namespace tovik::gui {

struct Widget;
struct GuiInterfaceDecorator;
struct GuiInputEvent;

class GuiHost {
public:
    static constexpr std::size_t kSlotCount = 300;
    static constexpr std::uint32_t kLoadedAgent = 4096;

    struct BitmapTexture {
        std::int32_t texture = -1;  // -1: nothing was loaded
        std::int32_t width = 0;
        std::uint32_t height = 0;
    };

    struct LanHostRequest {
        std::string name;
        std::int32_t mission = 0;
        std::int32_t agents = 0;
        std::uint8_t filter = 0;
    };

    struct LanGame {
        std::uint64_t id = 0;
        std::string name;
        std::int32_t mission = -1;  // -1: not advertised
        std::int32_t agents = 1;
        std::int32_t capacity = 4;
        std::array<std::uint8_t, 3> advertised{};  // copied from the advertisement in its order
    };

    enum class LanJoin : std::int32_t {
        None = 0,
        Waiting = 1,
        Joined = 2,
        Refused = 3,
        Failed = 4
    };

    // The weapon database record of an item.
    struct WeaponRecord {
        std::string name;  // a string-table key
        std::uint8_t kind = 0;
        std::uint32_t alt_model = 0;
        std::uint32_t model = 0;
        std::int32_t fire_rating = 0;
        std::int32_t damage = 0;
        std::int32_t clip = 0;
        std::int32_t clips = 0;
        std::uint8_t weapon_class = 0;
        std::uint8_t damage_kind = 0;  // 7: non-lethal
        std::uint8_t present = 0;      // 0: no record for the item
    };

    // One entry of the network game's player map.
    struct NetworkPlayer {
        std::int32_t key = 0;  // bits 24-30: the player's slot number 1-4
        std::uint8_t local = 0;
        std::uint8_t status = 0;
        std::uint8_t headset = 0;
        std::uint8_t present = 0;  // 0: the index holds no player
    };

    GuiHost() = default;
    GuiHost(const GuiHost&) = delete;
    GuiHost& operator=(const GuiHost&) = delete;
    virtual ~GuiHost();  // 0

    virtual std::optional<std::string> GetString(const std::string& key);      // 1
    virtual std::int32_t font_handle(const std::string& font_name);            // 2
    virtual std::int32_t interface_element(GuiInterfaceDecorator& reference);  // 3
    virtual std::int32_t demo_count_1302f0();                                  // 4
    virtual std::uint32_t clock_ms();                                          // 5
    virtual bool card_has_agents();                                            // 6
    virtual void refresh_card_status();                                        // 7
    virtual std::int32_t card_state(std::int32_t size);                        // 8
    virtual std::int32_t agent_save_size(std::uint32_t agent);                 // 9
    virtual std::uint32_t current_agent();                                     // 10
    virtual std::uint32_t network_debrief_agent(std::int32_t client);          // 11
    virtual std::int32_t network_debrief_local_index();                        // 12
    virtual std::int32_t network_debrief_statistic(std::int32_t client,
                                                   std::int32_t statistic);  // 13
    virtual void profile_select(std::uint32_t agent);                        // 14
    virtual void play_music(std::int32_t track);                             // 15
    // The port menu passes 100 as its second argument; everyone else none.
    virtual void world_fader(std::int32_t on, std::int32_t amount = 0);  // 16
    virtual void wait_begin();                                           // 17
    virtual void wait_end();                                             // 18
    virtual std::int32_t host_popup_open(std::int32_t kind, const std::optional<std::string>& title,
                                         const std::optional<std::string>& message, Widget* owner,
                                         std::int32_t value);                      // 19
    virtual void host_popup_close(std::int32_t popup);                             // 20
    virtual bool host_popup_open_query(std::int32_t popup);                        // 21
    virtual bool play_widget_sound(std::int32_t code, Widget* widget, bool stop);  // 22
    virtual void pad_reset();                                                      // 23
    virtual void adjust_layout(GuiTextLayout& layout);                             // 24
    virtual void filter_text(std::string& text);                                   // 25
    virtual Widget* host_screen_create(const std::string& screen,
                                       const std::optional<std::string>& widget_name);  // 26
    virtual bool host_screen_release(Widget* widget);                                   // 27
    virtual std::optional<std::vector<std::uint8_t>> resource_lookup(
        const std::string& name);  // 28
    virtual std::vector<std::uint8_t> stream_open(const std::string& name,
                                                  std::int32_t kind);  // 29
    virtual GuiKeyEvent keyboard_poll();                               // 30
    virtual std::int32_t default_font();                               // 31
    virtual std::uint8_t font_line_height(std::int32_t font);          // 32
    virtual std::int32_t text_width(std::int32_t font, const std::string& text,
                                    std::int32_t count);  // 33
    virtual std::int32_t agent_load(std::uint32_t agent, const std::string& file_name,
                                    std::int32_t card_slot);                      // 34
    virtual void agent_loaded(std::uint32_t agent);                               // 35
    virtual bool suppress_widget_class(const std::string& class_name);            // 36
    virtual std::optional<std::string> profile_agent_name(std::uint32_t agent);   // 37
    virtual std::optional<std::string> profile_rank_string(std::uint32_t agent);  // 38
    virtual std::int32_t profile_clp(std::uint32_t agent);                        // 39
    virtual std::int32_t profile_level_completed(std::uint32_t agent,
                                                 const std::string& level);  // 40
    virtual std::int32_t profile_level_bonus(std::uint32_t agent, std::int32_t level,
                                             std::int32_t item);                      // 41
    virtual std::vector<LevelRecord> agent_level_records(std::uint32_t agent);        // 42
    virtual std::string profile_lookup(std::uint32_t agent, const std::string& key);  // 43
    virtual bool profile_flag(std::uint32_t agent, const std::string& name);          // 44
    virtual std::vector<std::int32_t> profile_bonus_vector(std::uint32_t agent,
                                                           std::int32_t row);  // 45
    virtual std::vector<BonusItem> profile_bonus_items(std::uint32_t agent, std::int32_t row,
                                                       std::int32_t index);  // 46
    virtual std::vector<ObjectiveRow> level_objective_rows(std::uint32_t agent,
                                                           const std::string& level);  // 47
    virtual std::vector<RankRow> rank_registry();                                      // 48
    virtual std::vector<DossierRow> dossier_registry();                                // 49
    virtual std::string string_table_key(std::int32_t id);                             // 50
    virtual std::int32_t mission_start(std::uint32_t agent, std::int32_t level,
                                       std::int32_t category, std::int32_t item,
                                       std::uint8_t mark);                                     // 51
    virtual std::uint8_t profile_byte(std::uint32_t agent, std::int32_t offset);               // 52
    virtual std::int32_t profile_word(std::uint32_t agent, std::int32_t offset);               // 53
    virtual std::string profile_string(std::uint32_t agent, std::int32_t offset);              // 54
    virtual std::int32_t card_create_directory();                                              // 55
    virtual std::int32_t card_format();                                                        // 56
    virtual void card_remove_entry(const std::string& entry);                                  // 57
    virtual void card_rename_entry(const std::string& old_name, const std::string& new_name);  // 58
    virtual bool card_find_entry(const std::string& entry);                                    // 59
    virtual std::int32_t save_agent_profile(std::uint32_t agent);                              // 60
    virtual std::uint32_t agent_create(std::int32_t agent, std::int32_t a, std::uint32_t b);   // 61
    virtual void rename_agent(std::uint32_t agent, const std::string& new_name);               // 62
    virtual std::int32_t options_file(OptionsRecord& options);                                 // 63
    virtual void card_wait_poll();                                                             // 64
    virtual float mission_clock();                                                             // 65
    virtual std::int32_t mission_par_time();                                                   // 66
    virtual bool has_objective_manager();                                                      // 67
    virtual std::vector<ObjectiveRecord> objective_records(std::int32_t kind, std::int32_t count,
                                                           std::uint8_t flag);  // 68
    virtual std::int32_t objective_total();                                     // 69
    virtual void objective_select(std::int32_t index);                          // 70
    virtual void hud_map_open();                                                // 71
    virtual void hud_map_close();                                               // 72
    virtual void hud_map_reset();                                               // 73
    virtual void hud_map_hold();                                                // 74
    virtual bool hud_map_previous_waypoint();                                   // 75
    virtual bool hud_map_next_waypoint();                                       // 76
    virtual void hud_map_release();                                             // 77
    virtual void pad_reset_mask(std::int32_t mask);                             // 78
    virtual void game_sound_pause(std::int32_t paused);                         // 79
    virtual void hud_ticker_visible(std::int32_t visible);                      // 80
    virtual void mission_end_request(std::int32_t code);                        // 81
    virtual bool network_quit_answer(Widget* widget, std::int32_t button,
                                     const GuiInputEvent* event);  // 82
    virtual void pad_vibration_stop();                             // 83
    virtual void pad_vibration_start(std::int32_t port, std::int32_t a, std::int32_t b,
                                     std::int32_t c, float seconds);             // 84
    virtual void pad_vibration_update(float elapsed);                            // 85
    virtual void pad_vibration_enable(std::int32_t on);                          // 86
    virtual bool has_options_player();                                           // 87
    virtual void set_player_option(std::int32_t option, std::int32_t value);     // 88
    virtual bool has_sound();                                                    // 89
    virtual void set_channel_volume(std::int32_t channel, std::int32_t volume);  // 90
    virtual void set_output_mode(std::int32_t mode);                             // 91
    virtual void play_options_sound(std::int32_t kind, std::int32_t channel,
                                    const std::string& sound);                           // 92
    virtual void options_sleep();                                                        // 93
    virtual void options_wake();                                                         // 94
    virtual void app_suspend(std::int32_t value);                                        // 95
    virtual void app_resume();                                                           // 96
    virtual bool boot_video_mode();                                                      // 97
    virtual void set_video_mode(std::uint8_t mode);                                      // 98
    virtual void options_screen_woken(Widget* widget);                                   // 99
    virtual bool options_button(Widget* widget, Widget* pressed, std::int32_t message);  // 100
    virtual bool online_available();                                                     // 101
    virtual bool has_server_profiles();                                                  // 102
    virtual std::vector<OnlineServerProfile> server_profiles();                          // 103
    virtual bool remove_server_profile(std::int32_t index);                              // 104
    virtual bool edit_server_profile(std::int32_t index, const std::string& name,
                                     const std::string& address);                // 105
    virtual bool lobby_present();                                                // 106
    virtual bool online_start();                                                 // 107
    virtual void music_stop();                                                   // 108
    virtual void card_wait();                                                    // 109
    virtual std::int32_t network_config_list(std::vector<NetworkConfig>& list);  // 110
    virtual void lobby_disconnect();                                             // 111
    virtual std::int32_t lobby_error_code();                                     // 112
    virtual void reserved_113();                                                 // 113
    virtual void reserved_114();                                                 // 114
    virtual bool universe_request();                                             // 115
    virtual bool universe_server_connect(std::int32_t index,
                                         std::vector<std::string>& list);         // 116
    virtual bool universe_select(std::int32_t index);                             // 117
    virtual bool default_universe();                                              // 118
    virtual std::int32_t universe_request_end();                                  // 119
    virtual std::string lobby_setting(const std::string& key);                    // 120
    virtual void policy_request();                                                // 121
    virtual std::int32_t announcement_download(std::vector<std::string>& rows);   // 122
    virtual std::int32_t policy_download(std::int32_t which, std::string& text);  // 123
    virtual void policy_request_end();                                            // 124
    virtual std::int32_t online_leave(std::int32_t reason);                       // 125
    virtual bool lobby_poll(std::string& notice);                                 // 126
    virtual bool lobby_poll_state();                                              // 127
    virtual bool lobby_ready();                                                   // 128
    virtual bool universe_list_request(std::vector<std::string>& list);           // 129
    virtual std::int32_t lobby_message_count();                                   // 130
    virtual LobbyMessage lobby_message(std::int32_t index);                       // 131
    virtual void lobby_message_answer(std::int32_t index, std::int32_t answer);   // 132
    virtual void lobby_message_store(std::int32_t index);                         // 133
    virtual bool lobby_messages_changed();                                        // 134
    virtual void set_lobby_messages_changed(std::int32_t flag);                   // 135
    virtual void lobby_message_colours(std::int32_t row, std::array<float, 4>& first,
                                       std::array<float, 4>& second);  // 136
    virtual std::int32_t account_login(const std::string& name,
                                       const std::string& password);  // 137
    virtual std::int32_t account_register(const std::string& name,
                                          const std::string& password);  // 138
    virtual std::int32_t account_check(const std::string& name,
                                       const std::string& password);  // 139
    virtual std::int32_t lobby_channel_join();                        // 140
    virtual std::int32_t lobby_state();                               // 141
    virtual bool lobby_mission_channel(std::int32_t mission);         // 142
    virtual std::int32_t lobby_records_to_agent();                    // 143
    virtual void lobby_channel_leave();                               // 144
    virtual std::int32_t lobby_game_room();                           // 145
    virtual void lobby_room_leave();                                  // 146
    virtual void lobby_room_list_kind(std::int32_t kind);             // 147
    virtual void network_modules_start();                             // 148
    virtual std::int32_t lobby_game_create(std::int32_t mission, std::int32_t agents,
                                           std::int32_t filter);                  // 149
    virtual void lobby_update(std::int32_t& state);                               // 150
    virtual void lobby_game_cleanup();                                            // 151
    virtual LobbyGameInfo lobby_game_info(std::int32_t game);                     // 152
    virtual std::optional<LobbyGame> lobby_game_entry(std::int32_t index);        // 153
    virtual std::vector<LobbyGame> lobby_game_cache();                            // 154
    virtual std::int32_t lobby_game_join(std::int32_t game);                      // 155
    virtual void lobby_game_join_end();                                           // 156
    virtual void set_lobby_state(std::int32_t state);                             // 157
    virtual void lobby_game_data_update();                                        // 158
    virtual std::optional<std::int32_t> lobby_level_info();                       // 159
    virtual std::uint64_t lobby_join_clock();                                     // 160
    virtual std::int32_t session_account_id();                                    // 161
    virtual std::vector<LobbyGame> lobby_game_list();                             // 162
    virtual bool lobby_chat_send(const std::string& text, std::int32_t channel);  // 163
    virtual std::vector<ChatLine> lobby_chat_records();                           // 164
    virtual std::int32_t chat_history_lines();                                    // 165
    virtual std::vector<LobbyPlayer> lobby_player_list();                         // 166
    virtual void lobby_contacts();                                                // 167
    virtual void lobby_contacts_end();                                            // 168
    virtual std::vector<LobbyPlayer> buddy_list();                                // 169
    virtual bool buddy_remove(std::int32_t account);                              // 170
    virtual std::int32_t lobby_account_id(const std::string& name);               // 171
    virtual bool buddy_add(std::int32_t account);                                 // 172
    virtual std::optional<std::int32_t> account_rank(std::int32_t account);       // 173
    virtual void lobby_agent_updated();                                           // 174
    virtual bool account_stats(std::int32_t account, AgentRecordBytes& record);   // 175
    virtual bool cell_is_leader();                                                // 176
    virtual bool my_cells();                                                      // 177
    virtual std::string cell_name();                                              // 178
    virtual void cell_by_id(std::string& name, std::int32_t cell);                // 179
    virtual bool cell_is_member(std::int32_t account);                            // 180
    virtual bool contacts_test(std::int32_t account);                             // 181
    virtual bool cell_invite(std::int32_t account);                               // 182
    virtual bool cell_create(const std::string& name);                            // 183
    virtual bool cell_member_lists();                                             // 184
    virtual void cell_member_lists_release();                                     // 185
    virtual std::vector<CellMember> cell_member_list();                           // 186
    virtual std::string cell_message();                                           // 187
    virtual bool cell_message_update(const std::string& text);                    // 188
    virtual bool cell_resign();                                                   // 189
    virtual bool cell_member_remove(std::int32_t account);                        // 190
    virtual bool lobby_game_started();                                            // 191
    virtual void lobby_game_password(const std::string& password);                // 192
    virtual void profile_string_store(std::uint32_t agent, std::int32_t offset,
                                      const std::string& text);  // 193
    virtual void other_players_reset(std::int32_t spare);        // 194
    virtual void agent_level_state(std::uint32_t agent, std::int32_t level, std::int32_t state,
                                   std::int32_t value);      // 195
    virtual bool lan_session_present();                      // 196
    virtual bool lan_session_busy();                         // 197
    virtual bool lan_host(const LanHostRequest& request);    // 198
    virtual void lan_browse(std::int32_t on);                // 199
    virtual std::vector<LanGame> lan_games();                // 200
    virtual bool lan_join(std::uint64_t game);               // 201
    virtual LanJoin lan_join_state();                        // 202
    virtual void lan_join_cancel();                          // 203
    virtual std::optional<std::string> lan_refusal_text();   // 204
    virtual void lan_poll();                                 // 205
    virtual std::uint64_t lan_clock();                       // 206
    virtual std::int32_t pda_quip_count();                   // 207
    virtual QuipRecord pda_quip_record(std::int32_t index);  // 208
    virtual void pda_quip_replayed(std::int32_t index);      // 209
    virtual void radio_log_sound(std::int32_t mode, std::int32_t kind, const std::string& sound,
                                 std::int32_t value);          // 210
    virtual void subtitle_voice(const std::string& subtitle);  // 211
    virtual bool ziri_archive_present();                       // 212
    virtual std::int32_t ziri_member_lookup(std::int32_t archive,
                                            const std::string& member);  // 213
    virtual std::int32_t agent_ziri_unlock(std::uint32_t agent, std::int32_t level,
                                           std::int32_t category, std::int32_t item);  // 214
    virtual std::int32_t agent_ziri_viewed(std::uint32_t agent, std::int32_t level,
                                           std::int32_t category, std::int32_t item);         // 215
    virtual BitmapTexture load_bitmap_texture(std::int32_t source, const std::string& file);  // 216
    virtual void release_bitmap_texture(std::int32_t texture);                                // 217
    virtual bool has_equipment_player();                                                      // 218
    virtual std::int32_t held_weapon();                                                       // 219
    virtual InventorySlots inventory_slots();                                                 // 220
    virtual std::vector<ItemEntry> item_list();                                               // 221
    virtual std::uint8_t weapon_slot_class(std::int32_t item);                                // 222
    virtual bool is_held_weapon(std::int32_t item);                                           // 223
    virtual void equip_weapon(std::int32_t item);                                             // 224
    virtual bool goggles_active();                                                            // 225
    virtual void goggles_toggle();                                                            // 226
    virtual std::int32_t player_clips(std::int32_t base_clips);                               // 227
    virtual void holster_weapon();                                                            // 228
    virtual std::int32_t spare_rounds(std::int32_t slot_class);                               // 229
    virtual std::int32_t clip_rounds(std::int32_t slot_class);                                // 230
    virtual bool weapon_clip_test(std::int32_t item);                                         // 231
    virtual std::optional<std::uint32_t> icon_hand_skeleton();                                // 232
    virtual WeaponRecord weapon_record(std::int32_t item);                                    // 233
    virtual void weapon_model_preload(std::int32_t item);                                     // 234
    virtual std::optional<std::string> item_name(std::int32_t item);                          // 235
    virtual std::optional<std::string> item_description(std::int32_t item);                   // 236
    virtual std::int32_t item_resource_model(std::int32_t item);                              // 237
    virtual PlayerEntry player_entry(std::int32_t index);                                     // 238
    virtual bool player_agent_record(std::int32_t player, AgentRecordBytes& record);          // 239
    virtual std::string agent_name(std::int32_t player);                                      // 240
    virtual std::int32_t agent_statistic(std::int32_t player, std::int32_t statistic);        // 241
    virtual AttachTable player_attach_table(std::int32_t player);                             // 242
    virtual ConnectionStatus player_connection_status(std::int32_t player);                   // 243
    virtual void unlocked_weapons(std::vector<std::int32_t>& list);                           // 244
    virtual bool loadout_unrestricted();                                                      // 245
    virtual std::int32_t weapon_count();                                                      // 246
    virtual void loadout_list(const std::vector<std::int32_t>& list);                         // 247
    virtual bool dual_wield_perk();                                                           // 248
    virtual std::string agent_rank();                                                         // 249
    virtual std::optional<std::string> string_from_pool(const std::string& key,
                                                        std::int32_t offset);  // 250
    virtual void weapon_model_unload(std::int32_t item);                       // 251
    virtual void inventory_from_loadout(const std::array<std::int32_t, 10>& loadout,
                                        std::int32_t held_class);                      // 252
    virtual void level_start_after_loadout();                                          // 253
    virtual void game_resume_after_loadout();                                          // 254
    virtual NetworkPlayer network_player_map(std::int32_t index);                      // 255
    virtual bool player_has_controller(std::int32_t index);                            // 256
    virtual std::string player_callout_name(std::int32_t player);                      // 257
    virtual void kick_player(std::int32_t client);                                     // 258
    virtual void set_network_player_status(std::int32_t player, std::int32_t status);  // 259
    virtual std::uint8_t local_player_status();                                        // 260
    virtual void set_local_player_status(std::int32_t status);                         // 261
    virtual void headset_update(std::int32_t player);                                  // 262
    virtual std::int32_t headset_owner();                                              // 263
    virtual std::int32_t valid_client_count();                                         // 264
    virtual std::int32_t client_count();                                               // 265
    virtual bool pending_world_sends();                                                // 266
    virtual bool network_game_playing();                                               // 267
    virtual void send_play_game();                                                     // 268
    virtual std::int32_t network_ready_byte();                                         // 269
    virtual void set_network_ready_byte(std::uint8_t value);                           // 270
    virtual void mark_game_started();                                                  // 271
    virtual std::int32_t disguise_skeleton_count();                                    // 272
    virtual void add_disguise(std::int32_t player, std::int32_t second_player,
                              std::int32_t caller);                                // 273
    virtual void send_agent_data();                                                // 274
    virtual void roster_player_sound(const std::string& sound, std::int32_t key);  // 275
    virtual std::string network_rank_text(std::int32_t player);                    // 276
    virtual std::optional<std::string> network_agent_name(std::int32_t player);    // 277
    virtual void loadout_pending_clear();                                          // 278
    virtual bool port_cheats_available();                                          // 279
    virtual std::int32_t port_cheat_row_count();                                   // 280
    virtual bool port_cheat_row_is_action(std::int32_t row);                       // 281
    virtual bool port_cheat_row_state(std::int32_t row);                           // 282
    virtual bool port_cheat_select(std::int32_t row);                              // 283
    virtual PortSettingsScreen* port_settings_page();                              // 284
    virtual bool port_menu_available();                                            // 285
    virtual PartCache* part_cache();                                               // 286
    virtual std::vector<std::int32_t> locked_parts(std::uint32_t agent);           // 287
    virtual void store_appearance(std::uint32_t agent, const AppearanceBlock& appearance,
                                  const AgentRecordBytes& record);  // 288
    virtual void profile_byte_store(std::uint32_t agent, std::int32_t offset,
                                    std::int32_t value);          // 289
    virtual std::int32_t Loc_FindKey(const std::string& key);     // 290
    virtual std::string Loc_GetTextById(std::int32_t id);         // 291
    virtual void world_pending_clear();                           // 292
    virtual std::uint32_t Skl_Load(const std::string& skeleton);  // 293
    virtual void profile_word_store(std::uint32_t agent, std::int32_t offset,
                                    std::int32_t value);                                     // 294
    virtual bool is_quip_playing(const std::string& quip);                                   // 295
    virtual std::vector<RatingRow> agent_rating_rows(std::uint32_t agent);                   // 296
    virtual RankRow agent_rank_row(std::uint32_t agent);                                     // 297
    virtual std::int32_t agent_statistic_word(std::uint32_t agent, std::int32_t statistic);  // 298
    virtual AppearanceBlock agent_appearance(std::uint32_t agent);                           // 299
};

}  // namespace tovik::gui

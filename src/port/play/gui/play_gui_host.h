#pragma once
// The GUI host of a level: what the GUI runtime reaches while a level is
// played. It owns no game object; the overlay constructs it with the fonts
// and the string lookup and the level setup wires the services into its
// members before the first frame. A slot whose service was not wired raises
// "unhosted(0x<address>): <what is missing>", naming the console routine
// that needed it. Every served call appends one line to `host_log`, which
// the overlay prints once per frame; the vibration's update, which a screen
// calls every frame, only when its word changes.
//
// Game thread only.

#include <array>
#include <utility>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "gui_file.h"
#include "hud_map_camera.h"
#include "hud_markers.h"
#include "marker_observers.h"
#include "hud_objective_menu.h"
#include "gui_static_host.h"

namespace tovik {

struct EquipmentLoadoutSelection;

class CombatPlaySession;
class FrontendSession;
class GameSoundManager;
class HudObject;
class Localization;
class MissionScriptHost;
class PadVibration;
struct ScoresRow;
class WeaponDatabase;
class WeaponModelLibrary;

namespace lan {
class LanNetCore;
}

namespace gui {
class GuiRuntime;
class PortSettingsScreen;
}

// Lower-case hexadecimal without leading zeros.
std::string to_hex_string(std::uint32_t value);

// "unhosted(0x<address in lower-case hex, no leading zeros>): <what>".
[[noreturn]] void throw_play_gui_unhosted(std::uint32_t address, std::string_view what);

// A copy of a text fit for one log line: line feeds and the colour bytes
// 0x10 and 0x11 are written as escapes.
std::string escape_log_text(std::string_view text);

// The HUD map screen's camera with the waypoint selected on it, built
// with the map's models once per level.
struct HudMapState {
    HudMapCamera camera;
    MapObjectiveSelection selection;

    // An objective marker built or removed: true when the map's selection
    // changed with it (`shown` is the play session's list of shown IDs).
    bool add_objective(std::uint32_t id, std::uint8_t kind) { return selection.on_objective_added(id, kind); }
    bool remove_objective(std::uint32_t id, std::uint8_t kind, const std::vector<std::uint32_t>& shown) {
        return selection.on_objective_removed(id, kind, shown);
    }
};

class PlayGuiHost : public GuiStaticHost {
public:
    struct AgentSlot {
        std::int32_t player = 0;
        bool valid = false;
    };

    PlayGuiHost(const GuiFontSet* font_set, StringLookup lookup);
    PlayGuiHost(const PlayGuiHost&) = delete;
    PlayGuiHost& operator=(const PlayGuiHost&) = delete;

    gui::GuiRuntime* runtime = nullptr;
    std::vector<std::string> hog_names;  // members of FRONTEND/NTSC.HOG
    std::function<std::vector<std::uint8_t>(const std::string& screen)> hog_reader;
    // The screens slot 29 served in this level, parsed (and for the pause
    // menu and the port pages built) once: "<archive stem>/<file>" and
    // "PORTCHEATS/", "PORTSETTINGS/", "PORTMENU/" + file.
    std::map<std::string, GuiFile> hog_cache;
    std::function<void()> screen_event_call;
    std::function<void(bool faded)> world_fader_call;
    std::vector<std::string> host_log;
    // The vibration word the last logged update reported.
    std::optional<std::uint16_t> logged_vibration_word;
    // The Port Settings page when the level offers it (not owned); the
    // Cheats page follows the process-wide cheat menu switch.
    gui::PortSettingsScreen* port_settings_screen = nullptr;
    // The overlay's frame counter, stored at the start of each overlay step.
    std::uint64_t frame_counter = 0;
    bool port_menu = false;
    std::function<std::int64_t(std::int32_t code, std::int32_t a, std::int32_t b)> level_end_call;
    std::array<AgentSlot, 4> agent_slots{};
    PadVibration* pad_vibration = nullptr;
    std::uint64_t card_wait_polls = 0;
    // The level's sound (null: the level runs without sound); the GUI's
    // clicks play through it.
    GameSoundManager* sound = nullptr;
    // Every voice line a GUI screen asked the host to play, in order (the
    // PlayXA subtitles name their voice from it).
    std::vector<std::string> voice_lines;
    FrontendSession* frontend = nullptr;
    const Localization* strings = nullptr;
    // Writes one of the player's option bytes (the control inversions);
    // empty when the level has no player whose options the screens set.
    std::function<void(std::int32_t offset, std::int32_t value)> sound_option_call;
    AgentSlot local_player;
    std::uint32_t local_client = 0;
    bool debrief_active = false;

    // The network roster (slots 255 to 278). The LAN game's core, null
    // outside network games; the player lookup of the play session's network
    // binding (a roster index to its LAN key, none when no player holds it);
    // the combat session's player side (the kick needs a local human); the
    // callbacks the level setup installs.
    lan::LanNetCore* lan_core = nullptr;
    std::function<std::optional<std::uint32_t>(std::int32_t index)> network_roster_call;
    // The status and headset the map last read of each player 0 to 3: a
    // player the roster keeps after it left with the level's end reads as it
    // was then.
    std::array<std::pair<std::uint8_t, std::uint8_t>, 4> last_player_bytes{};
    CombatPlaySession* player_actor = nullptr;
    std::function<bool(std::int32_t index)> net_call_256;
    std::function<void(std::int32_t player, std::int32_t second_player, std::int32_t caller)> net_call_273;
    std::function<std::optional<std::string>(const std::string& agent_name)> net_call_277;
    std::function<void()> net_call_278;
    struct DisguiseCount {
        std::uint32_t count = 0;
        bool set = false;
    };
    DisguiseCount net_state_272;
    // Sends the full AgentData to the other consoles (slots 254 and 274).
    std::function<void()> agent_data_send_call;

    // The player and equipment screens (slots 218 to 254): the level's
    // weapon database (null without combat), the measured connection of a
    // player, the front end's agent answers and the level start after the
    // loadout screen; the roster byte and the weapons the loadout listed.
    const WeaponDatabase* weapon_database = nullptr;
    // The level's weapon models (null without --weapon-models).
    WeaponModelLibrary* weapon_models = nullptr;
    // The level's HUD object (its PDA quips) and mission scripts (the item
    // table); null when the level runs without them.
    HudObject* hud = nullptr;
    // The HUD map (slots 71 to 77): its state once the overlay built the
    // map, the open flag, the IAMAP screen and its player arrow, second
    // arrow, objective and selected objective nodes; the map's sprites, the
    // objective id to record number map of the radar binding, the record
    // highlighted; the ticker's room fade-out, minimum and maximum display
    // times saved while the map is open.
    std::optional<HudMapState> map_state;
    bool map_open = false;
    // Bit n: the unhosted highlight of a state-n marker was reported.
    std::uint8_t marker_states_reported = 0;
    std::optional<IeScreen> map_screen;
    HudMapNodes map_nodes{-1, -1, -1, -1};
    HudMarkerSet map_markers;
    std::map<std::uint32_t, std::uint32_t> map_records;
    std::optional<std::int32_t> highlighted;
    std::optional<std::array<float, 3>> ticker_times_before_map;
    // The object lookup of the map and the callouts: an object's handle and
    // position, none when there is no such object; the map camera's heading.
    struct ObjectPosition {
        const void* handle = nullptr;
        std::array<float, 4> position{};
    };
    std::function<std::optional<ObjectPosition>(std::int32_t id)> object_position_call;
    std::function<float()> hud_call_b;
    // Unhosted notes written once a level, by their tag.
    std::set<std::string> unhosted_logged;
    MissionScriptHost* mission = nullptr;
    // A network game's multiplayer scores actor of a player: the ten model
    // handles (0: empty point) of that actor's attach table, none when the
    // game has no actor of that player.
    std::function<std::optional<std::array<std::int32_t, 10>>(std::int32_t player)> player_call_a;
    std::function<gui::ConnectionStatus(std::int32_t player)> player_call_b;
    std::function<std::vector<std::int32_t>()> unlocked_weapons_call;
    std::function<bool()> dual_wield_call;
    std::function<std::optional<std::string>()> agent_rank_call;
    std::function<void()> level_start_call;
    // Hears each loadout Accept the session took (may be empty).
    std::function<void(const EquipmentLoadoutSelection&)> loadout_accept_call;
    std::uint8_t roster_flag = 0;
    std::set<std::int32_t> roster_map;
    // Outside a network game a player is listed unless the first is set and
    // the second clear (slot 239).
    struct ListedFlags {
        bool first = false;
        bool second = false;
    };
    ListedFlags listed_flags;

    // The objectives screen and the mission HUD (slots 65 to 70, 78, 80 and
    // 82): the callbacks the level setup installs (each may be empty) and
    // the briefing's par time
    // with the AWARDS level rows note (empty: there are none).
    std::function<float()> mission_cue_call;
    std::function<void(std::int32_t mask)> mission_call_78;
    std::function<bool(gui::Widget* widget, std::int32_t button, const gui::GuiInputEvent* event)>
        mission_call_82;
    struct BriefingState {
        std::optional<std::uint32_t> par_time;
        std::string awards_note;
    };
    BriefingState briefing_state;

    float mission_clock() override;                                              // 65
    std::int32_t mission_par_time() override;                                    // 66
    bool has_objective_manager() override;                                       // 67
    std::vector<gui::ObjectiveRecord> objective_records(std::int32_t kind, std::int32_t limit,
                                                   std::uint8_t flag) override;  // 68
    std::int32_t objective_total() override;                                     // 69
    void objective_select(std::int32_t number) override;                         // 70
    // While the HUD map is open the ticker shows only map texts (priority 2
    // and up) and moves them on sooner; closing restores its times.
    void hud_map_open() override;                                                // 71
    void hud_map_close() override;                                               // 72
    void hud_map_reset() override;                                               // 73
    // Hold starts the re-centring count-down; the waypoint steps select on
    // the marker list and commit; release follows the player again.
    void hud_map_hold() override;                                                // 74
    bool hud_map_previous_waypoint() override;                                   // 75
    bool hud_map_next_waypoint() override;                                       // 76
    void hud_map_release() override;                                             // 77
    // One waypoint step of slot 75 (back) or 76 (forward).
    bool step_map_waypoint(std::uint32_t tag, bool forward);
    HudMapState& map_state_required(std::uint32_t tag);
    // Once a frame while the map state is there: the first waypoint selected
    // once there is one, the L1 / R1 hold counted down to its re-centring
    // (its line to `out`), the camera following and the IAMAP screen stepped.
    void hud_map_frame(float seconds, std::uint32_t frame, std::ostream& out);
    // The opened map's pad steering: the first stick's y tilts the map
    // camera, the second's zooms it (the console's stick offsets from the
    // centre, y down). Starting and stopping send the canvas messages 16
    // and 17 and write one line each: "HUD map at frame F: the sticks steer
    // the map (message 16)" and "... the map stops at pitch P, zoom Z
    // (message 17)". Nothing while the map is closed.
    void steer_map_camera(const std::array<float, 2>& first, const std::array<float, 2>& second,
                          std::uint32_t frame, std::ostream& out);
    // The camera's frame input: the heading, the player's id and the
    // object lookup's positions.
    MapCameraFrame map_camera();
    // The selected waypoint's text on the ticker (map open), the HUD's map
    // focus on its object and the zoom fitted to it and the player.
    void map_commit();
    // The highlighted marker follows the selected waypoint.
    void map_highlight();
    void show_player_callouts();
    void clear_player_callouts();
    // The mission scripts' waypoint ids; empty without them.
    std::vector<std::int32_t> marker_waypoints();
    // The session players the HUD tracks, with their agent slots.
    std::vector<std::pair<std::int32_t, std::int32_t>> marker_players(std::uint32_t tag);
    // The map callout's name of the player of an agent slot.
    std::string map_player_callout_name(std::int32_t slot);
    // "PlayerName<slot>" from the scripts' localization or the string pool.
    std::string player_name_slot(std::int32_t slot, std::uint32_t tag);
    // A marker added while the map is open gets its callout (state 0). A
    // removed or updated target marker (states 1 and 2, every frame for each
    // tracked target) would be highlighted by a routine not hosted here: it
    // does nothing, and the first of each says so once.
    void map_marker_added(std::int32_t id, std::uint32_t state);
    MarkerView marker_action(const ObjectiveMarker& record);
    std::optional<std::string> localized_text(const std::string& key);
    // The map sprite and radar blip of an objective's record in a style.
    void objective_marker_style(std::uint32_t objective, std::int32_t style_node,
                                const std::array<float, 4>& colour);
    // Appends "<tag>: <text>" once per tag.
    void log_unhosted_once(const std::string& tag, const std::string& text);
    void pad_reset_mask(std::int32_t mask) override;                             // 78
    void hud_ticker_visible(std::int32_t visible) override;                      // 80
    bool network_quit_answer(gui::Widget* widget, std::int32_t button,
                             const gui::GuiInputEvent* event) override;          // 82
    // The objectives menu of the mission scripts, built afresh; without the
    // mission scripts "unhosted(0x<address>): <what>".
    ObjectiveMenu objective_menu(std::uint32_t address, std::string_view what) const;

    FrontendSession& frontend_required(std::uint32_t address);
    CombatPlaySession& player_actor_required(std::uint32_t address);
    PadVibration& pad_vibration_required(std::uint32_t address);

    // The play session's agents: entry n's object for slot n, an empty
    // entry a slot nobody holds. Slot 0 empty leaves the slots unused (every
    // player counts as team 0).
    void give_agent_objects(const std::array<std::optional<std::int32_t>, 4>& objects);
    bool is_session_player(std::int32_t id) const;
    std::int32_t network_team(std::int32_t id) const;

    // Slots.
    // With the front end: its card status copied into the runtime.
    void refresh_card_status() override;                                        // 7
    std::int32_t card_state(std::int32_t size) override;                        // 8
    bool play_widget_sound(std::int32_t code, gui::Widget* widget, bool stop) override;  // 22
    void card_wait_poll() override;                                             // 64
    std::int32_t player_clips(std::int32_t base_clips) override;                // 227
    void subtitle_voice(const std::string& name) override;                      // 211
    // The debrief's, the radio log's and the slide show's voices: mode 0
    // stops, 2 plays the named sound of the kind.
    void radio_log_sound(std::int32_t mode, std::int32_t kind, const std::string& name,
                         std::int32_t priority) override;                       // 210
    bool is_quip_playing(const std::string& quip) override;                     // 295
    // The pause menu's options screens: the front end's options file, the
    // level's sound and the player's option bytes.
    std::int32_t options_file(gui::OptionsRecord& options) override;            // 63
    void game_sound_pause(std::int32_t paused) override;                        // 79
    bool has_options_player() override { return static_cast<bool>(sound_option_call); }  // 87
    void set_player_option(std::int32_t option, std::int32_t value) override;   // 88
    bool has_sound() override { return sound != nullptr; }                      // 89
    void set_channel_volume(std::int32_t channel, std::int32_t volume) override;  // 90
    void set_output_mode(std::int32_t mode) override;                           // 91
    void play_options_sound(std::int32_t kind, std::int32_t request_kind,
                            const std::string& name) override;                  // 92
    std::optional<std::string> string_from_pool(const std::string& key, std::int32_t offset) override;  // 250
    std::uint32_t current_agent() override;                                     // 10
    std::uint32_t network_debrief_agent(std::int32_t client) override;          // 11
    std::int32_t network_debrief_local_index() override;                        // 12
    std::int32_t network_debrief_statistic(std::int32_t client, std::int32_t statistic) override;  // 13
    void world_fader(std::int32_t on, std::int32_t amount) override;            // 16
    void pad_reset() override;                                                  // 23
    // Empty bytes when the screen's archive exists: the runtime only asks
    // whether it does, and reads the screen with the stream open.
    std::optional<std::vector<std::uint8_t>> resource_lookup(const std::string& name) override;  // 28
    // "<screen>.GUI" from its archive through `hog_reader`, or one of the
    // port's own screens; empty when there is none.
    std::vector<std::uint8_t> stream_open(const std::string& name, std::int32_t kind) override;  // 29
    std::int32_t card_create_directory() override;                              // 55
    void card_remove_entry(const std::string& entry) override;                  // 57
    bool card_find_entry(const std::string& entry) override;                    // 59
    std::int32_t save_agent_profile(std::uint32_t agent) override;              // 60
    std::uint32_t agent_create(std::int32_t agent, std::int32_t a, std::uint32_t b) override;  // 61
    void rename_agent(std::uint32_t agent, const std::string& new_name) override;  // 62
    void mission_end_request(std::int32_t code) override;                       // 81
    void pad_vibration_stop() override;                                         // 83
    void pad_vibration_start(std::int32_t port, std::int32_t a, std::int32_t b, std::int32_t c,
                             float seconds) override;                           // 84
    void pad_vibration_update(float elapsed) override;                          // 85
    void pad_vibration_enable(std::int32_t on) override;                        // 86
    BitmapTexture load_bitmap_texture(std::int32_t source, const std::string& file) override;  // 216
    void release_bitmap_texture(std::int32_t texture) override;                 // 217
    bool port_cheats_available() override;                                      // 279
    std::int32_t port_cheat_row_count() override;                               // 280
    bool port_cheat_row_is_action(std::int32_t row) override;                   // 281
    bool port_cheat_row_state(std::int32_t row) override;                       // 282
    bool port_cheat_select(std::int32_t row) override;                          // 283
    gui::PortSettingsScreen* port_settings_page() override { return port_settings_screen; }  // 284
    bool port_menu_available() override { return port_menu; }                  // 285
    NetworkPlayer network_player_map(std::int32_t index) override;              // 255
    bool player_has_controller(std::int32_t index) override;                    // 256
    std::string player_callout_name(std::int32_t player) override;              // 257
    void kick_player(std::int32_t client) override;                             // 258
    void set_network_player_status(std::int32_t player, std::int32_t status) override;  // 259
    std::uint8_t local_player_status() override;                                // 260
    void set_local_player_status(std::int32_t status) override;                 // 261
    void headset_update(std::int32_t player) override;                          // 262
    std::int32_t headset_owner() override;                                      // 263
    std::int32_t valid_client_count() override;                                 // 264
    std::int32_t client_count() override;                                       // 265
    bool pending_world_sends() override;                                        // 266
    bool network_game_playing() override;                                       // 267
    void send_play_game() override;                                             // 268
    std::int32_t network_ready_byte() override;                                 // 269
    void set_network_ready_byte(std::uint8_t value) override;                   // 270
    void mark_game_started() override;                                          // 271
    std::int32_t disguise_skeleton_count() override;                            // 272
    void add_disguise(std::int32_t player, std::int32_t second_player, std::int32_t caller) override;  // 273
    void send_agent_data() override;                                            // 274
    void roster_player_sound(const std::string& sound, std::int32_t key) override;  // 275
    std::string network_rank_text(std::int32_t player) override;                // 276
    std::optional<std::string> network_agent_name(std::int32_t player) override;  // 277
    void loadout_pending_clear() override;                                      // 278

    std::optional<std::string> profile_agent_name(std::uint32_t agent) override;  // 37
    std::vector<std::int32_t> profile_bonus_vector(std::uint32_t agent, std::int32_t row) override;  // 45
    std::uint8_t profile_byte(std::uint32_t agent, std::int32_t offset) override;  // 52
    std::int32_t profile_word(std::uint32_t agent, std::int32_t offset) override;  // 53
    std::string profile_string(std::uint32_t agent, std::int32_t offset) override;  // 54
    bool ziri_archive_present() override;                                       // 212
    std::int32_t ziri_member_lookup(std::int32_t archive, const std::string& member) override;  // 213
    std::int32_t pda_quip_count() override;                                     // 207
    gui::QuipRecord pda_quip_record(std::int32_t index) override;               // 208
    void pda_quip_replayed(std::int32_t index) override;                        // 209
    bool has_equipment_player() override;                                       // 218
    // The equipment pane: the combat session's player inventory and the
    // mission scripts' item list.
    std::int32_t held_weapon() override;                                        // 219
    gui::InventorySlots inventory_slots() override;                             // 220
    std::vector<gui::ItemEntry> item_list() override;                           // 221
    bool is_held_weapon(std::int32_t item) override;                            // 223
    void equip_weapon(std::int32_t item) override;                              // 224
    bool goggles_active() override;                                             // 225
    void goggles_toggle() override;                                             // 226
    void holster_weapon() override;                                             // 228
    std::int32_t spare_rounds(std::int32_t slot_class) override;                // 229
    std::int32_t clip_rounds(std::int32_t slot_class) override;                 // 230
    bool weapon_clip_test(std::int32_t item) override;                          // 231
    // The hand icon's model, loaded by name from the weapon models.
    std::optional<std::uint32_t> icon_hand_skeleton() override;                 // 232
    void weapon_model_preload(std::int32_t item) override;                      // 234
    void weapon_model_unload(std::int32_t item) override;                       // 251
    std::optional<std::string> item_name(std::int32_t item) override;           // 235
    std::optional<std::string> item_description(std::int32_t item) override;    // 236
    std::int32_t item_resource_model(std::int32_t item) override;               // 237
    std::uint8_t weapon_slot_class(std::int32_t item) override;                 // 222
    WeaponRecord weapon_record(std::int32_t item) override;                     // 233
    gui::PlayerEntry player_entry(std::int32_t index) override;                      // 238
    bool player_agent_record(std::int32_t player, gui::AgentRecordBytes& record) override;  // 239
    std::string agent_name(std::int32_t player) override;                       // 240
    std::int32_t agent_statistic(std::int32_t player, std::int32_t statistic) override;  // 241
    gui::AttachTable player_attach_table(std::int32_t player) override;         // 242
    gui::ConnectionStatus player_connection_status(std::int32_t player) override;    // 243
    void unlocked_weapons(std::vector<std::int32_t>& list) override;            // 244
    bool loadout_unrestricted() override { return roster_flag != 0; }          // 245
    std::int32_t weapon_count() override;                                       // 246
    void loadout_list(const std::vector<std::int32_t>& list) override;          // 247
    bool dual_wield_perk() override;                                            // 248
    std::string agent_rank() override;                                          // 249
    void inventory_from_loadout(const std::array<std::int32_t, 10>& loadout,
                                std::int32_t held_class) override;              // 252
    void level_start_after_loadout() override;                                  // 253
    void game_resume_after_loadout() override;                                  // 254
    std::string Loc_GetTextById(std::int32_t id) override;                      // 291
    std::vector<gui::RatingRow> agent_rating_rows(std::uint32_t agent) override;  // 296
    gui::RankRow agent_rank_row(std::uint32_t agent) override;                  // 297

    const WeaponDatabase& weapon_database_required(std::uint32_t address) const;
    lan::LanNetCore& lan_core_required(std::uint32_t address);
    // The LAN key of the player at a roster index; no lookup or no such
    // player fails naming the routine.
    std::uint32_t roster_key(std::uint32_t address, std::int32_t index);
    // A network game: the runtime's network flag with the player lookup.
    bool network_game() const;
    // The agent name of a player (slots 240 and 277).
    std::string player_agent_name(std::int32_t player);
    // The front end's record of a network player (its listed byte, agent
    // name and statistics): empty outside a network game, without the front
    // end, or for a player the roster lookup or the front end does not know.
    std::optional<ScoresRow> network_score_agent(std::int32_t object);

    // The parsed screen of slot 29 for a file and its archive index (the
    // level's archives, then the Cheats page, the Port Settings page and the
    // port menu); null when there is none. Shape errors of the port's
    // screens raise and cache nothing.
    const GuiFile* open_screen_file(const std::string& file, std::size_t index);

    // The index slot 28 finds for a resource name: its archive among
    // `hog_names` (any letter case), then the port's pseudo-archives.
    std::optional<std::size_t> resource_index(const std::string& name) const;
};

}  // namespace tovik

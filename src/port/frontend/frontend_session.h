#pragma once
// The front end's one host object: the GUI screens reach it as their GuiHost
// and the translated top-level flow as its GameFlowHost. It owns the GUI
// runtime of the front-end screens, the flow record, the frame clock, the
// script scheduler and the log of one-time port notes. Operations whose work
// is not built refuse with raise_not_hosted and their console address.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <set>
#include <string>
#include <vector>

#include "agent_data.h"
#include "agent_load.h"
#include "agent_load_state.h"
#include "agent_profile.h"
#include "agent_save.h"
#include "frontend_disc.h"
#include "frontend_lan_lobby.h"
#include "folder_agent_card.h"
#include "frontend_script.h"
#include "frontend_services.h"
#include "game_flow.h"
#include "movie_frame.h"
#include "movie_subtitles.h"
#include "subtitle_draw.h"
#include "pad_vibration.h"
#include "gui_decor.h"
#include "gui_host.h"
#include "gui_runtime.h"
#include "script_scheduler.h"

namespace tovik {

// Who is loaded and from which card: the arguments of load_agent_profile
// besides the buffer, the record and its state.
struct AgentLoadOptions {
    std::optional<std::string> agent_name;  // none: the name already in the record
    std::int32_t slot = 0;                  // negative: the record's own slot word
    AgentCardStatus card;
    AgentCardReader reader;
};

// Loads an agent from the card and, when the stream it read is of a version
// that asks for one, refills it through `host` (the flags 0 and 1), leaving
// it marked loaded (+b70 = 1) and saved (+b72 = 0). Errors of the load and
// of the refill reach the caller.
void load_agent_with_refill(AgentLoadResult& result, const ProfileAwards& awards, const AgentRefillHost& host,
                            std::span<std::uint8_t> stream, AgentData& record, AgentLoadState& state,
                            const AgentLoadOptions& options);

// The unlock bits (+0xB08 to +0xB4F) that the AWARDS script's
// SetAwardsAndBonuses grants a fresh agent of that rank row; -1 for no rank.
// The port's rank rewards are the bits a rank adds to the no-rank set.
std::set<std::uint32_t> rank_unlock_set(const ProfileAwards& awards, std::int32_t rank);

// An agent record with the load state that follows it.
struct AgentSlot {
    AgentData data;
    AgentLoadState state;
};

// One player's line of the SCORES screen.
struct ScoresRow {
    std::uint8_t client = 0;
    std::uint8_t loaded = 0;  // the record's +b70
    std::string name;
    std::array<std::uint8_t, 188> statistics{};  // +08 to +c3, or the live block
    std::uint8_t present = 0;
};

// The refill host over the boot resources: its refill runs the AWARDS
// script's SetAwardsAndBonuses (with `rank` as the rank row when given) and
// appends the run's messages to `messages` when it is not null.
AgentRefillHost profile_refill_host(const ProfileAwards& awards, std::function<std::uint32_t(std::uint64_t)> rank_key,
                                    std::vector<std::string>* messages, std::optional<std::int32_t> rank);

// The rank word of the last rank row (0x1000000 + 36 x (rows - 1));
// without rank rows it fails with "port max rank: no registered rank rows".
void set_highest_rank(AgentData& agent, const ProfileAwards& awards);

// The port cheats' unlocks that every later refill of the agent applies
// again, in this order.
struct PortUnlockSwitches {
    bool all = false;
    bool weapons = false;
    bool levels = false;
    bool max_rank = false;
    bool rank_rewards = false;
};

class FrontendSession final : public gui::GuiHost, public GameFlowHost {
public:
    explicit FrontendSession(FrontendServices services);
    ~FrontendSession() override;

    // A port note is queued the first time its exact text is seen.
    void note_once(const std::string& text);
    std::vector<std::string> take_messages();
    [[noreturn]] static void raise_not_hosted(std::uint32_t address, const std::string& what);

    // One 60 Hz step with that step's pad word.
    void tick(std::uint16_t pad);
    // The pad library's state of port 0 the screens see: 0 no controller, 6 stable.
    void set_controller_state(std::int32_t state) { runtime_->pad_state = state; }

    // Steps the GUI runtime to `now`, never by more than 100 ms, handing it
    // the pad input first when one is given.
    void step_gui(std::uint32_t now, const gui::GuiPadInput* input = nullptr);

    GameFlowState& flow() { return flow_; }
    GameFlowInputs& start_state() { return start_; }
    GameFlowVideo& video_mode() { return video_; }
    gui::GuiRuntime& runtime() { return *runtime_; }
    // The decorator bridge of the screens the runtime loads (their pictures
    // and focus animations); none without the disc's decorator files.
    GuiDecor* decor() { return decor_.get(); }
    ScriptScheduler& scheduler() { return scheduler_; }
    std::int64_t frame_counter() const { return frames_; }
    // The run's game time in 60 Hz frames: the front end's own and those of
    // the levels it handed off (the play adds a level's, its debrief's
    // included, when the level ends).
    std::int64_t played_frames() const { return frames_ + level_frames_; }
    void add_level_frames(std::int64_t frames) { level_frames_ += frames; }
    std::uint32_t clock() const { return clock_ms_; }
    std::uint32_t last_gui_ms() const { return last_gui_ms_; }
    bool gui_stepped() const { return gui_stepped_; }
    bool active() const { return active_; }
    bool suspended() const { return suspended_; }
    const FrontendServices& services() const { return services_; }
    AgentSlot& agent() { return agent_; }
    FolderAgentCard& card() { return card_; }

    // The options file QKV.CFG: read once at the first front-end entry into
    // the runtime's current options, applying the fields that changed; an
    // unusable file keeps the current options and is only noted.
    void load_options_file();
    // The first visit's screens: the popup box and the title, hidden behind
    // an open SPLASH until it closes.
    void open_first_screen();
    // Back from a level: r = 1 when the GUI asked (its own state is current).
    void resume_front_end(std::int32_t r);
    // The play session hands back state 12 or 1 after the level load (14).
    void resume_after_level_end(std::uint8_t state, std::uint8_t value);
    // A level chosen before the front end's first frame (the launcher's
    // --level): the boot's agent record, then the level load (14) of that
    // level with no ring slot and no mission start of the command centre,
    // so that the front end comes back from it through its title.
    void hand_off_at_start(const std::string& level);
    // A level's statistics block into the agent: its 124 statistic bytes
    // replace the agent's at +8, its objective words are ored into +84.
    static constexpr std::size_t kPlayStatisticsSize = 188;
    void merge_play_statistics(std::span<const std::uint8_t, kPlayStatisticsSize> block);
    void push_runtime_state();
    void pull_runtime_state();

    // Loading screens on layer 1000: ROOT at construction, SPLASH for the
    // flow. Extending holds the screen 60 frames past now; the tick closes
    // it when the hold is reached.
    void show_loading_screen(const std::string& name);
    void hide_loading_screen(bool extend);
    const std::string& loading_screen_name() const { return loading_name_; }
    std::int64_t loading_hold() const { return loading_hold_frame_; }
    bool busy() const { return busy_; }
    // The port menu over the front end's menus: an open one closes (false);
    // a closed one opens when the front end allows it (true), else `reason`
    // receives why not.
    bool toggle_port_menu(std::string* reason);
    // The console's wait thread drawn in place: one GUI step and the
    // application's nested frame.
    void wait_draw();
    std::int64_t wait_passes() const { return wait_passes_; }
    // True while the wait thread's pass draws (else a card wait draws).
    bool in_wait_thread() const { return inside_wait_pass_; }

    // The movie the flow plays: its stream, latest picture, subtitles and
    // the audio it handed over since the frame last took it.
    bool movie_playing() const { return movie_ != nullptr; }
    const std::string& movie_name() const { return movie_name_; }
    movie::MovieStream* movie_stream() { return movie_.get(); }
    bool movie_frame_ready() const { return movie_frame_ready_; }
    const movie::MovieFrame& movie_picture() const { return movie_picture_; }
    std::uint64_t movie_picture_generation() const { return movie_picture_generation_; }
    const movie::SubtitlePlayer* subtitle_player() const { return subtitle_player_.get(); }
    const render::SubtitleColour& subtitle_colour() const { return subtitle_colour_; }
    int movie_audio_rate() const { return movie_audio_rate_; }
    int movie_audio_channels() const { return movie_audio_channels_; }
    std::vector<std::int16_t> take_movie_audio();

    // Keys the front-end script types; the GUI's keyboard poll takes them
    // one a call.
    void queue_script_keys(const std::vector<KeyboardEvent>& events) {
        script_keys_.insert(script_keys_.end(), events.begin(), events.end());
    }
    const std::deque<KeyboardEvent>& script_keys() const { return script_keys_; }
    // A network agent slot (0 to 3); null when empty.
    AgentSlot* network_agent(std::size_t slot) { return network_.at(slot).get(); }

    // Pad vibration of the screens, each call noted with the frame number;
    // the loop hands port 0's motor word to the player's pad.
    void set_vibration_enabled(std::int32_t value);
    std::int32_t start_vibration(std::int32_t port, std::int32_t small, std::int32_t large, std::int32_t period,
                                 float duration);
    void step_vibration(float elapsed);
    void stop_vibration();
    void note_motor_change();
    PadVibration& vibration() { return vibration_; }
    std::uint16_t motor_word() const { return vibration_.outputs()[0].word; }

    // Sounds of the screens, delivered at once; without a sound manager each
    // request is a "(no sound)" note. `returning` picks the console routine
    // the load failure names: the return from a level, else the first screen.
    void load_front_end_sounds(bool returning = false);
    void play_music_number(std::uint8_t music);
    void stop_music();
    bool gui_sound(std::uint32_t address, bool stop);
    void sound_message(std::int32_t action, std::int32_t kind, const std::string& name);
    void slideshow_sound(std::int32_t action, std::int32_t kind, const std::string& name, std::int32_t parameter);
    std::int32_t current_music() const { return music_; }

    // The agent: every operation naming a profile first checks that it is
    // the one agent's handle, 0x1000.
    static void check_agent_profile(std::uint32_t profile);
    // How every refill of the agent runs: the AWARDS script, then the
    // refill hook and the port unlock switches that are on.
    AgentRefillHost refill_host();
    PortUnlockSwitches& unlock_switches() { return unlocks_; }
    // The unlock bits some rank row adds to a fresh agent's, ascending;
    // worked out on the first call and then kept.
    const std::vector<std::uint32_t>& port_rank_rewards();
    std::function<void(std::span<std::uint8_t, kAgentRecordSize>, AgentLoadState&, const ProfileAwards&)> refill_hook;

    // The port's Cheats page in the front end: the toggles only change the
    // shared state (it reaches the next level), End Level is refused, and
    // the unlock actions change the agent now. Rows above 9 fail.
    std::uint8_t port_cheat_state(std::uint32_t row);
    bool select_port_cheat(std::int32_t row);
    bool port_cheats_available() override;
    std::int32_t port_cheat_row_count() override;
    bool port_cheat_row_is_action(std::int32_t row) override;
    bool port_cheat_row_state(std::int32_t row) override { return port_cheat_state(static_cast<std::uint32_t>(row)) != 0; }
    bool port_cheat_select(std::int32_t row) override { return select_port_cheat(row); }
    // The unlock actions on the front end's agent, each also switched on for
    // every later refill; the play session's cheat listener calls them too.
    void unlock_all_weapons();
    void unlock_all_levels();
    void grant_max_rank();
    void unlock_rank_rewards();
    // The agent's level-state list and level completion, which the mission
    // lists read and the level unlock feeds.
    std::int32_t profile_level_completed(std::uint32_t profile, const std::string& level) override;
    std::int32_t profile_level_bonus(std::uint32_t profile, std::int32_t level, std::int32_t value) override;
    std::int32_t mission_start(std::uint32_t profile, std::int32_t level, std::int32_t first, std::int32_t second,
                               std::uint8_t status) override;
    void add_level_state(std::uint32_t profile, std::int32_t level, std::int32_t first, std::int32_t second);
    void agent_level_state(std::uint32_t profile, std::int32_t level, std::int32_t first,
                           std::int32_t second) override {
        add_level_state(profile, level, first, second);
    }
    // --unlock-all: everything, from the next refill of the agent on.
    void unlock_all_from_boot();
    void refill_port_agent();
    // Bytes +08 to +c3 of the agent: its statistics and objective words.
    std::array<std::uint8_t, 188> agent_statistics() const;
    std::uint32_t agent_create(std::int32_t profile, std::int32_t slot, std::uint32_t nosave) override;
    std::int32_t agent_load(std::uint32_t profile, const std::string& name, std::int32_t slot) override;
    void agent_loaded(std::uint32_t profile) override;
    std::int32_t save_agent_profile(std::uint32_t profile) override;
    void rename_agent(std::uint32_t profile, const std::string& name) override;
    // The part-table rows the agent has not unlocked; counting them keeps
    // the record's locked-part count (+b6c) and its new-parts flag (+b68).
    std::vector<std::string> locked_parts(std::uint32_t profile) override;
    std::int32_t bitmap_set() override;
    std::vector<std::uint8_t> read_disc_file(const std::string& path) override;
    // The character part cache of the disc services; without them (no disc)
    // it is not hosted.
    AgentPartCache* load_part_cache();
    // Copies of the awards registry's rank and dossier rows; a rank row as
    // the agent's own rank row gives it.
    std::vector<gui::RankRow> rank_registry() override;
    std::vector<gui::DossierRow> dossier_registry() override;
    gui::PartCache* part_cache() override { return load_part_cache(); }
    // The part rows the agent has not unlocked (keeping its locked count).
    std::vector<std::int32_t> agent_locked_rows();
    // The block becomes the agent's appearance, and its compact form (cut
    // at 256 bytes) the record's part list at +9a8.
    void store_appearance(std::uint32_t profile, const gui::AppearanceBlock& appearance,
                          const gui::AgentRecordBytes& record) override;
    // The folder card's status as the save flow reads it, and its entries.
    void refresh_card_status() override;
    // Whether the entries of the last refresh hold an agent save the load
    // screen can name: the title offers its agent load only then.
    bool card_has_agents() override;
    std::int32_t card_state(std::int32_t size) override;
    std::int32_t card_create_directory() override;
    std::int32_t card_format() override;
    void card_remove_entry(const std::string& name) override;
    void card_rename_entry(const std::string& old_name, const std::string& new_name) override;
    bool card_find_entry(const std::string& name) override;
    void card_wait() override;
    // The agent record by offset, and its derived views.
    std::uint8_t profile_byte(std::uint32_t profile, std::int32_t offset) override;
    std::int32_t profile_word(std::uint32_t profile, std::int32_t offset) override;
    std::string profile_string(std::uint32_t profile, std::int32_t offset) override;
    void profile_byte_store(std::uint32_t profile, std::int32_t offset, std::int32_t value) override;
    void profile_word_store(std::uint32_t profile, std::int32_t offset, std::int32_t value) override;
    void profile_string_store(std::uint32_t profile, std::int32_t offset, const std::string& text) override;
    std::optional<std::string> profile_agent_name(std::uint32_t profile) override;
    std::optional<std::string> profile_rank_string(std::uint32_t profile) override;
    gui::RankRow agent_rank_row(std::uint32_t profile) override;
    std::int32_t profile_clp(std::uint32_t profile) override;
    bool profile_flag(std::uint32_t profile, const std::string& name) override;
    // The short key of a name: its first three characters and a last digit.
    std::string profile_lookup(std::uint32_t profile, const std::string& key) override;
    // The agent as the debrief and equipment screens name it (no level's
    // fixed character), its statistic 0 to 30 (0 outside) and rank text.
    std::string agent_name(std::int32_t player) override;
    std::int32_t agent_statistic(std::int32_t player, std::int32_t statistic) override;
    std::string agent_rank() override;
    std::int32_t agent_statistic_word(std::uint32_t profile, std::int32_t statistic) override;
    gui::AppearanceBlock agent_appearance(std::uint32_t profile) override;
    std::int32_t agent_save_size(std::uint32_t) override { return 16000; }
    // The derived views of the agent's award and level progress. The level
    // records are the eight words of each 32-byte level-state record; the
    // objective rows of a level are met (2) or not (1); a requirement list
    // of kind 4 (the Tovik requirements) may grant the reward and then ends
    // with its row. The bonus vector gives each award of a kind as three
    // words (id, earned, preview) and the award list as full rows. A level's
    // results in the statistics table are its level record.
    std::vector<gui::LevelRecord> agent_level_records(std::uint32_t profile) override;
    std::vector<gui::LevelRecord> level_results(std::uint32_t profile) override;
    std::vector<gui::ObjectiveRow> level_objective_rows(std::uint32_t profile, const std::string& level) override;
    // A level's award key names the level (the front end always has one):
    // its requirements are the level's objective rows.
    std::optional<std::string> level_award_key(std::uint32_t profile, const std::string& level) override;
    std::vector<gui::RequirementRecord> award_requirements(std::uint32_t profile, const std::string& key) override {
        return level_objective_rows(profile, key);
    }
    std::vector<gui::RequirementRecord> requirement_list(std::uint32_t profile, std::int32_t kind,
                                                         std::int32_t index) override;
    std::vector<gui::BonusItem> profile_bonus_items(std::uint32_t profile, std::int32_t kind,
                                                    std::int32_t index) override;
    std::vector<gui::AwardRecord> award_list(std::uint32_t profile, std::int32_t kind) override;
    std::vector<std::int32_t> profile_bonus_vector(std::uint32_t profile, std::int32_t kind) override;
    std::vector<gui::RatingRow> agent_rating_rows(std::uint32_t profile) override;
    // The personnel pages' lists and the agent's place in them. A rank's
    // number is its row; a dossier needs the row of the rank it names, so
    // both sides of the dossier test count rows. A level is played (or
    // playable) when its unlock bit is set, as the level select reads it.
    // An award or rating id is a string-pool id; its name key is that key.
    std::int32_t agent_rank_number(std::uint32_t profile) override;
    std::vector<gui::PersonnelRecord> rank_list() override;
    std::vector<gui::PersonnelRecord> dossier_list() override;
    std::int32_t level_played(std::uint32_t profile, const std::string& level) override;
    std::string award_name_key(std::int32_t id) override;
    // The network game's agents by client slot (0 to 3): the local
    // client's is the session's own. None before the boot built them.
    AgentSlot* agent_data_client(std::uint8_t client);
    std::uint8_t debrief_byte(std::uint8_t client, std::uint32_t offset);
    std::uint32_t debrief_word(std::uint8_t client, std::uint32_t offset);
    std::int32_t network_debrief_statistic(std::int32_t client, std::int32_t statistic) override;
    std::int32_t network_debrief_local_index() override { return local_client_; }
    std::optional<std::string> client_rank_string(std::uint8_t client);
    // The local agent on the wire: kind 0 the full record, else statistics.
    std::vector<std::uint8_t> encode_agent_data(std::uint8_t kind, std::uint8_t value);
    // Stores another player's record; a full one calls `received` with its
    // client and hands client 0's level time to the local agent.
    void receive_network_agent_data(std::span<const std::uint8_t> message,
                                    const std::function<void(std::uint8_t)>& received);
    std::optional<ScoresRow> scores_row(std::uint32_t player, bool network_id,
                                        const std::array<std::uint8_t, 188>* live);
    void set_local_client(std::uint8_t client);
    std::uint8_t local_client() const { return local_client_; }
    bool clients_loaded(const std::array<std::uint8_t, 4>& flags);
    void clear_other_loaded_flags();
    // The LAN level's shared ending: while it is on, a level end waits until
    // every present remote client's agent data is final (its loaded flag,
    // set by the full record the client sends at its end); while it is off
    // nothing is waited for.
    void set_shared_endings(bool on) { shared_endings_ = on; }
    bool shared_endings() const { return shared_endings_; }
    bool all_remote_records_final(const std::array<std::uint8_t, 4>& present);
    void other_players_reset(std::int32_t spare) override;
    // A level starts on the local agent: its level statistics and
    // objectives cleared, refilled, marked loaded, its time unset.
    void start_agent_level();
    // A level ends on the local agent: the level, its time, objectives and
    // awards recorded, the agent refilled and its appearance kept to the
    // parts it has unlocked; `part_names` are the names the patch slots
    // may move to.
    void end_agent_level(std::uint32_t completed, const std::function<float()>& mission_clock,
                         const std::vector<std::string>& part_names);

    // Disc data and resident tables, each through its disc service.
    std::vector<std::uint8_t> load_skeleton_file(const std::string& name);
    std::uint32_t Skl_Load(const std::string& skeleton) override;  // the file's byte count
    WeaponRecord weapon_record(std::int32_t item) override;
    void weapon_model_preload(std::int32_t item) override;
    std::int32_t Loc_FindKey(const std::string& key) override;
    std::string Loc_GetTextById(std::int32_t id) override;
    std::string string_table_key(std::int32_t id) override;
    bool ziri_archive_present() override;
    std::int32_t ziri_member_lookup(std::int32_t archive, const std::string& member) override;
    BitmapTexture load_bitmap_texture(std::int32_t source, const std::string& file) override;
    void release_bitmap_texture(std::int32_t texture) override;
    std::int32_t agent_ziri_unlock(std::uint32_t agent, std::int32_t level, std::int32_t category,
                                   std::int32_t item) override;
    std::int32_t agent_ziri_viewed(std::uint32_t agent, std::int32_t level, std::int32_t category,
                                   std::int32_t item) override;
    bool is_quip_playing(const std::string& quip) override;

    // GuiHost
    void play_music(std::int32_t track) override { play_music_number(static_cast<std::uint8_t>(track & 0xFF)); }
    void music_stop() override { stop_music(); }
    bool play_widget_sound(std::int32_t code, gui::Widget*, bool stop) override {
        return gui_sound(static_cast<std::uint32_t>(code), stop);
    }
    void play_options_sound(std::int32_t action, std::int32_t kind, const std::string& sound) override {
        sound_message(action, kind, sound);
    }
    void radio_log_sound(std::int32_t action, std::int32_t kind, const std::string& sound,
                         std::int32_t value) override {
        slideshow_sound(action, kind, sound, value);
    }
    void set_channel_volume(std::int32_t channel, std::int32_t volume) override;
    void set_output_mode(std::int32_t mode) override;
    void pad_reset() override { reset_pads(); }
    void pad_vibration_enable(std::int32_t on) override { set_vibration_enabled(on); }
    void pad_vibration_start(std::int32_t port, std::int32_t a, std::int32_t b, std::int32_t c, float seconds) override {
        start_vibration(port, a, b, c, seconds);
    }
    void pad_vibration_update(float elapsed) override { step_vibration(elapsed); }
    void pad_vibration_stop() override { stop_vibration(); }
    std::optional<std::string> GetString(const std::string& key) override;
    std::int32_t font_handle(const std::string& font_name) override;
    std::int32_t demo_count_1302f0() override;
    std::uint32_t clock_ms() override { return clock_ms_; }
    std::int32_t default_font() override { return services_.default_font; }
    std::uint8_t font_line_height(std::int32_t font) override;
    std::int32_t text_width(std::int32_t font, const std::string& text, std::int32_t count) override;
    // Writes the record as QKV.CFG; 1 when the card took it.
    std::int32_t options_file(gui::OptionsRecord& options) override;
    bool has_sound() override { return services_.sound != nullptr; }
    std::int32_t host_popup_open(std::int32_t kind, const std::optional<std::string>& title,
                                 const std::optional<std::string>& message, gui::Widget* owner,
                                 std::int32_t value) override;
    void host_popup_close(std::int32_t popup) override;
    bool host_popup_open_query(std::int32_t popup) override;
    gui::Widget* host_screen_create(const std::string& screen, const std::optional<std::string>& widget_name) override;
    bool host_screen_release(gui::Widget* widget) override;
    // The archive index of a screen: its member of NTSC.HOG, then the port
    // pages past the end; none for any other name.
    std::optional<std::int32_t> resource_index(const std::string& name) const;
    std::optional<std::vector<std::uint8_t>> resource_lookup(const std::string& name) override;
    // The lookup's index is kept for the stream open of that file, which
    // hands the runtime the cached screen file.
    std::vector<std::uint8_t> stream_open(const std::string& name, std::int32_t kind) override;
    // The screen file of an archive index: a disc screen, parsed once (the
    // port settings rows added then), or a port screen built from
    // INGAMENU.GUI or GAMEOPT2.GUI. Null, with nothing cached, for an index
    // that names no screen or bytes that are no GUI file. The file lives as
    // long as the session.
    const GuiFile* open_screen_file(const std::string& file, std::int32_t index);
    // The port menu's pages as the GUI runtime asks for them.
    bool port_menu_hosted() const { return services_.has_port_menu; }
    gui::PortSettingsScreen* port_settings_screen() const { return services_.port_settings_page.get(); }
    void activate_port_settings_row(gui::Widget* widget);
    bool port_settings_row_input(gui::Widget* widget, gui::Widget* pressed);
    gui::PortSettingsScreen* port_settings_page() override { return port_settings_screen(); }
    bool port_menu_available() override { return port_menu_hosted(); }
    void options_screen_woken(gui::Widget* widget) override { activate_port_settings_row(widget); }
    bool options_button(gui::Widget* widget, gui::Widget* pressed, std::int32_t) override {
        return port_settings_row_input(widget, pressed);
    }
    gui::GuiKeyEvent keyboard_poll() override;
    // The online server profiles through the application's services: an
    // empty list and false for every change when it offers none.
    bool has_online_servers() const { return static_cast<bool>(services_.online_servers); }
    std::vector<gui::OnlineServerProfile> online_server_list() {
        return services_.online_servers ? services_.online_servers() : std::vector<gui::OnlineServerProfile>{};
    }
    bool choose_online_server(std::int32_t index) {
        return services_.select_online_server && services_.select_online_server(index);
    }
    bool change_online_server(std::int32_t index, const std::string& name, const std::string& address) {
        return services_.edit_online_server && services_.edit_online_server(index, name, address);
    }
    // LAN Play on the online / offline select: offered only when the
    // application built its LAN session.
    bool lan_play_offered() const { return services_.lan_play; }
    bool online_available() override { return lan_play_offered(); }
    bool has_server_profiles() override { return has_online_servers(); }
    std::vector<gui::OnlineServerProfile> server_profiles() override { return online_server_list(); }
    bool remove_server_profile(std::int32_t index) override { return choose_online_server(index); }
    bool edit_server_profile(std::int32_t index, const std::string& name, const std::string& address) override {
        return change_online_server(index, name, address);
    }
    // The PORT-ONLY LAN game through the application's LAN members: without
    // them hosting and joining are not hosted and the rest answer neutrally.
    bool lan_session_present() override;
    bool lan_session_busy() override;
    bool lan_host(const LanHostRequest& request) override;
    void lan_browse(std::int32_t on) override;
    std::vector<LanGame> lan_games() override;
    bool lan_join(std::uint64_t game) override;
    LanJoin lan_join_state() override;
    void lan_join_cancel() override;
    std::optional<std::string> lan_refusal_text() override;
    void lan_poll() override;
    std::uint64_t lan_clock() override;
    // The LAN lobby of flow state 5, over the IALOBBYN screen; only a front
    // end in LAN lobby mode runs it (the console's online lobby of that
    // state is not hosted). It hosts the mission, player limit and filter
    // the Command Center chose, or joins a listed game, and then requests
    // the level load (state 14); back returns to the front end's screens.
    void set_lan_lobby_mode(bool on) { lan_lobby_mode_ = on; }
    FrontendLanLobby* lan_lobby() { return lan_lobby_.get(); }
    // The lobby screens' operations, forwarded to the application's online
    // lobby when it has one (frontend_session_lobby.cpp).
    bool lobby_present() override;
    // The lobby the online slots go to, built here when online play was
    // chosen and the run builds its lobby only then.
    const std::shared_ptr<FrontendLobby>& lobby_link();
    bool online_start() override;
    std::int32_t network_config_list(std::vector<gui::NetworkConfig>& configurations,
                                     std::vector<gui::UniverseChoice>& universes) override;
    void lobby_disconnect() override;
    std::string lobby_setting(const std::string& key) override;
    bool universe_request() override;
    std::int32_t universe_request_end() override;
    bool universe_server_connect(std::int32_t index, std::vector<gui::UniverseEntry>& entries) override;
    bool universe_select(std::int32_t index) override;
    bool default_universe() override;
    void policy_request() override;
    std::int32_t announcement_download(std::vector<gui::LobbyAnnouncement>& rows) override;
    void policy_request_end() override;
    std::int32_t policy_download(std::int32_t which, std::vector<std::string>& chunks) override;
    std::int32_t online_leave(std::int32_t reason) override;
    std::int32_t lobby_records_to_agent() override;
    bool lobby_poll(std::string& notice) override;
    bool lobby_poll_state() override;
    bool universe_list_request(std::vector<gui::UniverseEntry>& list) override;
    std::int32_t lobby_game_create(std::int32_t mission, std::int32_t agents, std::int32_t filter) override;
    std::optional<std::int32_t> account_rank(std::int32_t account) override;
    void lobby_agent_updated() override;
    bool cell_create(const std::string& name) override;
    bool online_active() override;
    std::int32_t lobby_error_code() override;
    std::int32_t lobby_message_count() override;
    std::optional<gui::LobbyMessage> lobby_message(std::int32_t index) override;
    void lobby_message_answer(std::int32_t index, std::int32_t answer) override;
    void lobby_message_store(std::int32_t index) override;
    bool lobby_messages_changed() override;
    void set_lobby_messages_changed(std::int32_t flag) override;
    std::int32_t account_login(const std::string& name, const std::string& password) override;
    std::int32_t account_register(const std::string& name, const std::string& password) override;
    std::int32_t account_check(const std::string& name, const std::string& password) override;
    std::int32_t lobby_channel_join() override;
    std::int32_t lobby_state() override;
    bool lobby_mission_channel(std::int32_t mission) override;
    void lobby_channel_leave() override;
    std::int32_t lobby_game_room() override;
    void lobby_room_leave() override;
    void lobby_room_list_kind(std::int32_t kind) override;
    void lobby_update(std::optional<gui::LobbyCallback>& callback) override;
    void lobby_game_cleanup() override;
    std::optional<gui::LobbyGameInfo> lobby_game_info(std::int32_t game) override;
    std::vector<gui::LobbyGame> lobby_game_cache() override;
    std::optional<gui::LobbyGame> lobby_game_entry(std::int32_t game) override;
    std::int32_t lobby_game_join(std::int32_t game) override;
    void lobby_game_join_end() override;
    void set_lobby_state(std::int32_t state) override;
    void lobby_game_data_update() override;
    void network_modules_start() override;
    std::uint64_t lobby_join_clock() override;
    std::int32_t session_account_id() override;
    gui::LobbyGameList lobby_game_list() override;
    bool lobby_chat_send(const std::string& text, std::int32_t channel) override;
    std::vector<gui::LobbyChatRecord> lobby_chat_records() override;
    gui::LobbyPersonList lobby_player_list() override;
    void lobby_contacts() override;
    void lobby_contacts_end() override;
    gui::LobbyPersonList buddy_list() override;
    bool buddy_remove(std::int32_t account) override;
    std::int32_t lobby_account_id(const std::string& name) override;
    bool buddy_add(std::int32_t account) override;
    bool account_stats(std::int32_t account, gui::AgentRecordBytes& record) override;
    bool cell_is_leader() override;
    bool my_cells() override;
    std::string cell_name() override;
    void cell_by_id(std::string& name, std::int32_t cell) override;
    bool cell_is_member(std::int32_t account) override;
    bool contacts_test(std::int32_t account) override;
    bool cell_invite(std::int32_t account) override;
    bool cell_member_lists() override;
    void cell_member_lists_release() override;
    std::vector<gui::CellMember> cell_member_list() override;
    std::string cell_message() override;
    bool cell_message_update(const std::string& text) override;
    bool cell_resign() override;
    bool cell_member_remove(std::int32_t account) override;
    void lobby_game_password(const std::string& password) override;
    std::optional<std::int32_t> lobby_joined_level() override;
    bool lobby_join_needs_password() override;
    void options_sleep() override { note_once("003eb750 + 0036b250(1) heap 1 closed"); }
    void options_wake() override { note_once("0036b250(1) + 0036b3b0(1, 0x100000, 0x800) heap 1 opened"); }
    void app_suspend(std::int32_t mode) override { leave_front_end(mode); }
    void app_resume() override { resume_front_end(1); }
    void set_video_mode(std::uint8_t mode) override;
    void world_pending_clear() override { note_once("0040f540 (no world: *00571cd0 = 0)"); }
    void world_fader(std::int32_t on, std::int32_t amount) override;
    // The GUI names the front end's one agent by this handle.
    std::uint32_t current_agent() override { return 0x1000; }
    void profile_select(std::uint32_t) override { note_once("003361b0 profile select"); }
    void wait_begin() override;
    void wait_end() override;
    void card_wait_poll() override;
    // The front end names no player for the options and boots in mode 0.
    bool has_options_player() override { return false; }
    bool boot_video_mode() override { return false; }

    // GameFlowHost
    void routine_001694b0() override { note_once("001694b0"); }
    void set_video_mode(const GameFlowVideoRequest& mode) override;
    void routine_00165950() override { note_once("00165950"); }
    void init_canvas_and_fonts(std::int32_t colour_table) override;
    void show_splash(std::int32_t show) override;
    void splash_step(const std::string& screen) override;
    void boot_init() override;
    std::int32_t enter_front_end() override;
    void front_end_frame() override;
    void mark_gui_stepped() override { gui_stepped_ = true; }
    void routine_0037e320() override { note_once("0037e320"); }
    void clear_schedules() override { scheduler_.clear(); }
    void unload_level() override;
    // The level's sounds unloaded under the FRONTEND name (a note without a
    // sound manager).
    void unload_front_end_sounds();
    void routine_003c8c70() override { note_once("003c8c70"); }
    void routine_003f9470() override { note_once("003f9470"); }
    void routine_002ca580() override { note_once("002ca580"); }
    void routine_002c9420() override { note_once("002c9420"); }
    void leave_front_end(std::int32_t mode) override;
    bool loading_screen_done() override;
    void reset_pads() override { note_once("0036a240 pad reset"); }
    float frame_seconds() override { return 1.0F / 60.0F; }
    bool movie_step(GameFlowMovieCell* movie) override;
    void no_op_23() override {}
    void no_op_24() override {}
    void release_movie() override;
    void note_heap(std::int32_t n) override { note_once("0036b250 " + std::to_string(n)); }
    void end_movie(std::int32_t volume) override;
    void play_movie(GameFlowState& flow, const std::string& name) override;
    void set_level_state(std::int32_t level, std::int32_t field, std::int32_t value) override;
    std::int32_t level_state(std::int32_t level, std::int32_t field, std::int32_t a, std::int32_t b) override;
    std::uint16_t timer_word() override;
    bool always_true() override { return true; }
    void no_op_34() override {}

private:
    // The character map's flag and count that every card status request
    // passes.
    std::pair<unsigned char, std::uint32_t> card_request() const;
    ProfileLevelContext level_context() const;
    AgentSlot& debrief_client(std::uint8_t client);
    ProfileTextLookup key_text();
    // What the refill adds for the unlock switches other than max rank.
    void apply_unlock_switches(std::span<std::uint8_t, kAgentRecordSize> bytes, AgentLoadState& state);
    std::optional<std::string> rank_text(const AgentData& agent);

    FrontendServices services_;
    // The front-end screens' handlers, which the runtime calls by widget
    // type; filled before the runtime is made and outliving it.
    gui::FrontendScreenHandlers screen_handlers_;
    std::unique_ptr<gui::GuiRuntime> runtime_;
    std::unique_ptr<GuiDecor> decor_;
    FolderAgentCard card_{services_.card_folder};
    GameFlowState flow_;
    GameFlowInputs start_;
    GameFlowVideo video_;
    std::int64_t frames_ = 0;
    std::int64_t level_frames_ = 0;
    std::uint32_t clock_ms_ = 0;
    std::uint16_t pad_ = 0;
    std::uint16_t previous_pad_ = 0;
    std::uint32_t last_gui_ms_ = 0;
    std::int64_t last_script_tick_ = -1;
    gui::Widget* loading_root_ = nullptr;
    gui::Widget* anim_root_ = nullptr;
    gui::Widget* reveal_ = nullptr;
    // Stands for a loading screen that a level's hand-off closed while it
    // was held; never a root, never read.
    gui::Widget released_loading_screen_;
    std::string loading_name_;
    std::uint32_t loading_shown_ms_ = 0;
    bool wake_known_ = false;
    std::int64_t loading_hold_frame_ = -1;
    bool busy_ = false;
    bool wait_running_ = false;
    bool inside_wait_pass_ = false;
    std::int64_t wait_passes_ = 0;
    ScriptScheduler scheduler_{0x4000, 100000};
    bool gui_stepped_ = false;
    bool boot_done_ = false;
    bool first_entry_ = true;
    std::int32_t demo_counter_ = -1;
    bool active_ = false;
    bool visited_ = false;  // the first screen was opened
    // The resource release took every screen with it: the next entry opens
    // the first screen again instead of resuming an empty canvas.
    bool screens_released_ = false;
    bool canvas_ready_ = false;
    bool preload_ = false;
    bool keep_sounds_ = false;
    bool suspended_ = false;
    std::int32_t leave_mode_ = 0;
    std::unique_ptr<GameFlowMovieCell> movie_cell_;
    std::unique_ptr<movie::MovieStream> movie_;
    std::string movie_name_;
    std::uint8_t movie_stopped_ = 0;
    bool movie_skip_ = false;
    bool movie_ended_ = false;
    bool movie_frame_ready_ = false;
    std::int64_t movie_frames_ = 0;
    std::int64_t movie_calls_ = 0;
    movie::MovieFrame movie_picture_;
    std::uint64_t movie_picture_generation_ = 0;
    int movie_audio_rate_ = 0;
    int movie_audio_channels_ = 0;
    std::vector<std::int16_t> movie_audio_;
    std::unique_ptr<movie::SubtitleFile> subtitles_;
    std::unique_ptr<movie::SubtitlePlayer> subtitle_player_;
    render::SubtitleColour subtitle_colour_{1.0F, 1.0F, 1.0F, 0.5F};
    // The lobby's records to the agent, shared by leaving the online area:
    // whether the lobby is connected and the count of its pending records.
    std::pair<bool, std::int32_t> hand_lobby_records_to_agent();

    AgentSlot agent_;
    std::vector<std::uint8_t> save_stream_ = std::vector<std::uint8_t>(kAgentSaveBufferSize);
    std::uint64_t saves_ = 0;
    // The agent of a level chosen at the start: no agent of the card, so the
    // level's saves of it write nothing, until the player loads or makes one.
    bool stand_in_agent_ = false;
    PortUnlockSwitches unlocks_;
    std::vector<std::uint32_t> rank_rewards_;
    bool rank_rewards_filled_ = false;
    std::array<std::unique_ptr<AgentSlot>, 4> network_;
    std::uint8_t local_client_ = 0;
    bool shared_endings_ = false;
    std::int32_t music_ = -1;
    PadVibration vibration_;
    std::uint16_t reported_motor_word_ = 0;
    std::deque<KeyboardEvent> script_keys_;
    // The archive index the last resource lookup gave, for the stream open
    // of that file that follows it.
    std::pair<std::string, std::int32_t> looked_up_{"", -1};
    std::map<std::string, std::unique_ptr<GuiFile>> screen_files_;
    void lan_lobby_step();
    void lan_lobby_hand_off(const LanLobbyHandOff& hand_off);
    void lan_lobby_back();
    bool lan_lobby_mode_ = false;
    std::unique_ptr<FrontendLanLobby> lan_lobby_;
    std::set<std::string> notes_;
    std::vector<std::string> pending_notes_;
};

}  // namespace tovik

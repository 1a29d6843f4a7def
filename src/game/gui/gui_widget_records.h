#pragma once
// The per-type data records a widget keeps in its data slots: the state of
// the class's own behaviour. Each record starts at the values given here; the
// widget factory then applies its class-specific settings. Widget pointers
// inside a record never own.

#include <array>
#include <cstdint>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "gui_host_records.h"

namespace tovik::gui {

struct Widget;

inline constexpr float kGuiPi = std::numbers::pi_v<float>;

using Colour = std::array<float, 4>;
inline constexpr Colour kWhite{1.0f, 1.0f, 1.0f, 1.0f};

struct GuiDeadKey;

struct GuiKeyboardData {
    Widget* title = nullptr;
    Widget* edit_box = nullptr;
    std::int32_t max_length = 0;
    Widget* owner = nullptr;
    std::int32_t value = 0;
    std::int32_t current_key = 0;
    std::vector<Widget*> keys;
    std::vector<std::int32_t> key_ids;
    std::vector<std::int32_t> layout_slots;
    std::vector<std::int32_t> up, down, left, right;
    std::int32_t layout_number = -1;
    std::int32_t layout_again = 0;
    const GuiDeadKey* dead_key = nullptr;  // the dead key waiting for its next key
    std::uint8_t has_alternates = 0;
    std::uint8_t open_flag = 0;
    std::uint8_t shift_latched = 0;
    std::int32_t modifier_flags = 0;  // 0x1 shift, 0x2 caps lock, 0x4 alternates
    std::optional<std::string> result;
};

struct GuiListRow {
    std::string text;
    std::int32_t value = 0;
    std::uint8_t flag = 0;  // which of the four row colours
};

struct GuiTextListWidgetData {
    std::uint32_t columns = 1;
    std::uint32_t rows = 0;
    std::uint32_t selected_column = 0;
    std::uint32_t selected_row = 0;
    std::uint8_t mode = 2;  // 0 both ways, 1 horizontal, 2 vertical with the cursor following
    std::int32_t row_height = 24;
    std::vector<std::int32_t> column_widths{60};
    std::uint32_t visible_columns = 1;
    std::uint32_t visible_rows = 1;
    std::uint32_t left_column = 0;
    std::uint32_t top_row = 0;
    std::uint8_t paging = 0;
    std::uint8_t wrap = 0;
    std::uint8_t fixed_view = 0;
    std::uint8_t row_map = 0;  // rows reordered through a row map
    Widget* cursor = nullptr;
    Widget* scroll_bar = nullptr;
    std::vector<GuiListRow> entries;
    GuiTextLayout layout;
    std::uint8_t layout_built = 0;
    std::uint8_t style = 0;
    std::uint32_t font = 0;
    Colour colour = kWhite;  // the first row colour
    Colour colour_2{0.0f, 1.0f, 0.0f, 1.0f};
    Colour colour_3{0.6f, 0.6f, 0.6f, 1.0f};
    Colour colour_4 = kWhite;
    std::uint8_t highlight_selected = 0;
    std::uint8_t option_b = 0;
};

// The head the command center and the online screens share; the online
// pages' navigator reads `navigator_index` (9: no entry).
struct GuiNavigatorHead {
    SaveFlowState save;
    bool lobby_online = false;
    Widget* start_button = nullptr;
    bool set_up = false;
    std::int32_t navigator_index = 1;
};

struct GuiCommandCenterData : GuiNavigatorHead {
    Widget* background_circle = nullptr;
    Widget* arrows = nullptr;
    Widget* navigate = nullptr;
    Widget* navigate_a = nullptr;
    Widget* level_name_1 = nullptr;
    Widget* level_name_2 = nullptr;
    Widget* caption = nullptr;
    Widget* personnel_button = nullptr;
    Widget* online_button = nullptr;
    Widget* unlock_button = nullptr;
    Widget* training_button = nullptr;
    std::array<Widget*, 17> level_buttons{};
    std::array<std::uint8_t, 18> new_files{};
    std::array<Widget*, 3> extra_buttons{};
    std::array<Widget*, 24> slots{};
    std::array<std::uint8_t, 24> available{};
    Widget* bonus_panel = nullptr;
    Widget* bonus_list = nullptr;
    std::array<Widget*, 6> ziri_buttons{};
    float pulse_time = 0.0f;
    std::array<std::uint8_t, 24> slot_group{};
    std::int32_t selected_slot = -1;
    Widget* selected_widget = nullptr;
    std::uint8_t group = 0;
    std::array<Widget*, 6> groups{};
    std::array<std::uint8_t, 17> title_cached{};
    std::array<std::string, 17> titles;
    std::array<Widget*, 6> group_focus{};
    bool restore_focus = false;
    Widget* ziri_files_button = nullptr;
    Widget* modify_agent_button = nullptr;
    bool leaving = false;
    std::array<Widget*, 10> movie_buttons{};
    std::int32_t bonus_objective = 0;
    std::int32_t popup_id = -1;
};

struct GuiStartMenuData {
    std::array<Widget*, 4> objective_lists{};
    std::int32_t page = 0;
    std::int32_t selected_objective = -1;
    Widget* parameters_group = nullptr;
    Widget* complete_group = nullptr;
    std::array<Widget*, 2> page_buttons{};
    Widget* value_time = nullptr;
    Widget* label_time = nullptr;
    std::int32_t failed_list_y = 0;
    std::int32_t failed_list_height = 0;
    Widget* failed_label = nullptr;
    std::int32_t failed_label_offset = 0;
    std::uint8_t completed_all_types = 1;
    std::uint8_t live_clock = 1;
    Widget* paused_label = nullptr;
    std::array<Widget*, 9> entries{};
    Widget* button_group = nullptr;
    std::int32_t selected_entry = 0;
};

struct GuiSliderWidgetData {
    std::int32_t axis = 1;
    std::array<std::uint8_t, 2> has_track{};
    std::array<std::int32_t, 4>
        track{};  // start of axis 0, start of axis 1, end of axis 0, end of axis 1
    std::uint8_t vertical = 0;
    std::int32_t value = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 100;
    std::int32_t step = 10;
};

struct GuiGameOptionsData {
    SaveFlowState save;
    std::uint8_t video_test_running = 0;
    std::int32_t video_test_started_ms = 0;
    Widget* save_label = nullptr;
    Widget* kick_label = nullptr;
    Widget* action_label = nullptr;
    std::array<Widget*, 4> groups{};
    std::array<Widget*, 4> tab_buttons{};
    Widget* tab_row = nullptr;
    Widget* header_label = nullptr;
    std::int32_t tab = 0;
    OptionsRecord options;
    std::uint8_t in_game = 0;
    std::uint8_t saved = 0;
    std::int32_t kick_target = 0;
    std::array<Widget*, 12> value_widgets{};
    std::array<std::optional<std::string>, 12> strings;
};

struct GuiScrollBarWidgetData {
    std::uint8_t has_track = 0;
    std::int32_t track_start = 0;
    std::int32_t track_end = 0;
    std::int32_t range_word = 0;  // cleared by every range change
    std::int32_t value = 0;
    std::int32_t range_low = 0;
    std::int32_t range_high = 10;
};

struct GuiMLTextWidgetData {
    std::optional<GuiTextLayout> layout;
    std::uint32_t font = 0;
    std::array<float, 4> scales{1.0f, 1.0f, 1.0f, 1.0f};
    std::int32_t max_lines = 0;  // 0 keeps every line
    std::int32_t visible_lines = 0;
    std::int32_t top_line = 0;
    std::int32_t colour_code = 0;
    std::vector<std::string> lines;
    Widget* scroll_bar = nullptr;
};

struct GuiRadioLogData {
    Widget* list = nullptr;
    Widget* subtitles = nullptr;
    std::int32_t voice_kind = -1;
    std::string voice_name;
};

struct SubtitleSegment {
    float pause = 0.0f;
    Colour colour{};
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t start = 0;
    std::int32_t count = 0;
};

struct GuiSubTitleDisplayData {
    std::optional<GuiTextLayout> layout;
    std::uint32_t font = 0;
    std::optional<std::string> text;
    float clock = 0.0f;
    std::vector<std::vector<SubtitleSegment>> lines;
    std::vector<float> line_times;
    std::int32_t max_lines = 0;
};

struct GuiSlide {
    std::string image;
    std::int32_t source = 0;
    std::string caption;
    std::uint8_t unlocked = 0;
    std::int32_t level = 0;
    std::int32_t category = 0;
    std::int32_t entry = 0;
};

struct GuiSlideGroup {
    std::string title;
    std::vector<GuiSlide> slides;
    std::int32_t current = 0;
};

struct GuiSlideShowData {
    std::vector<GuiSlideGroup> groups;
    std::int32_t current_group = -1;
    Widget* bitmap_frame = nullptr;
    Widget* menutitle = nullptr;
    Widget* value_slot = nullptr;
    Widget* label_new = nullptr;
    std::string owner_class;
    std::string owner_name;
    std::uint32_t owner_value = 0;
    std::int32_t voice_kind = -1;
    std::string voice_name;
};

struct GuiBitmapWidgetData {
    std::int32_t texture = -1;
    std::int32_t source = 0;  // 0 the front end's files, 1 "ZIRI.HOG"
    std::string file;
    std::int32_t width = 0;
    std::uint32_t height = 0;
    Colour colour = kWhite;
    float scale = 1.0f;
};

struct GuiTextArrayCell {
    std::string text;
    std::uint32_t set = 0;  // 0x1 own style, 0x4 own colour
    std::uint8_t style = 0;
    std::int32_t word = 0;
    Colour colour = kWhite;
};

struct GuiTextArrayWidgetData {
    std::vector<std::vector<GuiTextArrayCell>> grid;
    std::uint32_t font = 0;
    Colour colour{};
    GuiTextLayout layout;
    std::uint8_t layout_built = 0;
    std::uint32_t style = 0;
};

struct GuiWeaponDisplayData {
    std::int32_t shown = -1;  // -1 nothing, an item, 10000 + n inventory item n, -2 the hand icon
    std::int32_t model = 0;
    float angle = 0.0f;
    float fade = 0.0f;
    std::array<float, 16> orientation{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Widget* name_label = nullptr;
    std::uint8_t current = 1;
};

struct GuiEquipmentPaneData {
    Widget* display = nullptr;
    Widget* description = nullptr;
    Widget* name_text = nullptr;
    Widget* stats = nullptr;
};

struct ScoresFigureSlot {
    std::array<std::int32_t, 10> attach{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::uint8_t filled = 0;
    std::int8_t absent = 0;
};

struct GuiScoresEquipData {
    std::uint8_t show_connection = 1;
    std::array<Widget*, 4> connection_icons{};
    std::int32_t connection_first_frame = 0;
    std::int32_t connection_last_frame = 0;
    std::array<std::array<Widget*, 20>, 4> rows{};
    std::array<ScoresFigureSlot, 4> figure_slots{};
    std::array<float, 3> figure_turn{0.0f, 0.0f, kGuiPi};  // the third is `figure_angle`
    std::array<float, 3> figure_view{0.0f, 0.0f, kGuiPi};
    std::array<std::array<float, 4>, 4> figure_positions{{{3.2f, 8.0f, -1.7f, 1.0f},
                                                          {-0.4f, 8.0f, -2.0f, 1.0f},
                                                          {2.4f, 8.0f, -2.0f, 1.0f},
                                                          {5.2f, 8.0f, -2.0f, 1.0f}}};
    std::array<std::uint8_t, 4> player_present{};
    std::int32_t equipment_shown = 0;
    float turn_input = 0.0f;
    std::uint8_t turn_flag = 1;
    std::array<Widget*, 4> stats_groups{};
    std::array<Widget*, 4> equipment_groups{};

    float figure_angle() const { return figure_turn[2]; }
};

struct PortGuiCheatsData {
    std::vector<Widget*> values;
    std::optional<std::string> on_text;
    std::optional<std::string> off_text;
};

struct PortGuiSettingsData {
    std::vector<Widget*> labels;
    std::vector<Widget*> values;
    std::vector<Widget*> backgrounds;
    Widget* title_label = nullptr;
    std::uint64_t revision = 0;
    std::uint8_t refreshed = 0;
    std::string return_focus;
};

struct GuiEquipmentModifyData {
    std::uint8_t initialised = 0;
    std::int32_t mode = -1;
    std::int32_t edit_class = 2;
    std::uint8_t list_active = 0;
    Widget* weapon_list = nullptr;
    std::int32_t list_x = 0;
    std::int32_t list_y = 0;
    std::int32_t button_y = 0;
    std::int32_t row_height = 0;
    std::int32_t visible_rows = 0;
    Widget* highlight = nullptr;
    Widget* box1 = nullptr;
    Widget* box2 = nullptr;
    std::vector<std::int32_t> starting_weapons;
    std::int32_t held_class = 0;
    std::int32_t saved_held_class = 0;
    std::vector<std::int32_t> listed;
    std::int32_t selected = 0;
    std::array<std::uint16_t, 10> remembered{};
    std::vector<std::int32_t> preload_ring;
    std::array<std::int32_t, 10> chosen{};
    std::array<std::int32_t, 10> saved{};
    Widget* waiting_label = nullptr;
    std::string countdown_format;
    float figure_angle = kGuiPi;
    std::array<float, 7> turn_targets{kGuiPi, 2.0f * kGuiPi, 1.5f * kGuiPi, kGuiPi,
                                      kGuiPi, kGuiPi,        kGuiPi};
};

struct EquipmentSetupRow {
    std::array<std::int32_t, 10> weapons{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::uint8_t figure_shown = 1;
    std::uint8_t figure_loaded = 0;
    std::int8_t row_absent = 0;
};

struct GuiEquipmentSetupData {
    std::array<EquipmentSetupRow, 4> rows{};
    std::array<float, 3> turn{0.0f, 0.0f, kGuiPi};
    std::array<float, 3> camera{0.0f, 0.0f, kGuiPi};
    std::array<std::array<float, 4>, 4> figure_positions{{{-4.2f, 5.0f, -2.0f, 1.0f},
                                                          {-1.4f, 5.0f, -2.0f, 1.0f},
                                                          {1.4f, 5.0f, -2.0f, 1.0f},
                                                          {4.2f, 5.0f, -2.0f, 1.0f}}};
    std::int32_t start_state = 0;
    std::int32_t start_state_shown = 0;
    std::int32_t disguise_count = 0;
    Widget* waiting_label = nullptr;
    std::string countdown_format;
    std::uint8_t started_mark = 0;
    float spin = 0.0f;
    std::int32_t update_count = 0;
};

struct GuiAgentSaveData {
    SaveFlowState save;
};

struct DebriefVoice {
    std::string name;
    std::int32_t delay = 0;
    std::uint8_t silent = 0;
};

struct GuiEndGameData {
    std::vector<DebriefVoice> voices;
    float countdown = 0.0f;
    std::int32_t voice_kind = -1;
    std::string voice_name;
    std::int32_t next_voice = 0;
};

struct GuiEndGameStatisticsData {
    Widget* background = nullptr;
    std::array<std::uint8_t, 2> best_announced{};
};

struct AwardEntry {
    Widget* bitmap = nullptr;
    std::optional<std::string> text;
    std::string voice;
    std::uint32_t voice_marker = 0;
};

struct GuiEndGameAwardsData {
    std::array<AwardEntry, 15> awards{};
    Widget* border = nullptr;
    std::int32_t count = 0;
    std::int32_t current = -1;
};

// What the ratings page draws its percentages with.
struct GuiRatingsRecord {
    std::uint8_t shown = 0;
    GuiTextLayout text;
    Colour colour = kWhite;
};

// One level's result cell of the statistics page.
struct MissionStatCell {
    bool done = false;
    std::int32_t first = 0;
    std::int32_t second = 0;
};

// One level's row of the statistics page.
struct MissionStatRow {
    std::string name;
    bool unlocked = false;
    std::array<MissionStatCell, 5> cells{};
};

// One item of an achievement or rating list.
struct AchievementEntry {
    std::optional<std::string> name;
    std::uint32_t id = 0;
    std::uint32_t earned = 0;
    std::int32_t preview_id = 0;
    std::int32_t value = 0;
};

// The state of the agent's dossier screens (statistics, dossiers, ranks,
// ratings, requirements, achievements and the personnel sub-menu); each
// screen uses its own share of it.
struct DossierScreenState {
    Widget* item_list = nullptr;
    Widget* item_list_cursor = nullptr;
    Widget* thumbnail = nullptr;
    Widget* earned_item_bitmap = nullptr;
    Widget* value_unlocked_name = nullptr;
    Widget* earned_item = nullptr;
    std::int32_t selected_row = 0;  // selected again on wake (message 0x3000)
    // The first number of the screen's bitmap names (6 ranks, 3 ratings, 8
    // requirements) and what a row index adds for its thumbnail.
    std::int32_t bitmap_kind = 0;
    std::int32_t bitmap_base = 1;
    // The statistics page's table and its rows.
    Widget* stat_list = nullptr;
    std::vector<MissionStatRow> stat_rows;
    std::int32_t stat_selected_row = 0;
    // The achievement and rating items; which achievement list, and the
    // sub-menu it opens.
    std::vector<AchievementEntry> entries;
    std::int32_t achievement_index = 0;
    std::string return_screen;
    // The ratings page's cells and label style (empty while asleep).
    std::array<Widget*, 24> grid{};
    std::optional<GuiRatingsRecord> ratings;
    // The personnel sub-menu: where it goes back to, what it shows.
    std::string return_class;
    std::string return_name;
    std::uint8_t menu_kind = 0;
    std::int32_t menu_row = -1;
    std::int32_t menu_bitmap_kind = 0;
    std::int32_t menu_bitmap_number = 0;
    Widget* bitmap_frame = nullptr;
    Widget* group1_submenu = nullptr;
    Widget* group2_bitmap = nullptr;
    Widget* buttonx = nullptr;
    bool showing_group2 = false;
    bool group2_available = false;
    std::int32_t quip_channel = -1;
    std::string quip_name;
};
using GuiMissionStatisticsData = DossierScreenState;

struct GuiMissionStatListData {
    // The rows the list shows: the statistics page's, which outlives it.
    const std::vector<MissionStatRow>* statistics = nullptr;
    std::array<std::int32_t, 11> widths{110, 45, 45, 15, 50, 50, 20, 80, 30, 80, 0};
};

// The agent's personnel file: the own agent's, or a lobby player's.
struct AgentInfoState {
    Widget* start_button = nullptr;
    std::array<std::int32_t, 12> stats{};  // in display order
    std::string name;
    std::string cell_name;
    std::int32_t rank_index = 0;
    std::array<bool, 24> rating_earned{};
    std::array<bool, 8> award_earned{};
    bool is_cell_leader = false;
    std::int32_t player_id = 0;  // -1: the local player
    Widget* opener = nullptr;
    std::int32_t lobby_player = 0;
    Widget* value_agent = nullptr;
    Widget* value_rank = nullptr;
    Widget* value_cell = nullptr;
    Widget* ratings_list = nullptr;
    Widget* statistics = nullptr;
    Widget* button_01 = nullptr;
    Widget* button_02 = nullptr;
    Widget* thumbnail = nullptr;
    Widget* playercharacter = nullptr;
};
using GuiAgentInfoData = AgentInfoState;

// A figure camera as the agent screens keep it: a copy of the part cache's
// preset (twelve floats: five carried values, the half field of view, the
// eye offset and three view angles; the twelfth is the figure's yaw).
using GuiFigureCamera = std::array<float, 12>;

struct GuiAgentDisplayData {
    GuiFigureCamera camera{};
    // The four further figure values the figure drawing turns the figure by;
    // (0, 0, π, 0) once the factory made it.
    std::array<float, 4> placement{};
    AppearanceBlock appearance{};
    float turn_speed = 0.0f;  // +1, -1 or 0 from L2 and R2
    float anim_time = 0.0f;   // seconds since the figure woke
    float anim_time_quantised = 0.0f;
};

// The online connect screen: the configurations and universes the host
// listed, its state (0 fresh, 2 connecting, 4 an error shown, 5 the
// configuration list, 6 re-entered, 7 downloading the policies, 8 and 9 the
// two policies or the server list, 10 an announcement), its widgets, the
// shown group (0 configurations, 1 policy, 2 announcement, 4 none), its
// three wait popups (-2 none) and the server profile being edited.
struct GuiOnlineConnectData {
    std::vector<NetworkConfig> configurations;
    std::vector<UniverseChoice> universes;
    std::int32_t wait_popup = -2;
    SaveFlowState save;
    Widget* start_button = nullptr;
    std::int32_t navigator_index = 0;
    std::int32_t state = 0;
    std::int32_t chosen_config = 0;
    std::uint8_t online_started = 0;
    Widget* config_list = nullptr;
    Widget* policy_title = nullptr;
    Widget* policy_text = nullptr;
    Widget* policy_accept = nullptr;
    Widget* policy_decline = nullptr;
    Widget* announce_text = nullptr;
    Widget* announce_ok = nullptr;
    std::array<Widget*, 3> groups{};
    std::int32_t shown_group = 4;
    std::int32_t connect_popup = -2;
    std::int32_t select_popup = -2;
    std::int32_t edit_index = 0;
    std::string pending_name;
    std::uint8_t ask_address = 0;
    std::uint8_t server_list_mode = 0;
    Widget* keyboard = nullptr;  // the profile keyboard it opened, discarded with it
};

struct GuiMissionSetupData : GuiNavigatorHead {
    GuiMissionSetupData() { navigator_index = 6; }
    std::uint8_t bound = 0;  // the widgets below are bound for this wake
    Widget* num_agents = nullptr;
    Widget* join_filter_button = nullptr;
    Widget* begin_mission = nullptr;
    Widget* num_agents_txt = nullptr;
    Widget* join_filter_txt = nullptr;
    std::uint8_t room_joined = 0;  // the lobby's game room was entered on wake
};

// The state the front-end screens keep for a widget whose class this tier
// only runs: the screens make it on activation and read it back by its own
// type; the widget owns it and destroys it with its record.
struct GuiFrontendRecord {
    virtual ~GuiFrontendRecord() = default;
};

// The join mission (53), contacts (60) and agency cell (61) screens; their
// shared lobby record is the front-end screens' `screen`.
struct GuiNetJoinMissionData : GuiNavigatorHead {
    GuiNetJoinMissionData() { navigator_index = 2; }
    std::array<std::uint8_t, 4> switches{1, 1, 1, 1};
    std::int32_t index = -1;
    std::unique_ptr<GuiFrontendRecord> screen;
};

struct GuiMissionListData {
    std::array<std::optional<std::string>, 6> texts;
    std::optional<GuiTextLayout> layout;
    std::array<std::uint8_t, 2> switches{1, 1};
    std::array<std::int32_t, 4> indexes{-1, -1, -1, -1};
    std::array<std::string, 4> column_a;
    std::array<std::string, 5> column_b;
    std::array<std::string, 5> column_c;
    std::array<std::int32_t, 4> tail{};
    std::unique_ptr<GuiFrontendRecord> rows;  // the front-end screens' table of lobby rows
};

struct GuiAccountLoginData : GuiNavigatorHead {
    GuiAccountLoginData() { navigator_index = 7; }
    std::int32_t agent = -1;       // the agent handle, read on activation
    std::int32_t wait_popup = -1;  // -1 none
    Widget* name_button = nullptr;
    Widget* name_field = nullptr;  // a GuiTextEditWidget of at most 15 characters
    Widget* password_button = nullptr;
    Widget* password_field = nullptr;
    Widget* login_button = nullptr;
    Widget* title = nullptr;
    std::uint8_t notice_seen = 0;  // the notice before the first name edit was acknowledged
    std::uint8_t after_registration = 0;
    std::uint8_t create_mode = 0;  // 1: the login button registers
    std::uint8_t info_requested = 0;
};

struct GuiOnlineOptionsData : GuiNavigatorHead {
    GuiOnlineOptionsData() { navigator_index = 5; }
    std::int32_t current = -1;  // the row of the agent's stored universe
    std::int32_t highlighted = 0;
    Widget* server_label = nullptr;
    Widget* region_value = nullptr;
    Widget* universe_list = nullptr;
    Widget* list_cursor = nullptr;
    std::uint8_t universes_requested = 0;
    std::vector<UniverseEntry> universes;
};

// The lobby messages screen (58); its widgets are bound at activation, a
// widget of another type counting as absent.
struct GuiNetMessagesData : GuiNavigatorHead {
    GuiNetMessagesData() { navigator_index = 9; }
    Widget* messages_box = nullptr;  // a GuiNetMessageArray
    Widget* decline_button = nullptr;
    Widget* accept_button = nullptr;
    Widget* ok_button = nullptr;
    Widget* message_info = nullptr;
    Widget* no_message = nullptr;
    std::int32_t current = 0;  // the list index of the message on show
    std::int32_t popup = -1;   // closed when the screen leaves
    std::uint8_t agent_shown = 0;
};

// The messages screen's list (59): the lobby's messages, one row each.
struct GuiNetMessageArrayData {
    std::vector<Widget*> rows;
    std::string system_text;
    GuiTextLayout layout;  // the cells' text style
    std::uint8_t layout_present = 0;
    std::uint8_t online = 0;  // the lobby was online at the last wake
    Widget* column_header = nullptr;
    Widget* icon_notification = nullptr;
    Widget* icon_chat = nullptr;
    Widget* icon_question = nullptr;
};

// The agent-modify and agent-create screens' records belong to those
// screens; the widget only owns them.
// What the figure of an agent editing screen draws: the modify screen keeps
// one look, the create screen a table of looks with the one shown selected.
struct GuiAgentEditFigure {
    std::vector<AppearanceBlock> looks;
    std::int32_t selected = 0;
    GuiFigureCamera camera{};
    std::int32_t camera_counter = 0;  // non-zero while the camera still glides
    Widget* figure = nullptr;         // the screen's "playercharacter", not owned
    float anim_time = 0.0f;           // seconds since the screen was built
    float anim_time_quantised = 0.0f;
};

struct GuiAgentEditRecord {
    virtual ~GuiAgentEditRecord() = default;
    SaveFlowState save;  // the agent-modify screen's card save
    GuiAgentEditFigure figure;
};

}  // namespace tovik::gui

#pragma once
// The object that runs a set of GUI screens: it owns every widget it creates,
// keeps the canvas whose children are the open screens (topmost last), keeps
// the loaded root screens with their reference counts, turns .GUI files
// served by the host into widget trees, delivers messages between widgets,
// moves the focus, wakes and puts to sleep, and updates the open screens
// once per frame. Behaviour that differs by widget class goes through six
// dispatchers switching on the type id.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui_canvas_state.h"
#include "gui_card_state.h"
#include "gui_char_map.h"
#include "gui_debrief.h"
#include "gui_file.h"
#include "gui_frontend_handlers.h"
#include "gui_host.h"
#include "gui_hud_state.h"
#include "gui_input_event.h"
#include "gui_menu_state.h"
#include "gui_mission_state.h"
#include "gui_online_state.h"
#include "gui_pad_state.h"
#include "gui_widget.h"
#include "gui_widget_factory.h"
#include "save_agent_flow.h"

namespace tovik::gui {

// Message ids the runtime itself defines.
enum GuiMessage : std::uint16_t {
    kMsgFocusGained = 0,
    kMsgFocusLost = 1,
    kMsgPressed = 2,
    kMsgSettled = 3,
    kMsgClipLookup = 4,
    kMsgAnimationStart = 10,
    kMsgAnimationRange = 13,
    kMsgSleepQuery = 15,
    kMsgPlaySound = 16,
    kMsgStopSound = 17,
    kMsgMoved = 18,
    kMsgCellChosen = 19,
    kMsgCellEntered = 20,
    kMsgCellLeft = 21,
    kMsgConfirm = 22,
    kMsgOpened = 24,
    kMsgClosed = 25,
    kMsgPopupAnswered = 26,
    kMsgPopupDeclined = 27,
    kMsgTextCommitted = 28,
    kMsgSliderValue = 29,
    kMsgStringPopup = 30,
};

// One ammunition text the drawing writes under a weapon select panel.
struct GuiAmmoLabel {
    Widget* panel = nullptr;
    std::string text;
    std::array<float, 4> box{};  // the panel's x, y, width and height
    float fade = 0.0f;
};

// The sound codes the canvas hands to the host for GUI sounds 0-9.
extern const std::uint32_t kFrontendGuiSounds[10];
extern const std::uint32_t kInGameGuiSounds[10];

// What it keeps is in parts, each with its own header, so a screen or a
// host that needs one part reads that part alone.
class GuiRuntime : public GuiWidgetStore,
                   public GuiCanvasState,
                   public GuiPadState,
                   public GuiMenuState,
                   public GuiHudState,
                   public GuiCardState,
                   public GuiMissionState,
                   public GuiOnlineState {
public:
    explicit GuiRuntime(GuiHost& host, const FrontendScreenHandlers* frontend = nullptr);
    ~GuiRuntime() override;

    // A network game runs: the world fader leaves the world as it is. It
    // hides the widget store's flag of the same name, so it stays here.
    bool network_game = false;

    void reset_canvas();
    void clear_canvas();
    Widget* load_screen(const std::string& class_name,
                        const std::optional<std::string>& file = std::nullopt);
    Widget* create_screen(const std::string& class_name,
                          const std::optional<std::string>& file = std::nullopt);
    Widget* find_open_screen(const std::string& class_name) const;
    bool release_screen(Widget* root);
    void destroy_roots();
    void discard_root(Widget* root, bool immediate);
    void add_root(Widget& root);
    void remove_root(Widget& root);
    void free_widget(Widget& widget);
    bool load_gui_file(const std::string& file, Widget& widget);
    void instantiate_node(const GuiNode& node, Widget& widget);
    Widget* instantiate_root(const GuiNode& node, std::uint8_t type);
    Widget* load_root_screen(const std::string& file);
    static Widget* find_widget(Widget* subtree, const std::string& name);
    static Widget* find_widget_containing(Widget* subtree, const std::string& text);
    void attach_screen(Widget* root, std::int16_t layer);
    bool activate_screen(Widget* root, std::int16_t layer);
    void destroy_widget(Widget* widget);
    void switch_screen(Widget* old_root, Widget* new_root);
    void broadcast_to_screens(std::uint16_t id, std::int32_t p1, std::int32_t p2);

    // Messages.
    bool send_message(Widget* sender, Widget* receiver, std::uint16_t id, std::int32_t p1,
                      std::int32_t p2);
    bool bubble_message(Widget& widget, std::uint16_t id, std::int32_t p1, std::int32_t p2);
    bool notify_ancestors(Widget& widget, std::uint16_t id);
    bool broadcast_message(Widget& widget, std::uint16_t id, std::int32_t p1, std::int32_t p2);
    void move_widget(Widget& widget, float x, float y);
    void commit_text(Widget& widget);
    bool decorator_event(Widget& receiver, Widget* sender, std::uint16_t id, std::int32_t p1,
                         std::int32_t p2);
    bool canvas_event(Widget* sender, std::uint16_t id, std::int32_t p1, std::int32_t p2);
    bool default_widget_message(Widget& receiver, Widget* sender, std::uint16_t id);

    // Focus.
    void set_focus(Widget* widget);
    void gain_focus(Widget& widget);
    void lose_focus(Widget& widget);
    Widget* first_focusable(Widget& root);
    // The search every class without its own uses: the first shown,
    // enabled child that takes the focus, depth first.
    Widget* generic_first_focusable(Widget& root);
    Widget* last_focusable(Widget& root);
    Widget* next_focusable(Widget& container, Widget* current, bool restart);
    Widget* previous_focusable(Widget& container, Widget* current, bool restart);

    // Lifecycle.
    void activate_child(Widget& widget);
    void activate_widget(Widget& widget);
    void wake_widget(Widget& widget);
    void sleep_widget(Widget& widget);
    void wake_child(Widget& widget);
    void sleep_child(Widget& widget);
    bool settle_sleep(Widget& widget);
    bool update_children(Widget& widget, float frames);
    void update(float seconds);
    void update_screens(float seconds);

    // The per-type dispatchers.
    bool dispatch_message(Widget& receiver, Widget* sender, std::uint16_t id, std::int32_t p1,
                          std::int32_t p2);
    void activate_by_type(Widget& widget);
    void sleep_by_type(Widget& widget);
    void wake_by_type(Widget& widget);
    void update_by_type(Widget& widget, float frames);
    bool input_by_type(Widget& widget, const GuiInputEvent& event);

    // Pad input: the two ports' changes as press and release events in a
    // fixed button order, held buttons repeated, then the typed keys.
    void pad_input(const GuiPadInput& input);
    // Offers an event to the topmost screen's focused widget (or the screen),
    // then up its parents, then to the canvas; answers whether one used it.
    // Nothing is offered during a nested front-end frame.
    bool route_pad_event(const GuiInputEvent& event);
    // Opens a popup while no controller has been found for three updates and
    // closes it once one is back.
    void no_controller_popup();

    // Popups and the message box.
    std::int32_t open_popup(std::int32_t kind, const std::optional<std::string>& title,
                            const std::optional<std::string>& message, Widget* owner,
                            std::int32_t value);
    bool close_popup(std::int32_t id);
    void message_box_activate(Widget& box);
    void message_box_wake(Widget& box);
    void message_box_fill(Widget& box, std::int32_t kind, const std::string& title,
                          const std::string& message, Widget* owner, std::int32_t value);
    bool message_box_message(Widget& box, Widget* sender, std::uint16_t id);
    bool message_box_input(Widget& box, const GuiInputEvent& event);
    bool open_keyboard(Widget& keyboard, const std::optional<std::string>& title,
                       const std::optional<std::string>& text, Widget* owner,
                       std::int32_t max_length, std::int32_t value, std::uint8_t flag);
    void decorator_tick(float seconds);
    bool net_screen_event(Widget& widget, Widget* sender, std::uint16_t id, std::int32_t p1,
                          std::int32_t p2);
    // A message that reached a widget that may own a card save.
    bool save_widget_event(Widget& widget, Widget* sender, std::uint16_t id, std::int32_t p1,
                           std::int32_t p2);
    // Whether the widget is one of this runtime's and not freed.
    bool widget_live(const Widget* widget) const;

    // Widget text.
    void set_text(Widget& widget, const std::string& text, bool lookup);
    void set_text_colour(Widget& widget, const std::array<float, 4>& colour);
    void text_box_wake(Widget& widget);
    void ml_text_activate(Widget& widget);
    void ml_text_set_font(Widget& widget, const std::string& font_name);
    void ml_text_append(Widget& widget, const std::string& text);
    void ml_text_clear(Widget& widget);
    void ml_text_scroll_down(Widget& widget, bool page);
    void ml_text_scroll_up(Widget& widget, bool page);
    void ml_text_sync_scroll_bar(Widget& widget);

    // Bitmap textures.
    bool bitmap_wake(Widget& widget);
    void bitmap_sleep(Widget& widget);

    // Lists, text arrays, scroll bars and sliders.
    void list_activate(Widget& list);
    void list_wake(Widget& list);
    bool list_add_row(Widget& list, const std::optional<std::string>& text, std::int32_t value,
                      std::uint8_t flag);
    void list_clear(Widget& list);
    static std::int32_t list_row_value(const Widget& list, std::int32_t row);
    static std::optional<std::string> list_row_text(const Widget& list, std::int32_t row);
    void list_select(Widget& list, std::uint32_t column, std::uint32_t row);
    void set_list_extent(Widget& list, std::uint32_t columns, std::uint32_t rows);
    static void list_scroll_to(Widget& list, std::uint32_t column, std::uint32_t row);
    static bool list_cell_visible(const Widget& list, std::uint32_t column, std::uint32_t row);
    static std::uint32_t list_set_row_height(Widget& list, std::int32_t pixels);
    static void list_set_view(Widget& list, std::uint32_t columns, std::uint32_t rows);
    static void list_set_column_width(Widget& list, std::uint32_t column, std::int32_t width);
    static void list_set_option_b(Widget& list, std::uint8_t value);
    bool list_input(Widget& list, const GuiInputEvent& event);
    void text_array_activate(Widget& array);
    void text_array_wake(Widget& array);
    void update_list_extent(Widget& array, std::uint32_t columns, std::uint32_t rows);
    static void text_array_set_text(Widget& array, std::uint32_t column, std::uint32_t row,
                                    const std::optional<std::string>& text);
    static void text_array_set_style(Widget& array, std::uint32_t column, std::uint32_t row,
                                     std::uint8_t style);
    static void text_array_set_colour(Widget& array, std::uint32_t column, std::uint32_t row,
                                      const Colour& colour);
    static void text_array_set_default_style(Widget& array, std::uint32_t style);
    static GuiTextArrayCell* text_array_cell(Widget& array, std::uint32_t column,
                                             std::uint32_t row);
    static const GuiTextArrayCell* text_array_cell(const Widget& array, std::uint32_t column,
                                                   std::uint32_t row);
    void scroll_bar_update(Widget& scroll_bar, std::uint16_t id);
    void slider_update(Widget& slider);
    // The canvas's own input: up and down move the focus on the top screen.
    bool canvas_input(const GuiInputEvent& event);

    // The small handlers the dispatchers carry themselves.
    bool button_input(Widget& button, const GuiInputEvent& event);
    bool button_message(Widget& button, Widget* sender, std::uint16_t id);
    void text_sleep(Widget& widget);
    void closing_sound_sleep(Widget& widget);
    void list_sleep(Widget& list);
    bool backdrop_message(Widget& backdrop, Widget* sender, std::uint16_t id, std::int32_t p1);
    void backdrop_wake(Widget& backdrop);
    void backdrop_sleep(Widget& backdrop);
    void slider_activate(Widget& slider);
    bool slider_input(Widget& slider, const GuiInputEvent& event);
    void scroll_bar_activate(Widget& scroll_bar);
    bool briefing_pane_input(Widget& pane, const GuiInputEvent& event);
    bool page_back_input(Widget& page, const GuiInputEvent& event);
    bool port_cheats_message(Widget& page, Widget* sender, std::uint16_t id);
    bool slide_show_input(Widget& show, const GuiInputEvent& event);
    void slide_show_sleep(Widget& show);
    void subtitles_update(Widget& display, float frames);
    void subtitles_sleep(Widget& display);
    bool weapon_stats_input(Widget& stats, const GuiInputEvent& event);
    void weapon_spin(Widget& display, float frames);
    void equipment_modify_tick(Widget& screen, float frames);
    bool agent_save_message(Widget& screen, Widget* sender, std::uint16_t id, std::int32_t p1,
                            std::int32_t p2);
    void map_screen_activate(Widget& map);
    void map_screen_wake(Widget& map);
    void map_screen_sleep(Widget& map);
    bool map_screen_input(Widget& map, const GuiInputEvent& event);
    void caret_update(Widget& edit, float frames);
    bool set_bitmap(Widget& widget, const std::string& file, std::int32_t source);
    void close_page(Widget& page);
    void return_to_menu(Widget& page);
    bool toggle_map();
    void open_map();
    void close_map();

    // Text edit widgets.
    bool text_edit_set_cursor(Widget& edit, std::int32_t position);
    bool text_edit_delete(Widget& edit, bool forward);
    bool text_edit_insert(Widget& edit, const std::string& text);
    bool text_edit_input(Widget& edit, const GuiInputEvent& event);
    void text_edit_mask(Widget& edit, std::size_t count);

    // The on-screen keyboard.
    void keyboard_activate(Widget& keyboard);
    void keyboard_wake(Widget& keyboard);
    bool keyboard_message(Widget& keyboard, Widget* sender, std::uint16_t id, std::int32_t p1,
                          std::int32_t p2);
    bool keyboard_pad_input(Widget& keyboard, const GuiInputEvent& event);
    void keyboard_update(Widget& keyboard);
    void keyboard_finish(Widget& keyboard, bool accept);
    void keyboard_focus_key(Widget& keyboard, Widget* key);
    void keyboard_set_layout(Widget& keyboard, std::uint32_t layout);
    void keyboard_relabel(Widget& keyboard, std::int32_t modifier_flags);
    std::uint8_t keyboard_key_label(Widget& keyboard, std::int32_t entry);
    std::uint8_t keyboard_key_character(Widget& keyboard, std::int32_t entry);
    bool keyboard_space_allowed(Widget& keyboard, std::uint8_t character);

    // The start menu, the port menu and the port pages.
    bool start_menu_message(Widget& menu, Widget* sender, std::uint16_t id, std::int32_t p1,
                            std::int32_t p2);
    bool start_menu_input(Widget& menu, const GuiInputEvent& event);
    void start_menu_sleep(Widget& menu);
    void start_menu_wake(Widget& menu);
    bool port_menu_message(Widget& menu, Widget* sender, std::uint16_t id);
    bool port_menu_input(Widget& menu, const GuiInputEvent& event);
    void port_menu_wake(Widget& menu);
    bool port_settings_message(Widget& page, Widget* sender, std::uint16_t id);
    void port_settings_wake(Widget& page);
    void port_settings_update(Widget& page, float frames);
    void radio_log_update(Widget& log, float frames);

    void equipment_modify_update(Widget& screen, float frames);

    // ---- The objectives pages, the start menu, the game options and the
    // port menu with its pages.

    void objectives_activate(Widget& screen);
    bool objectives_message(Widget& screen, Widget* sender, std::uint16_t id, std::int32_t p1,
                            std::int32_t p2);
    bool objectives_input(Widget& screen, const GuiInputEvent& event);
    void objectives_wake(Widget& screen);
    void objectives_update(Widget& screen, float frames);
    void end_game_objectives_wake(Widget& screen);
    bool end_game_objectives_input(Widget& screen, const GuiInputEvent& event);
    void fill_objective_lists(Widget& screen);
    void show_objective_time(Widget& screen);
    void show_objectives_page(Widget& screen, std::int32_t page, bool keep_list_passive);
    void queue_debrief_voice(Widget& screen, const std::string& name, float seconds);
    void step_debrief_voices(Widget& screen, float ticks);

    bool screen_active() const;
    void open_start_menu();
    void close_start_menu();
    void toggle_start_menu();
    void start_menu_activate(Widget& menu);
    void start_menu_caption(Widget& menu, std::int32_t entry);
    void start_menu_select(Widget& menu, std::int32_t entry);
    void backdrop_activate(Widget& backdrop);
    void hide_backdrop_legends(const std::string& first, const std::string& second);

    void apply_options(const OptionsRecord& options, std::uint32_t mask);
    std::int32_t network_player_count();
    void game_options_activate(Widget& screen);
    void game_options_wake(Widget& screen);
    void game_options_update(Widget& screen, float frames);
    bool game_options_message(Widget& screen, Widget* sender, std::uint16_t id, std::int32_t kind,
                              std::int32_t value);
    bool game_options_input(Widget& screen, const GuiInputEvent& event);
    void game_options_sleep(Widget& screen);
    void game_options_commit(Widget& screen, bool commit);
    void game_options_enter_group(Widget& screen);
    void game_options_back_to_tabs(Widget& screen);
    void game_options_show_tab(Widget& screen, std::int32_t tab);
    void game_options_refresh(Widget& screen, std::uint32_t mask);
    void game_options_labels(Widget& screen);
    void game_options_kick_list(Widget& screen);
    void game_options_leave(Widget& screen);
    void game_options_apply_video(Widget& screen);
    void game_options_revert_video(Widget& screen, bool close);

    bool open_port_menu();
    void close_port_menu();
    void port_menu_activate(Widget& menu);
    void port_menu_select(Widget& menu, std::int32_t entry);
    void cheats_activate(Widget& page);
    void cheats_refresh(Widget& page);
    void settings_activate(Widget& page);
    bool settings_input(Widget& page, const GuiInputEvent& event);
    void settings_leave(Widget& page);
    void settings_refresh(Widget& page);
    bool open_port_settings_from_options(Widget* options, std::int32_t a, std::int32_t b);

    // The card-save flow: one step on the widget's save, the two standard
    // entries, what a finished save does by the widget's class, and the
    // auto-saver, which runs one automatic save and then removes itself.
    std::int32_t save_flow(Widget& widget, Widget* sender,
                           const std::function<std::int32_t(SaveAgentFlow&)>& step);
    void save_start(Widget& widget);
    void save_finished(Widget& widget, std::uint8_t result);
    // Null for a class that owns no save.
    SaveFlowState* save_state_of(Widget& widget);
    void auto_saver_wake(Widget& saver);

    // The title screen.
    float title_clock_seconds();
    void title_card_check(Widget& title, bool force);
    void title_wake(Widget& title);
    bool title_input(Widget& title, const GuiInputEvent& event);
    bool title_message(Widget& title, Widget* sender, std::uint16_t id, std::int32_t kind);
    void title_update(Widget& title, float frames);

    // The online-offline select.
    void online_select_activate(Widget& screen);
    void online_select_wake(Widget& screen);
    void online_select_update(Widget& screen, float frames);
    bool online_select_message(Widget& screen, Widget* sender, std::uint16_t id);
    // Enables the button while a card is present; otherwise hands its focus
    // on and disables it.
    void card_rule(Widget* button);

    // The agent load screen and the slot list it shares with the save screen.
    bool agent_load_message(Widget& screen, Widget* sender, std::uint16_t id, std::int32_t p1,
                            std::int32_t p2);
    bool agent_load_input(Widget& screen, const GuiInputEvent& event);
    void agent_load_wake(Widget& screen);
    bool agent_load_update(Widget& screen, float frames);
    void al_slots(Widget& screen);

    // ---- The command center, the level select, the briefing pane and the
    // online services they use.

    void command_center_activate(Widget& screen);
    void command_center_wake(Widget& screen);
    void command_center_sleep(Widget& screen);
    void command_center_setup(Widget& screen);
    void command_center_teardown(Widget& screen);
    bool command_center_input(Widget& screen, const GuiInputEvent& event);
    void refresh_new_files(Widget& screen);
    void reset_command_center_memory(Widget& screen);
    void save_command_center_memory(Widget& screen);
    void restore_command_center_memory(Widget& screen);
    std::int32_t default_slot(Widget& screen);
    void enter_group(Widget& screen, std::uint8_t group);
    void select_slot(Widget& screen, std::int32_t slot, bool close_group);
    void hide_lan_entries(Widget& screen);
    void save_and_leave(Widget& screen);
    void leave_command_center(Widget& screen);

    void select_level(std::int32_t slot);
    void level_availability(Widget& screen);
    void fill_info_panel(Widget& screen);
    void set_level_title(Widget& screen, const std::optional<std::string>& title);
    void fill_bonus_list(Widget& screen, std::int32_t row);
    bool fill_movie_group(Widget& screen);
    void play_level_movie(Widget& screen, Widget& button);

    void briefing_pane_activate(Widget& pane);
    void briefing_pane_wake(Widget& pane);

    // "LOBBY_STR<n>" without its "$1"-"$4" placeholders, at most 1023
    // characters; empty when the host lacks it.
    std::string lobby_string(std::int32_t number);
    // The same text with "$1" and "$2" filled from the arguments, each set
    // between the colour marks 0x11 or 0x12 and 0x10.
    std::string format_lobby_string(std::int32_t number, const std::optional<std::string>& first,
                                    const std::optional<std::string>& second);
    // With an argument the formatted text with it as the first; without one
    // the plain lobby string.
    std::string lobby_string_arg(std::int32_t number, const std::optional<std::string>& argument);
    // The string key of the message for a lobby callback's failure code.
    std::string lobby_callback_error_key(std::int32_t code);
    // Rebuilds UTF-8 text in the GUI font's codes; false (the text left as it
    // was) without a loaded character map.
    bool utf8_to_font_codes(std::string& text);
    // The server's policy and announcement texts: asked for once while
    // online, dropped (and the request ended) when released.
    void request_lobby_info();
    void release_lobby_info();
    std::int32_t leave_online(std::int32_t reason);
    // Polls the lobby; the answer is the lobby's poll state, which the
    // button (when given) shows with its notice events.
    bool show_server_notice(Widget& screen, Widget* button);
    bool net_navigator(Widget& current, std::int32_t page);

    // ---- The slide show and the command center's actions.

    void slide_show_clear(Widget& show);
    std::int32_t slide_show_add_group(Widget& show, const std::optional<std::string>& title);
    std::int32_t slide_show_add_slide(Widget& show, std::int32_t group, const std::string& image,
                                      std::int32_t source,
                                      const std::optional<std::string>& caption);
    void slide_show_set_owner(Widget& show, const std::string& class_name,
                              const std::string& widget_name, std::uint32_t value);
    void slide_show_show_current(Widget& show);
    // Moves to the next (or previous) slide, over groups without slides;
    // true when the group or the slide changed.
    bool slide_show_step(Widget& show, bool forward);
    void slide_show_activate(Widget& show);
    void slide_show_load_ziri(Widget& show, std::uint32_t level, std::int32_t group,
                              std::int32_t slide, bool unlocked_only);
    void slide_show_show(Widget& show, std::int32_t group, std::int32_t slide);
    void slide_show_wake(Widget& show);

    bool command_center_message(Widget& screen, Widget* sender, std::uint16_t id, std::int32_t p1,
                                std::int32_t p2);
    void command_center_update(Widget& screen, float frames);
    // The special ratings (0), commendations (1) or medals (2) screen.
    Widget* open_achievement_screen(std::int32_t kind);

    // Subtitle displays: typed-out text with colour, pause and line-break
    // tags.
    void subtitle_wake(Widget& display);
    bool set_subtitle_text(Widget& display, const std::optional<std::string>& text);
    bool layout_subtitle(Widget& display);

    // The radio log page.
    void radio_log_activate(Widget& log);
    bool radio_log_message(Widget& log, Widget* sender, std::uint16_t id, std::int32_t a,
                           std::int32_t b);
    void radio_log_sleep(Widget& log);
    void play_radio_log_quip(Widget& log, const std::string& quip);
    void stop_radio_log_quip(Widget& log);

    // Weapon displays.
    void show_weapon(Widget& display, std::int32_t item);
    void show_item(Widget& display, std::int32_t shown, std::int32_t model,
                   const std::optional<std::string>& name);

    // ---- The loadout screens: weapon stats and displays, the character
    // display answers, the equipment modify and setup screens and the
    // equipment pane.

    void weapon_stats_activate(Widget& stats);
    void show_weapon_stats(Widget& stats, std::int32_t item);
    void weapon_display_activate(Widget& display);
    // The shown weapon's record; sets the display's model from it.
    GuiHost::WeaponRecord weapon_record_of_display(Widget& display);
    // What a loadout screen's character display draws: a weapon box's model
    // handle (0 draws nothing) and the agent figure's turn angle.
    std::uint32_t weapon_box_model(Widget* owner, std::uint32_t callback);
    float loadout_figure_turn(Widget* owner);

    void equipment_modify_created(Widget& screen);
    void equipment_modify_activate(Widget& screen);
    bool equipment_modify_message(Widget& screen, Widget* sender, std::uint16_t id, std::int32_t p1,
                                  std::int32_t p2);
    bool equipment_modify_input(Widget& screen, const GuiInputEvent& event);
    void equipment_modify_build_list(Widget& screen);
    void equipment_modify_equip_list(Widget& screen);
    void equipment_modify_place_list(Widget& screen, bool bounded);
    void equipment_modify_fill_list(Widget& screen);
    void equipment_modify_preload(Widget& screen, std::int32_t count);
    void equipment_modify_show_attached(Widget& screen);
    void equipment_modify_show_listed(Widget& screen);
    void equipment_modify_show_stats(Widget& screen, char column,
                                     const GuiHost::WeaponRecord* record, std::uint32_t caller);
    Widget* equipment_modify_button(Widget& screen, std::int32_t mode);
    void equipment_modify_enter_list(Widget& screen, Widget* button);
    void equipment_modify_hand_over(Widget& screen, std::uint32_t caller);

    void equipment_setup_created(Widget& screen);
    void equipment_setup_activate(Widget& screen);
    bool equipment_setup_message(Widget& screen, Widget* sender, std::uint16_t id, std::int32_t p1,
                                 std::int32_t p2);
    bool equipment_setup_input(Widget& screen, const GuiInputEvent& event);
    void equipment_setup_start_state(Widget& screen);
    void equipment_setup_update(Widget& screen, float frames);
    void equipment_setup_wake(Widget& screen);
    std::string player_code_name(std::int32_t index);
    bool close_loadout_for_play();
    void equipment_setup_row_text(const std::string& row, Widget* widget, const std::string& text,
                                  std::uint32_t caller);

    void equipment_pane_activate(Widget& pane);
    void equipment_pane_wake_show(Widget& pane);
    bool equipment_pane_input(Widget& pane, const GuiInputEvent& event);
    void equipment_pane_cycle(Widget& pane, bool forward);
    void equipment_pane_show(Widget& pane, std::int32_t value);

    // The in-game canvas and its weapon select.
    void game_canvas_setup(Widget& root);
    bool game_canvas_input(const GuiInputEvent& event);
    void game_canvas_update(float frames);
    void weapon_select_open(bool open);
    void weapon_select_step(bool forward);
    void weapon_select_gather();
    void weapon_select_refresh();
    std::vector<GuiAmmoLabel> weapon_select_ammo_labels();
    void show_subtitle(const std::optional<std::string>& key, bool play_voice);

    // The chooser menu of the in-game canvas.
    void chooser_set_receiver(std::int32_t receiver);
    void chooser_set_title(const std::optional<std::string>& title);
    void chooser_add_item(const std::optional<std::string>& text);
    void chooser_select(std::int32_t row);
    void chooser_show(void* context);
    bool chooser_shown() const;
    void chooser_hide();
    void chooser_watch_position(const std::array<float, 4>& position);
    bool chooser_message(Widget* sender, std::uint16_t id, std::int32_t p1, std::int32_t p2);

    // ---- The debrief: the end-game statistics and awards screens, the quit
    // popups and the scores screen.
    bool end_game_statistics_message(Widget& screen, Widget* sender, std::uint16_t id,
                                     std::int32_t p1, std::int32_t p2);
    bool end_game_statistics_input(Widget& screen, const GuiInputEvent& event);
    void end_game_statistics_wake(Widget& screen);
    void queue_statistics_voices(Widget& screen);
    void show_end_game_awards(Widget& screen);
    void end_game_awards_activate(Widget& screen);
    bool end_game_awards_input(Widget& screen, const GuiInputEvent& event);
    void end_game_awards_wake(Widget& screen);
    void collect_awards(Widget& screen);
    void add_award_rows(Widget& screen, const std::vector<AwardRow>& rows, std::int32_t group,
                        std::int32_t first_index);
    void add_award(Widget& screen, const std::string& image,
                   const std::optional<std::string>& caption);
    void layout_awards(Widget& screen);
    bool show_next_award(Widget& screen);
    void queue_award_voices(Widget& screen);
    void finish_awards(Widget& screen);
    void debrief_quit_popup(std::uint8_t kind, const std::string& key,
                            const std::optional<std::string>& message);
    void network_quit_popup(std::uint8_t kind, const std::string& key,
                            const std::optional<std::string>& message);
    void scores_activate(Widget& screen);
    void scores_update(Widget& screen, float ticks);
    bool scores_message(Widget& screen, Widget* sender, std::uint16_t id, std::int32_t p1,
                        std::int32_t p2);
    bool scores_input(Widget& screen, const GuiInputEvent& event);
    void scores_wake(Widget& screen);
    void show_equipment(Widget& screen, std::int32_t on);

private:
    void build_canvas();
    // Loads the next screen, closes this one whether or not that loaded,
    // then opens the next at layer 0.
    Widget* replace_screen(Widget& current, const std::string& class_name, const std::string& file,
                           std::optional<std::int32_t> value);
    void remove_auto_saver(Widget& saver);
    // Runs a front-end screen's hook of the widget's class; an empty one
    // raises the unhosted error naming "<class> <what>".
    void run_frontend_hook(std::function<void(GuiRuntime&, Widget&)> FrontendTypeHandlers::*hook,
                           Widget& widget, const char* what);
    // The root node of "<file>.GUI"; nothing when the host has no such
    // file or its root is not a plain GuiWidget.
    std::optional<GuiFile> open_gui_file(const std::string& file);
    bool deliver(Widget* sender, Widget& receiver, std::uint16_t id, std::int32_t p1,
                 std::int32_t p2);
    void deactivate_subtree(Widget& widget);
    void record_focus_chain(Widget& widget);
    void focus_top_screen();
    Widget* next_in(Widget& container, Widget* current);
    Widget* previous_in(Widget& container, Widget* current);
};

}  // namespace tovik::gui

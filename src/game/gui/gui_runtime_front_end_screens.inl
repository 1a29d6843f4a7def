// Included inside GuiRuntime's class body only (gui_runtime.h).
// GuiRuntime's members for the front-end and pause screens: the start and
// port menus, objectives, game options, port pages, card saves, the title,
// the online select and the agent load.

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
    // A pressed button of a slot screen whose name spells no slot number
    // (a BACK row): the screen goes back as Triangle takes it, and no card
    // entry is read, written or removed. False for a slot's button.
    bool slot_screen_back(Widget& screen, const Widget& sender);

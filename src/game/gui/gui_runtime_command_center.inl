// Included inside GuiRuntime's class body only (gui_runtime.h).
// GuiRuntime's members for the command center, the level select, the
// briefing pane, the lobby texts, the slide show and the radio log.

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

    // The radio log page.
    void radio_log_activate(Widget& log);
    bool radio_log_message(Widget& log, Widget* sender, std::uint16_t id, std::int32_t a,
                           std::int32_t b);
    void radio_log_sleep(Widget& log);
    void play_radio_log_quip(Widget& log, const std::string& quip);
    void stop_radio_log_quip(Widget& log);

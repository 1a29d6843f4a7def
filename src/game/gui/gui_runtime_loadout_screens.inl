// Included inside GuiRuntime's class body only (gui_runtime.h).
// GuiRuntime's members for the loadout screens.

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

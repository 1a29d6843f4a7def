// Included inside GuiRuntime's class body only (gui_runtime.h).
// GuiRuntime's members for the in-game canvas, its weapon select and its
// chooser menu.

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

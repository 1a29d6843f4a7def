// Included inside GuiRuntime's class body only (gui_runtime.h).
// GuiRuntime's members for the debrief screens.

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

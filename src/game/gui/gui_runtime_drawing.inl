// Included inside GuiRuntime's class body only (gui_runtime.h).
// GuiRuntime's members that serve what widgets show: their text and colour,
// bitmaps, subtitle layout and weapon models.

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

    // Subtitle displays: typed-out text with colour, pause and line-break
    // tags.
    void subtitle_wake(Widget& display);
    bool set_subtitle_text(Widget& display, const std::optional<std::string>& text);
    bool layout_subtitle(Widget& display);

    // Weapon displays.
    void show_weapon(Widget& display, std::int32_t item);
    void show_item(Widget& display, std::int32_t shown, std::int32_t model,
                   const std::optional<std::string>& name);

// Included inside GuiRuntime's class body only (gui_runtime.h).
// GuiRuntime's members that serve widgets: the screen tree, the messages
// between widgets, their lifecycle and the per-type dispatchers, popups, text,
// lists and the small handlers the dispatchers carry.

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
    // Deletes the freed widgets once no screen is loaded and the canvas is
    // down (the front end's hand-off to a level), after every pointer the
    // runtime and its hooks keep to them is dropped; refused (0) while any
    // root or the canvas lives. The number reclaimed.
    std::size_t reclaim_freed_widgets();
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

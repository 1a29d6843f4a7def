// Included inside GuiRuntime's class body only (gui_runtime.h).
// GuiRuntime's members that serve navigation: the focus and its search, the
// pads' events and where they are routed.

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

    // The canvas's own input: up and down move the focus on the top screen.
    bool canvas_input(const GuiInputEvent& event);

#pragma once
// The widget painter: walks the shown widgets of a running GUI runtime's
// canvas depth first and turns each into GUI batches by its type id (0..63).
// A decorated widget's animation is drawn first by the decorator bridge; the
// pictures the runtime cannot make itself (weapon models, character
// figures, the HUD map) go to hooks the host installs. While it draws, the
// painter stamps group and anchor tags into the batches so that the
// renderer can order them against the HUD's interface-element nodes.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "gui_draw_list.h"
#include "gui_host_records.h"

namespace tovik {

namespace gui {
class GuiRuntime;
struct Widget;
}  // namespace gui

class GuiDecor;
class GuiFont;
struct IeDrawState;

// The scroll position of a widget's text, kept between frames.
struct GuiTextScroll {
    std::string text;
    float offset = 0.0f;
    float last_clock = 0.0f;
    std::uint8_t finished = 0;
};

class GuiPainter {
public:
    using WidgetHook = std::function<void(GuiDrawList&, IeDrawState*, const gui::Widget&)>;
    using FigureHook = std::function<void(GuiDrawList&, IeDrawState*, const gui::Widget& owner,
                                          const gui::Widget& figure)>;

    // Widget types the painter knows by number.
    static constexpr std::uint8_t kMostTypes = 64;

    WidgetHook weapon_display_draw;          // GuiWeaponDisplay (26)
    WidgetHook hud_map_draw;                 // GuiMapScreen (35)
    FigureHook figure_draw;                  // a figure (28) inside its owning screen
    WidgetHook agent_display_draw;           // GuiAgentDisplay (50)
    std::function<void()> equipment_notice;  // GuiEquipmentModify (31), GuiEquipmentSetup (62)
    // The screen whose direct children get anchor tags (null: none).
    const gui::Widget* hud_root = nullptr;
    // The anchor of the item-count widget's batches (0: none).
    std::uint32_t hud_tag = 0;
    std::function<const GuiFont*(std::uint32_t handle)> font_lookup;
    // Colours a briefing pane imposes on its multi-line text widget.
    std::map<const gui::Widget*, std::array<float, 4>> text_colours;
    GuiDecor* decor = nullptr;
    IeDrawState* state = nullptr;
    std::map<const gui::Widget*, GuiTextScroll> text_scroll;
    std::int32_t depth = 0;
    std::int32_t ordinal = 0;

    // Draws the canvas's shown children; nothing unless the canvas is
    // enabled (flag 0x4).
    void draw_canvas(GuiDrawList& list, gui::GuiRuntime& runtime, int clock);
    // Drops the text states of widgets the runtime is about to delete.
    void forget(const std::set<const gui::Widget*>& doomed);
    // Draws one widget and its subtree. Each direct child of a top-level
    // screen becomes one batch group, also when its draw raises.
    void draw_widget(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                     int clock);

    // Draws the shown children in order.
    void draw_children(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                       int clock);
    // A focus-highlight widget holding the focus raises: the highlight has no
    // native drawing.
    static void focus_check(const gui::GuiRuntime& runtime, const gui::Widget& widget);
    // Children, then the focus check.
    void draw_default(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                      int clock);
    // A bitmap widget's picture as one textured sprite.
    void draw_bitmap(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                     int clock);

    // One text record drawn in the rectangle (x, y, width, height) and colour;
    // the widget keys the scroll state its texts share. Without `font` the
    // record's font handle is looked up.
    void draw_text_record(GuiDrawList& list, const gui::Widget& widget,
                          const gui::GuiTextLayout& record, const std::array<std::int32_t, 4>& rect,
                          const std::array<float, 4>& colour, int clock,
                          const GuiFont* font = nullptr);
    // Text labels and buttons (1, 2) and the text of a text edit (5).
    void draw_text_widget(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                          int clock);
    // The caret of a text edit being edited or holding the focus.
    void draw_edit_caret(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                         int clock);
    // Multi-line texts and chat windows (18, 55): the visible lines from the
    // first one down, one line height apart.
    void draw_ml_text(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                      int clock);
    // The typewriter subtitles (21): 20 characters a second from each
    // segment's start; with a visible-line count the lines scroll up.
    void draw_subtitles(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                        int clock);
    // The HUD's item-count labels, each over its shadow one unit right and
    // below.
    void draw_item_counts(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                          int clock);

    // The text list (8): every shown cell of a row shows the row's item in
    // the colour its style byte picks.
    void draw_text_list(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                        int clock);
    // The text arrays (24; 25 with its statistics colours by column; 41 in
    // the colours the mission statistics give, skipping cells without one):
    // each cell of the table in the array's style, with what the cell
    // overrides.
    void draw_text_array(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                         int clock);
    // The online mission list (54): the lobby's cells, the bar under the
    // selected row while the list holds the focus.
    void draw_mission_list(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                           int clock);
    // The network message array (59): an icon centred in column 0, texts in
    // the others, the bar under the selected row.
    void draw_message_array(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                            int clock);
    // The ratings page (45): its children, then each shown percentage over
    // its label widget.
    void draw_ratings(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                      int clock);
    // The translucent cyan bar under a list's selected row, one unit inside
    // the row's rectangle; `shape` names the list that drew it.
    void draw_selection_bar(GuiDrawList& list, const gui::Widget& widget, float row_y, float width,
                            float row_height, std::uint32_t shape);

private:
    void draw_hud_root(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                       int clock);
    void draw_by_type(GuiDrawList& list, gui::GuiRuntime& runtime, const gui::Widget& widget,
                      int clock);
};

}  // namespace tovik

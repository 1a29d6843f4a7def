/*
 * Walks the widget tree and appends draw batches to a list. The canvas draw sets up the matrix and
 * flags, then draw_widget handles a widget's decorator and passes it on to the HUD path or to a
 * drawer chosen by its type, which mostly comes back to draw_widget for the children. On the way,
 * batches receive a group number and, under the HUD root, an anchor tag; in both, 0 means not yet
 * set. Models and the map are left to hooks supplied by the host, and a hook that is needed but
 * not set raises an error.
 */
#include "gui_painter.h"

#include <bit>
#include <cstddef>
#include <string>

#include "console_float.h"
#include "gui_decor.h"
#include "gui_draw_error.h"
#include "gui_runtime.h"
#include "gui_text_run.h"
#include "gui_widget.h"
#include "ie_draw_state.h"

namespace tovik {
namespace {

using gui::Widget;

constexpr std::uint32_t kFocusHighlight = 0x0041e560;
constexpr std::uint32_t kClassDraw = 0x0041e470;
constexpr std::uint32_t kHudAnchorBase = 0x10000;

// The canvas's matrix: y and z exchanged, pushed one unit into the screen.
constexpr ConsoleMatrix kCanvasMatrix = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 1};

// Writes the tag into the batches from `from` on that have none yet, so an
// inner stamp wins over an outer one.
void stamp_anchor(GuiDrawList& list, std::size_t from, std::uint32_t tag) {
    // Zero marks a batch without an anchor, so stamping it would change nothing.
    if (tag == 0) return;
    for (std::size_t i = from; i < list.batches.size(); ++i)
        if (list.batches[i].anchor == 0) list.batches[i].anchor = tag;
}

[[noreturn]] void no_host(std::uint32_t site, const std::string& what) {
    throw_gui_draw_unhosted(site, what + " (no host)");
}

}  // namespace

void GuiPainter::forget(const std::set<const gui::Widget*>& doomed) {
    // Both maps are keyed by widget address, so entries must go along with their widgets, or a
    // later widget at the same address would inherit them. The pointers are only compared, not
    // followed.
    std::erase_if(text_colours, [&](const auto& entry) { return doomed.count(entry.first) != 0; });
    std::erase_if(text_scroll, [&](const auto& entry) { return doomed.count(entry.first) != 0; });
    if (doomed.count(hud_root) != 0) hud_root = nullptr;
}

void GuiPainter::draw_canvas(GuiDrawList& list, gui::GuiRuntime& runtime, int clock) {
    const Widget& canvas = runtime.canvas;
    if (!canvas.has(gui::kWidgetEnabled)) return;
    // The grouping in draw_widget counts from here: the canvas's children enter at depth 0 and
    // their children at depth 1.
    depth = 0;
    std::int32_t saved_flags = 0;
    if (state) {
        saved_flags = state->flags;
        // Writes the new top of the matrix stack in place, then marks it dirty. The decrement of
        // the stack depth after the loop is its counterpart, and it needs the dirty mark again
        // because the top has changed once more.
        state->push_matrix() = kCanvasMatrix;
        state->matrix_dirty = 1;
        state->flags |= 0x4;
    }
    for (const Widget* child : canvas.children)
        if (child->has(gui::kWidgetShown)) draw_widget(list, runtime, *child, clock);
    if (state) {
        --state->depth;
        state->flags = saved_flags;
        state->matrix_dirty = 1;
    }
}

void GuiPainter::draw_widget(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                             int clock) {
    // Restores the depth and groups a top-level screen's child's batches
    // whether the draw returns or raises.
    struct Guard {
        GuiPainter& painter;
        GuiDrawList& list;
        std::size_t start;
        std::int32_t entry_depth;
        ~Guard() {
            --painter.depth;
            // Only widgets entered at depth 1 open a group, and only if they added batches, so
            // empty ones use up no number. Deeper widgets leave theirs at 0 until the ancestor at
            // depth 1 finishes and numbers the whole run.
            if (entry_depth != 1 || list.batches.size() <= start) return;
            const auto group = static_cast<std::uint32_t>(++painter.ordinal);
            for (std::size_t i = start; i < list.batches.size(); ++i)
                if (list.batches[i].group == 0) list.batches[i].group = group;
        }
    } guard{*this, list, list.batches.size(), depth++};

    // The decorator goes into the list ahead of the widget's own batches and those of its
    // children.
    if (decor && state && widget.decorator) decor->draw_decorated(list, state, widget);
    if (&widget == hud_root) {
        draw_hud_root(list, runtime, widget, clock);
        return;
    }
    draw_by_type(list, runtime, widget, clock);
}

void GuiPainter::draw_hud_root(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                               int clock) {
    // An open menu suppresses the whole HUD, including the item counts and the focus check.
    if (runtime.menu_open) return;
    for (std::size_t j = 0; j < widget.children.size(); ++j) {
        const Widget* child = widget.children[j];
        if (!child->has(gui::kWidgetShown)) continue;
        const std::size_t start = list.batches.size();
        draw_widget(list, runtime, *child, clock);
        // The tag comes from the child's position, with hidden children counted, so showing or
        // hiding a sibling does not shift it: the first child gets 0x10001, the third 0x10003. The
        // item count widget takes hud_tag instead.
        stamp_anchor(list, start,
                     child == runtime.item_count_widget
                         ? hud_tag
                         : kHudAnchorBase | static_cast<std::uint32_t>(j + 1));
    }
    focus_check(runtime, widget);
    const Widget* counts = runtime.item_count_widget;
    // The counts are a second pass after the children, so their batches follow in the list. They
    // share hud_tag with the count widget's own batches.
    if (counts && counts->has(gui::kWidgetShown) && runtime.item_count_mode == 1 &&
        runtime.item_counts_shown) {
        const std::size_t start = list.batches.size();
        draw_item_counts(list, runtime, widget, clock);
        stamp_anchor(list, start, hud_tag);
    }
}

void GuiPainter::draw_children(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                               int clock) {
    for (const Widget* child : widget.children)
        if (child->has(gui::kWidgetShown)) draw_widget(list, runtime, *child, clock);
}

void GuiPainter::focus_check(const gui::GuiRuntime& runtime, const Widget& widget) {
    // Raises only when the widget both asks for a highlight and holds the focus; otherwise it does
    // nothing.
    if (widget.has(gui::kWidgetFocusHighlight) && runtime.focused() == &widget)
        throw_gui_draw_unhosted(kFocusHighlight, "focus highlight draw");
}

void GuiPainter::draw_default(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                              int clock) {
    // The children come first, so their batches are already in the list if the focus check raises.
    draw_children(list, runtime, widget, clock);
    focus_check(runtime, widget);
}

void GuiPainter::draw_by_type(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                              int clock) {
    if (widget.type >= kMostTypes)
        throw_gui_draw_unhosted(kClassDraw,
                                "widget class draw (class " + std::to_string(widget.type) + ")");
    // Cases that return have done the whole draw, children included where they want them. Cases
    // that break do some work up front and then share the default draw below the switch.
    switch (widget.type) {
        case 1:
        case 2:
            draw_text_widget(list, runtime, widget, clock);
            return;
        case 5:
            draw_text_widget(list, runtime, widget, clock);
            draw_edit_caret(list, runtime, widget, clock);
            return;
        case 8:
            draw_text_list(list, runtime, widget, clock);
            return;
        case 24:
        case 25:
        case 41:
            draw_text_array(list, runtime, widget, clock);
            return;
        case 45:
            draw_ratings(list, runtime, widget, clock);
            return;
        case 54:
            draw_mission_list(list, runtime, widget, clock);
            return;
        case 59:
            draw_message_array(list, runtime, widget, clock);
            return;
        case 18:
        case 55:
            draw_ml_text(list, runtime, widget, clock);
            return;
        case 19:  // GuiBriefingPane: tints its linked multi-line text
            // The tint is stored under the text widget's address, not the pane's, and is rewritten
            // at each draw, so it follows the pane's enabled flag: light grey when enabled, a
            // darker blue-grey when not.
            if (const Widget* text = widget.data.linked_text)
                text_colours[text] = widget.has(gui::kWidgetEnabled)
                                         ? std::array<float, 4>{0.8f, 0.8f, 0.8f, 1.0f}
                                         : std::array<float, 4>{95.0f / 255.0f, 126.0f / 255.0f,
                                                                132.0f / 255.0f, 1.0f};
            break;
        case 21:
            draw_subtitles(list, runtime, widget, clock);
            return;
        case 22:  // GuiSlideShow: its current slide is drawn even while hidden
            // Calls draw_widget directly, which does not test the shown flag; the callers that
            // loop over children do that.
            if (widget.data.slide_show && widget.data.slide_show->bitmap_frame)
                draw_widget(list, runtime, *widget.data.slide_show->bitmap_frame, clock);
            break;
        case 23:
            draw_bitmap(list, runtime, widget, clock);
            return;
        case 26:  // GuiWeaponDisplay
            draw_default(list, runtime, widget, clock);
            // A model of 0 means there is nothing to show, so the hook is required only for a
            // nonzero one. It runs after the children.
            if (widget.data.weapon_display && widget.data.weapon_display->model != 0) {
                if (!weapon_display_draw) no_host(0x00440580, "GuiWeaponDisplay model draw");
                weapon_display_draw(list, state, widget);
            }
            return;
        case 28:  // a figure inside its owning screen
            draw_default(list, runtime, widget, clock);
            if (const Widget* owner = widget.data.figure_owner) {
                // Without an owner the figure is just a plain widget. With one, the owner's type
                // merely selects which error names the absent hook; the hook itself receives both
                // owner and figure.
                if (!figure_draw) {
                    if (owner->type == 32) no_host(0x00341f00, "GuiAgentModify model draw");
                    if (owner->type == 33) no_host(0x0028d870, "GuiAgentCreate model draw");
                    no_host(0x0035b390, "GuiScoresEquip figure draw");
                }
                figure_draw(list, state, *owner, widget);
            }
            return;
        case 31:
        case 62:  // GuiEquipmentModify, GuiEquipmentSetup
            if (equipment_notice) equipment_notice();
            break;
        case 35:  // GuiMapScreen: its backdrop's decorator, then the host's map
            if (Widget* child = widget.linked) {
                // The bridge draws only shown widgets; the backdrop itself stays
                // hidden so that the tree walk never draws it.
                child->flags |= gui::kWidgetShown;
                try {
                    if (decor && state && child->decorator)
                        decor->draw_decorated(list, state, *child);
                } catch (...) {
                    // The flag has to be cleared on the error path too, or the backdrop would stay
                    // shown and the next tree walk would draw it.
                    child->flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
                    throw;
                }
                child->flags &= static_cast<std::uint16_t>(~gui::kWidgetShown);
            }
            // Required even when no backdrop is linked. The map goes in after the backdrop and
            // before the children, which the default draw adds.
            if (!hud_map_draw) no_host(0x0026ca70, "the HUD map draw");
            hud_map_draw(list, state, widget);
            break;
        case 50:  // GuiAgentDisplay
            draw_default(list, runtime, widget, clock);
            if (!agent_display_draw) no_host(0x00361e70, "GuiAgentDisplay model draw");
            agent_display_draw(list, state, widget);
            return;
        default:
            break;
    }
    draw_default(list, runtime, widget, clock);
}

void GuiPainter::draw_bitmap(GuiDrawList& list, gui::GuiRuntime& runtime, const Widget& widget,
                             int clock) {
    draw_default(list, runtime, widget, clock);
    const gui::GuiBitmapWidgetData* bitmap = widget.data.bitmap.get();
    // A texture of -1 stands for no picture; the children have been drawn by then.
    if (!bitmap || bitmap->texture == -1) return;
    GuiBatch batch = list.pop_batch();
    batch.flags = 5;
    batch.slot = static_cast<std::uint32_t>(bitmap->texture);
    batch.primitive = {3, 64, 0, 6};
    batch.strips = {2};
    const std::array<std::int32_t, 4> colour = colour_words(bitmap->colour);
    // A 1024 x 512 texture is sampled only over its top left 640 x 480 texels: 0.625 x 1024 = 640
    // and 0.9375 x 512 = 480. Other sizes use the full texture.
    const bool wide = bitmap->width == 1024 && bitmap->height == 512;
    const float su = wide ? 0.625f : 1.0f;
    const float sv = wide ? 0.9375f : 1.0f;
    const auto vertex = [&](float x, float y, float s, float t) {
        GuiVertex v;
        v.x = x;
        v.y = y;
        // The bitmap's `scale` serves as the depth of both corners and does not change their size.
        v.z = bitmap->scale;
        v.w = 0.0f;
        v.r = colour[0];
        v.g = colour[1];
        v.b = colour[2];
        v.a = colour[3];
        v.s = s;
        v.t = t;
        // Stores the bit pattern of 1.0, 0x3F800000, because the field is an integer word; a plain
        // conversion would store 1.
        v.extra_word = std::bit_cast<std::uint32_t>(1.0f);
        v.extra_float = 0.0f;
        return v;
    };
    const float x = widget.rect[0];
    const float y = widget.rect[1];
    // Two opposite corners describe the rectangle. With rect {10, 100, 64, 32} they are (10, 100)
    // and (74, 68), since y falls downwards. Both texture coordinates start at 2048, so only the
    // difference between the corners, su by sv, sets the part sampled.
    batch.vertices.push_back(vertex(x, y, 2048.0f, 2048.0f));
    batch.vertices.push_back(
        vertex(add_flush_denormal(x, widget.rect[2]), sub_flush_denormal(y, widget.rect[3]),
               add_flush_denormal(2048.0f, su), add_flush_denormal(2048.0f, sv)));
    list.batches.push_back(std::move(batch));
}

}  // namespace tovik

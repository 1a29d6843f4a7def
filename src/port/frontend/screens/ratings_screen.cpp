// GuiRatings: the agent's 24 ratings as six rows of four pictures. Earned
// ratings are opaque, the others translucent; in each row the first
// unearned rating carries its progress as a percentage. The pad moves the
// focus over the grid with wrap-around; Cross on an earned rating shows its
// picture and plays its clip in the slide show.

#include <cstdio>

#include "dossier_screens.h"
#include "gui_arith.h"
#include "gui_host.h"
#include "screen_widgets.h"

namespace tovik::frontend_screens {

namespace {

using gui::GuiRuntime;
using gui::Widget;

constexpr std::uint8_t kRatingsScreenBitmapType = 23;
// Has to stay kGridColumns times kGridRows, 4 by 6, as the wrap-around and the labels work from
// rows and columns while the range checks use this total.
constexpr std::int32_t kGridCells = 24;
constexpr std::int32_t kGridColumns = 4;
constexpr std::int32_t kGridRows = 6;
constexpr std::uint16_t kRatingsScreenReturnWithRow = 0x3000;
constexpr std::uint16_t kCellHighlight = 6;
constexpr std::int32_t kHighlightOn = 0x4BA850;
constexpr std::int32_t kHighlightOff = 0x4BA860;
constexpr float kUnearnedAlpha = 0.3f;

bool earned(const gui::AchievementEntry& entry) {
    return entry.earned != 0;
}

// The focus index of the focused grid cell, -1 when none is focused.
std::int32_t focused_cell(GuiRuntime& runtime) {
    const Widget* focused = runtime.focused();
    return focused ? focused->value : -1;
}

void focus_cell(GuiRuntime& runtime, gui::DossierScreenState& state, std::int32_t index) {
    Widget* cell = index >= 0 && index < kGridCells ? state.grid[static_cast<std::size_t>(index)]
                                                    : nullptr;
    runtime.set_focus(cell);
}

// The caller must have checked c against the entries, as ratings_input does. It also goes to the
// show as the owner's row, so here that row is a grid index.
void open_rating_slide(GuiRuntime& runtime, Widget& screen, gui::DossierScreenState& state,
                       std::int32_t c) {
    const gui::AchievementEntry& entry = state.entries[static_cast<std::size_t>(c)];
    Widget* show = runtime.load_screen("GuiSlideShow", std::string("ZEUSHELL"));
    if (!show) return;
    runtime.slide_show_set_owner(*show, "GuiRatings", screen.name, static_cast<std::uint32_t>(c));
    runtime.slide_show_clear(*show);
    const std::int32_t group = runtime.slide_show_add_group(*show, entry.name);
    // The third cell of a row plays the clip of the cell before it.
    const std::int32_t clip = c % kGridColumns == 2 ? c : c + 1;
    // Pictures count from 1 and cells from 0. With bitmap_kind 3, cell 6 takes picture "0_3_7.tdx"
    // and clip "0_3_6", while cell 7 takes "0_3_8.tdx" and "0_3_8".
    runtime.slide_show_add_slide(*show, group, formatted("0_%d_%d.tdx", state.bitmap_kind, c + 1),
                                 runtime.host().bitmap_set(),
                                 formatted("0_%d_%d", state.bitmap_kind, clip));
    runtime.switch_screen(&screen, show);
}

}  // namespace

// Splits the index into row and column, changes one of them and joins them again. Adding the size
// minus one, instead of subtracting one, keeps the left side of % from going negative. Up from
// cell 0 gives row (0 + 5) % 6 = 5, so cell 20; Left from cell 4 gives column (0 + 3) % 4 = 3, so
// cell 7.
std::int32_t ratings_neighbour(std::int32_t index, std::uint16_t button) {
    const std::int32_t row = index / kGridColumns;
    const std::int32_t column = index % kGridColumns;
    switch (button) {
        case gui::kPadUp:
            return ((row + kGridRows - 1) % kGridRows) * kGridColumns + column;
        case gui::kPadDown:
            return ((row + 1) % kGridRows) * kGridColumns + column;
        case gui::kPadRight:
            return row * kGridColumns + (column + 1) % kGridColumns;
        case gui::kPadLeft:
            return row * kGridColumns + (column + kGridColumns - 1) % kGridColumns;
        default:
            return index;
    }
}

// The picture names are built here, so state.bitmap_kind must already hold its value once the
// shared activation returns. The entries are filled before the grid because each cell's opacity
// depends on them.
void ratings_activate(GuiRuntime& runtime, Widget& screen) {
    dossiers_activate(runtime, screen);
    gui::DossierScreenState& state = dossier_state(screen);
    gui::GuiHost& host = runtime.host();
    state.entries.clear();
    for (const gui::RatingRow& row : host.agent_rating_rows(agent_of(runtime))) {
        gui::AchievementEntry entry;
        entry.name = host.Loc_GetTextById(row.id);
        entry.id = static_cast<std::uint32_t>(row.id);
        entry.earned = static_cast<std::uint32_t>(row.state);
        entry.preview_id = row.preview_id;
        entry.value = row.value;
        state.entries.push_back(std::move(entry));
    }
    // Cleared first, so a cell that is missing or of another type stays null for rating_labels and
    // focus_cell.
    state.grid.fill(nullptr);
    Widget* buttons = GuiRuntime::find_widget(&screen, "button_grp");
    if (!buttons) return;
    for (std::int32_t i = 0; i < kGridCells; ++i) {
        // The cells are named "01" to "24": the format pads to two digits, so index 0 looks up
        // "01".
        Widget* cell = GuiRuntime::find_widget(buttons, formatted("%2.2d", i + 1, 0));
        if (!cell || cell->type != kRatingsScreenBitmapType) continue;
        state.grid[static_cast<std::size_t>(i)] = cell;
        runtime.set_bitmap(*cell, formatted("0_%d_%ds.tdx", state.bitmap_kind, i + 1),
                           host.bitmap_set());
        // The widget's value carries its grid index; focused_cell and ratings_message learn from
        // it which rating they deal with.
        cell->value = i;
        cell->flags |= gui::kWidgetFocusable;
        // A cell past the end of the entries does not count as unearned and is drawn opaque.
        const bool unearned = static_cast<std::size_t>(i) < state.entries.size() &&
                              !earned(state.entries[static_cast<std::size_t>(i)]);
        cell->colour = {1.0f, 1.0f, 1.0f, unearned ? kUnearnedAlpha : 1.0f};
    }
}

void ratings_wake(GuiRuntime& runtime, Widget& screen) {
    dossiers_wake(runtime, screen);
    gui::DossierScreenState& state = dossier_state(screen);
    gui::GuiRatingsRecord style;
    style.shown = 1;
    style.text.width = 10;
    style.text.height = 10;
    style.text.font = static_cast<std::uint32_t>(runtime.host().font_handle("callout"));
    style.text.colour = gui::kWhite;
    style.text.style = 2;       // centred
    style.text.align_left = 1;  // and centred from top to bottom
    runtime.host().adjust_layout(style.text);
    style.colour = gui::kWhite;
    // Its presence also marks the screen as awake: rating_labels returns nothing while it is
    // empty, and ratings_sleep empties it again.
    state.ratings = style;
}

void ratings_sleep(GuiRuntime& runtime, Widget& screen) {
    runtime.sleep_widget(screen);
    dossier_state(screen).ratings.reset();
    // Drops the remembered cell, so ratings_focus_target falls back to the generic search until a
    // return message sets an index again.
    screen.value = -1;
}

// A row gets at most one label, on its first unearned rating. If cell 4 is earned and cells 5 and
// 6 are not, only cell 5 is labelled; a row with all four earned gets none.
std::vector<gui::RatingsLabel> rating_labels(GuiRuntime&, const Widget& screen) {
    std::vector<gui::RatingsLabel> labels;
    const gui::DossierScreenState* state = screen.data.mission_statistics.get();
    if (!state || !state->ratings) return labels;
    for (std::int32_t row = 0; row < kGridRows; ++row) {
        for (std::int32_t column = 0; column < kGridColumns; ++column) {
            const auto c = static_cast<std::size_t>(row * kGridColumns + column);
            if (c >= state->entries.size() || earned(state->entries[c])) continue;
            if (const Widget* cell = state->grid[c]) {
                const std::int32_t value = state->entries[c].value;
                // Below 10 the shorter format avoids a leading zero: 7 gives "7%", where the other
                // would give "07%"; 42 gives "42%".
                labels.push_back({cell, formatted(value < 10 ? "%1.1d%%" : "%2.2d%%", value)});
            }
            // Ends the row at its first unearned rating even when that cell has no widget, so the
            // label never moves on to a later one.
            break;
        }
    }
    return labels;
}

// A focus message from a widget whose value is -1 is not a grid matter and goes on to
// dossiers_message, though a gained focus has played its sound by then.
bool ratings_message(GuiRuntime& runtime, Widget& screen, Widget* sender, std::uint16_t id,
                     std::int32_t p1, std::int32_t p2) {
    gui::DossierScreenState& state = dossier_state(screen);
    if (id == gui::kMsgFocusGained && sender) {
        play_interface_sound(runtime, screen, 0);
        const std::int32_t d = sender->value;
        if (d != -1) {
            if (d < 0 || static_cast<std::size_t>(d) >= state.entries.size())
                throw_gui_runtime_unhosted(kRatingFocusSite, "rating row read past +d0");
            show_item_preview(runtime, screen, d, state.entries[static_cast<std::size_t>(d)].preview_id);
            runtime.send_message(&screen, sender, kCellHighlight, kHighlightOn, 0);
            return true;
        }
    } else if (id == gui::kMsgFocusLost && sender && sender->value != -1) {
        runtime.send_message(&screen, sender, kCellHighlight, kHighlightOff, 0);
        return true;
    } else if (id == kRatingsScreenReturnWithRow) {
        if (p1 > kGridCells - 1 || p1 < 0)
            throw_gui_runtime_unhosted(kRatingReturnSite, "rating grid index out of range");
        focus_cell(runtime, state, p1);
        // Remembered as well as focused, so that ratings_focus_target names the same cell when it
        // is asked later.
        screen.value = p1;
        return true;
    }
    return dossiers_message(runtime, screen, sender, id, p1, p2);
}

// The direction buttons count as handled even when no grid cell has the focus, and then move
// nothing. Cross without a focused widget returns false instead, leaving the event to others.
bool ratings_input(GuiRuntime& runtime, Widget& screen, const gui::GuiInputEvent& event) {
    if (event.kind != 1 || event.port != 0 || event.released != 0) return false;
    gui::DossierScreenState& state = dossier_state(screen);
    switch (event.code) {
        case gui::kPadUp:
        case gui::kPadRight:
        case gui::kPadDown:
        case gui::kPadLeft: {
            const std::int32_t d = focused_cell(runtime);
            if (d >= 0 && d < kGridCells)
                focus_cell(runtime, state, ratings_neighbour(d, event.code));
            return true;
        }
        case gui::kPadCross: {
            const std::int32_t c = focused_cell(runtime);
            if (c == -1) return false;
            // The entries come from the host and may be fewer than the 24 cells, so being on the
            // grid is not enough to index them.
            if (c < 0 || static_cast<std::size_t>(c) >= state.entries.size())
                throw_gui_runtime_unhosted(kRatingCrossSite, "rating row read past +d0");
            if (!earned(state.entries[static_cast<std::size_t>(c)])) {
                play_interface_sound(runtime, screen, 4);
            } else {
                play_interface_sound(runtime, screen, 1);
                open_rating_slide(runtime, screen, state, c);
            }
            return true;
        }
        case gui::kPadTriangle:
            dossier_back(runtime, screen);
            return true;
        default:
            return false;
    }
}

// A remembered index wins over the generic search, even when the grid has no widget there; the
// result is then null.
Widget* ratings_focus_target(GuiRuntime& runtime, Widget& screen) {
    const std::int32_t index = screen.value;
    if (index >= 0 && index < kGridCells) {
        if (const gui::DossierScreenState* state = screen.data.mission_statistics.get())
            return state->grid[static_cast<std::size_t>(index)];
        return nullptr;
    }
    return runtime.generic_first_focusable(screen);
}

}  // namespace tovik::frontend_screens

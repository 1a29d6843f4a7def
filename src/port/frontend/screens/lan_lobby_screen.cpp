/*
 * Runs the LAN lobby as a small state machine over one interface-element screen. list_mode_
 * chooses between the game list, where a fresh screen starts, and the two-item menu; selection_ is
 * a row index in the first and a menu item in the second, and cancel_mode_ shuts out all buttons
 * but Triangle. Input, new game lists and row height changes alter that state first and then call
 * layout(), which works out visibility, position and highlight from it. Drawing measures the rows
 * before it draws, so a height change is laid out within the same frame.
 */
#include "lan_lobby_screen.h"

#include "gui_font.h"
#include "hud_screen_draw.h"
#include "ie_text_layout.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tovik {

namespace {

constexpr std::uint16_t kTriangle = 0x0010;
constexpr std::uint16_t kCross = 0x0040;
constexpr std::uint16_t kUp = 0x1000;
constexpr std::uint16_t kDown = 0x4000;

constexpr std::array<float, 4> kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr std::array<float, 4> kGrey{0.5f, 0.5f, 0.5f, 1.0f};

// The list's window: 256 units of rows from 210 down.
constexpr float kListHeight = 256.0f;
constexpr float kFirstRowAt = 210.0f;
constexpr float kStatusAt = -150.0f;
constexpr float kMinRowHeight = 32.0f;

// A negative index is how a missing child shows itself. Throwing here means the element members
// that build() fills can be used later without a check.
std::int32_t started_child(IeScreen& screen, const char* name) {
    const std::int32_t element = screen.start_child(0, name);
    if (element < 0) throw std::runtime_error(std::string("IALOBBYN: missing element ") + name);
    return element;
}

}  // namespace

LanLobbyScreen LanLobbyScreen::build(IeScreen screen) {
    LanLobbyScreen lobby(std::move(screen));
    IeScreen& ie = lobby.screen_;
    ie.set_node_active(0, true, true);
    lobby.create_item_ = started_child(ie, "creategame");
    lobby.create_brackets_ = started_child(ie, "bracketsb");
    lobby.join_item_ = started_child(ie, "joingame");
    lobby.join_brackets_ = started_child(ie, "bracketsa");
    lobby.back_label_ = started_child(ie, "triangle");
    lobby.set_row_text(lobby.back_label_, "Back", true);

    lobby.row_node_ = ie.find_child(0, "bracketsc");
    if (lobby.row_node_ < 0) throw std::runtime_error("IALOBBYN: missing game row bracketsc");
    // Only a template: each row and the status line start their own element.
    ie.set_node_active(lobby.row_node_, false, true);

    for (const char* name : {"smalltext", "filmstrip", "dotsbottom", "bar", "background_text"}) {
        const std::int32_t node = ie.find_descendant(0, name);
        if (node < 0) throw std::runtime_error(std::string("IALOBBYN: missing animated node ") + name);
        const std::int32_t element = ie.start_node(node);
        ie.element(element).playhead.set_range(0.0f, std::string(name) == "filmstrip" ? 300.0f : 60.0f, false);
    }

    lobby.status_element_ = ie.start_node(lobby.row_node_);
    ie.place_element(lobby.status_element_, kStatusAt);
    // update() compares status_ with kSearching to decide whether found games may clear the line,
    // so the stored text has to be exactly this constant.
    lobby.status_ = kSearching;
    lobby.set_row_text(lobby.status_element_, lobby.status_, true);
    ie.set_element_visible(lobby.status_element_, true);
    lobby.layout();
    return lobby;
}

// Also serves the back label and the status line, which pass joinable as true simply to be drawn
// in white.
void LanLobbyScreen::set_row_text(std::int32_t element, const std::string& text, bool joinable) {
    IeElement& e = screen_.element(element);
    if (e.text_object < 0) throw std::runtime_error("IALOBBYN: a text element has no TEXT frame");
    screen_.set_text(e.text_object, text);
    // The element's animation no longer colours the text.
    e.follows_screen_colour = false;
    screen_.text_object(e.text_object).set_colour(joinable ? kWhite : kGrey);
}

void LanLobbyScreen::highlight(std::int32_t element, bool selected) {
    if (selected)
        screen_.element(element).playhead.set_range(0.0f, 8.0f, true);
    else
        screen_.play_element_to(element, 0.0f);
}

// Derives everything from the current state and keeps none of its own, so a caller must finish
// changing the mode, selection, rows or height before calling it.
void LanLobbyScreen::layout() {
    for (const std::int32_t element : {create_item_, create_brackets_, join_item_, join_brackets_})
        screen_.set_element_visible(element, !list_mode_);
    screen_.set_element_visible(back_label_, true);
    if (!list_mode_) {
        highlight(create_brackets_, selection_ == 0);
        highlight(join_brackets_, selection_ == 1);
    }
    // The cast drops a partly fitting row: a height of 32 gives 8 rows, a height of 40 gives 6.4
    // and so 6.
    const auto shown = static_cast<std::uint64_t>(kListHeight / row_height_);
    // Scrolls just far enough to keep the selection as the last visible row. With 8 rows shown,
    // selection 7 starts at row 0, while selection 10 starts at 3 and shows rows 3 to 10.
    const std::uint64_t first = selection_ < shown ? 0 : selection_ - shown + 1;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const std::int32_t element = rows_[i].element;
        const bool visible = list_mode_ && i >= first && i < first + shown;
        screen_.set_element_visible(element, visible);
        if (!visible) continue;
        screen_.place_element(element, kFirstRowAt - static_cast<float>(i - first) * row_height_);
        highlight(element, i == selection_);
    }
}

// Pairs the new entries with old rows by game value, so that a game still present keeps its
// element and only new games start one. The rows take the order of the entries.
void LanLobbyScreen::update(const std::vector<LanLobbyEntry>& entries) {
    // Has to be read before rows_ is replaced, because selected_game() indexes the old rows.
    const std::optional<std::uint64_t> remembered = selected_game();
    std::vector<bool> taken(rows_.size(), false);
    std::vector<LanLobbyRow> rows;
    rows.reserve(entries.size());
    for (const LanLobbyEntry& entry : entries) {
        LanLobbyRow row{entry.game, entry.text, entry.joinable, -1};
        for (std::size_t k = 0; k < rows_.size(); ++k) {
            // An old row can be claimed once. If a game value comes twice but had one row, the
            // first entry takes that row's element and the second starts a new one.
            if (taken[k] || rows_[k].game != entry.game) continue;
            taken[k] = true;
            row.element = rows_[k].element;
            if (rows_[k].text != entry.text || rows_[k].joinable != entry.joinable)
                set_row_text(row.element, entry.text, entry.joinable);
            break;
        }
        if (row.element < 0) {
            row.element = screen_.start_node(row_node_);
            set_row_text(row.element, entry.text, entry.joinable);
        }
        rows.push_back(std::move(row));
    }
    // The old rows hold the element indexes of the games that went away, so these are removed
    // before rows_ is overwritten.
    for (std::size_t k = 0; k < rows_.size(); ++k)
        if (!taken[k]) screen_.remove_element(rows_[k].element);
    rows_ = std::move(rows);

    // In the menu selection_ stands for a menu item and is left alone. In the list it falls back
    // to the first row when the remembered game is gone.
    if (list_mode_) {
        selection_ = 0;
        if (remembered)
            for (std::size_t i = 0; i < rows_.size(); ++i)
                if (rows_[i].game == *remembered) selection_ = i;
    }
    if (!rows_.empty()) {
        // Found games clear only the searching text; another status stays until set_status()
        // replaces it. Likewise an empty list brings the searching text back only when no status
        // is set.
        if (status_ == kSearching) {
            status_.clear();
            screen_.set_element_visible(status_element_, false);
        }
    } else if (status_.empty()) {
        set_status(kSearching);
    }
    layout();
}

// One call acts on one button, tested in the order Triangle, Up or Down, Cross. Triangle comes
// before the cancel_mode_ check so that a running join can still be left.
std::int32_t LanLobbyScreen::handle_buttons(std::uint16_t pressed) {
    if ((pressed & kTriangle) != 0) {
        if (cancel_mode_ || !list_mode_) return kLeave;
        list_mode_ = false;
        selection_ = 0;
        layout();
        return kNothing;
    }
    if (cancel_mode_) return kNothing;
    if ((pressed & (kUp | kDown)) != 0) {
        if (!list_mode_) {
            selection_ = selection_ == 0 ? 1 : 0;
        } else if (!rows_.empty()) {
            const std::uint64_t count = rows_.size();
            const std::uint64_t at = selection_ < count ? selection_ : 0;
            // Wraps at both ends, and Up wins if both bits are set. With 3 rows, Up from 0 gives 2
            // and Down from 2 gives 3 % 3 = 0.
            selection_ = (pressed & kUp) != 0 ? (at == 0 ? count - 1 : at - 1) : (at + 1) % count;
        }
        layout();
        return kNothing;
    }
    if ((pressed & kCross) != 0) {
        if (list_mode_) {
            if (rows_.empty() || selection_ >= rows_.size()) return kNothing;
            // The answer carries no game; selected_game() tells which row it refers to.
            return rows_[selection_].joinable ? kJoin : kNotJoinable;
        }
        if (selection_ == 0) return kHost;
        list_mode_ = true;
        selection_ = 0;
        layout();
        return kNothing;
    }
    return kNothing;
}

void LanLobbyScreen::set_buttons(bool cancel) {
    cancel_mode_ = cancel;
    set_row_text(back_label_, cancel ? "Cancel" : "Back", true);
}

void LanLobbyScreen::set_status(const std::string& text) {
    status_ = text;
    set_row_text(status_element_, text, true);
    screen_.set_element_visible(status_element_, !text.empty());
}

std::optional<std::uint64_t> LanLobbyScreen::selected_game() const {
    if (!list_mode_ || rows_.empty() || selection_ >= rows_.size()) return std::nullopt;
    return rows_[selection_].game;
}

void LanLobbyScreen::fit_row_height(float height) {
    const float fitted = height < kMinRowHeight ? kMinRowHeight : height;
    // An unchanged height returns early, which spares the rows a new layout on each frame that
    // draw() measures the same value.
    if (fitted == row_height_) return;
    row_height_ = fitted;
    layout();
}

void LanLobbyScreen::draw(GuiDrawList& list, IeDrawState& state, std::uint32_t time_ms, const GuiFont& font) {
    // All rows share the height of the tallest, hidden ones included. A text of two lines in a
    // font of line height 16 needs 2 * 16 + 8 = 40, and one such row sets every row to 40.
    float needed = kMinRowHeight;
    for (const LanLobbyRow& row : rows_) {
        const IeTextLayout layout(screen_.text_object(screen_.element(row.element).text_object), &font);
        needed = std::max(needed, static_cast<float>(layout.line_count() * font.line_height() + 8));
    }
    fit_row_height(needed);
    hud_screen_draw_003e7670(list, state, screen_, HudScreenDrawGlobals{true, 1.0f, 1.0f});
    for (const std::int32_t index : screen_.shown_texts) {
        IeTextObject& object = screen_.text_object(index);
        if (object.freed) continue;
        object.step_scroll(static_cast<std::int32_t>(time_ms), IeTextWidth{});
        draw_ie_text(list, IeTextLayout(object, &font));
    }
}

}  // namespace tovik

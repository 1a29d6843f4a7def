#pragma once
// The LAN lobby screen: the IALOBBYN interface-element screen with a
// two-item menu (create a game, join one) or the list of games found on the
// LAN, a status line and a Back / Cancel label. It turns the player's newly
// pressed pad buttons into what the front end does (host, join, leave), and
// the front end tells it the games, the status and whether a join runs.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ie_screen.h"

namespace tovik {

class GuiFont;
struct GuiDrawList;
struct IeDrawState;

// One listed game as the front end hands it over, with whether the player
// may join it.
struct LanLobbyEntry {
    std::uint64_t game = 0;  // the game's session value
    std::string text;
    bool joinable = false;
    bool operator==(const LanLobbyEntry&) const = default;
};

// A shown game and the element that shows it.
struct LanLobbyRow {
    std::uint64_t game = 0;
    std::string text;
    bool joinable = false;
    std::int32_t element = -1;
};

class LanLobbyScreen {
public:
    enum Action : std::int32_t { kNothing = 0, kHost = 1, kJoin = 2, kLeave = 3, kNotJoinable = 4 };

    static constexpr const char* kSearching = "Searching for LAN games...";

    // Takes the screen over and starts its menu, label, animations and
    // status line. A screen without one of its parts is refused:
    // "IALOBBYN: missing element <name>", "IALOBBYN: missing game row
    // bracketsc", "IALOBBYN: missing animated node <name>" or "IALOBBYN: a
    // text element has no TEXT frame".
    static LanLobbyScreen build(IeScreen screen);

    // Replaces the shown games; a game already shown keeps its element, and
    // in the list the selection stays on the game it was on.
    void update(const std::vector<LanLobbyEntry>& entries);
    // The newly pressed pad buttons: Triangle 0x0010, Cross 0x0040, Up
    // 0x1000, Down 0x4000. Answers an Action.
    std::int32_t handle_buttons(std::uint16_t pressed);
    // While a join runs the label reads "Cancel" and only Triangle counts.
    void set_buttons(bool cancel);
    void set_status(const std::string& text);
    // The selected row's game while the list is shown.
    std::optional<std::uint64_t> selected_game() const;
    // The height a row's text needs (at least 32); a change lays the rows out
    // again. The drawing side measures it each frame.
    void fit_row_height(float height);
    // Draws the screen into the list: the rows first grow to the height
    // their texts need in the font, then the screen's nodes are drawn under
    // the HUD screen matrix and each shown text, its scroll stepped to the
    // clock (milliseconds), is laid out and drawn in the font.
    void draw(GuiDrawList& list, IeDrawState& state, std::uint32_t time_ms, const GuiFont& font);

    IeScreen& screen() { return screen_; }
    const IeScreen& screen() const { return screen_; }
    const std::vector<LanLobbyRow>& rows() const { return rows_; }
    const std::string& status() const { return status_; }
    std::uint64_t selection() const { return selection_; }
    float row_height() const { return row_height_; }
    bool list_mode() const { return list_mode_; }
    bool cancel_mode() const { return cancel_mode_; }
    std::int32_t create_item() const { return create_item_; }
    std::int32_t create_brackets() const { return create_brackets_; }
    std::int32_t join_item() const { return join_item_; }
    std::int32_t join_brackets() const { return join_brackets_; }
    std::int32_t back_label() const { return back_label_; }
    std::int32_t status_element() const { return status_element_; }

private:
    explicit LanLobbyScreen(IeScreen screen) : screen_(std::move(screen)) {}
    void layout();
    void set_row_text(std::int32_t element, const std::string& text, bool joinable);
    void highlight(std::int32_t element, bool selected);

    IeScreen screen_;
    std::int32_t create_item_ = -1;
    std::int32_t create_brackets_ = -1;
    std::int32_t join_item_ = -1;
    std::int32_t join_brackets_ = -1;
    std::int32_t back_label_ = -1;
    std::int32_t row_node_ = -1;
    std::int32_t status_element_ = -1;
    std::vector<LanLobbyRow> rows_;
    std::string status_;
    std::uint64_t selection_ = 0;
    float row_height_ = 32.0f;
    bool list_mode_ = true;
    bool cancel_mode_ = false;
};

}  // namespace tovik

#pragma once
// What the runtime keeps of the in-level HUD: the in-game root, the item
// counts, the subtitle line, the chooser and the weapon select's strip.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gui_host_records.h"
#include "gui_widget.h"

namespace tovik::gui {

// One item-count label of the in-level HUD screen.
struct GuiItemCount {
    const Widget* slot = nullptr;
    std::string text;
    float x = 0, y = 0, width = 0, height = 0;
    float fade = 0;
};

struct GuiHudState {
    // The in-game root: its messages go to the chooser, its input and its
    // update to the in-game canvas, whatever its class.
    Widget* game_root = nullptr;
    // The runtime serves a level with a HUD.
    std::uint8_t hud_present = 0;
    // Set by the in-game host while its world fader is on.
    std::uint8_t world_faded = 0;
    std::uint8_t map_open = 0;
    // The in-level HUD screen's item-count widget, whose batches the painter
    // anchors with the HUD's own tag (null: the screen has none).
    Widget* item_count_widget = nullptr;
    // Item counts show in mode 1 while shown; each label is the count text
    // ("%d" or "%d/%d") of one slot widget in the runtime's count text style,
    // faded by its fade value (0 opaque).
    std::int32_t item_count_mode = 0;
    std::uint8_t item_counts_shown = 0;
    GuiTextLayout item_count_record;
    std::vector<GuiItemCount> item_counts;

    // The in-game canvas: its subtitle line, labels and chooser, and the
    // weapon select's strip of five panels with its opening animation.
    Widget* subtitle_display = nullptr;
    GuiTextLayout subtitle_layout;
    // Set by the canvas update whose clock first passes the line's last time:
    // the frame drawn after that update is the one that shows the last letter
    // (a letter appears when its time is reached), so the line goes only at
    // the update after it.
    std::uint8_t subtitle_typed_out = 0;
    Widget* chooser = nullptr;
    Widget* chooser_title = nullptr;
    Widget* chooser_list = nullptr;
    std::int32_t chooser_receiver = 0;
    void* chooser_context = nullptr;
    std::array<float, 4> chooser_origin{};
    std::uint8_t chooser_origin_set = 0;
    Widget* codename_label = nullptr;
    Widget* headset_label = nullptr;
    Widget* talking_label = nullptr;
    Widget* select_widget = nullptr;
    Widget* select_arrows = nullptr;
    Widget* select_brackets = nullptr;
    std::array<Widget*, 5> select_panels{};
    std::vector<std::int32_t> select_items;  // weapon items, then -2 for the hand
    std::int32_t select_index = -1;
    std::int32_t select_start_index = -1;
    std::uint32_t select_open_ms = 0;
    std::uint8_t select_moved = 0;
    std::int32_t select_phase = 0;  // follows select_state once an animation ends
    std::int32_t select_state = 0;  // 1 open, 0 closed
    std::int32_t select_count = 0;  // panels in use, 0 to 5
    std::int32_t hand_model = 0;
    std::uint8_t hand_model_missing = 0;
    std::array<float, 5> panel_fade{};
};

}  // namespace tovik::gui

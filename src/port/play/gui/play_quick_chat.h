#pragma once
// The pad's quick chat of a LAN level: a D-pad Up tap of at most 200 ms
// opens its first menu, whose directions open the other four; a direction
// on one of those picks a chat item, and Triangle closes it. While it is
// open its five buttons are its own; one still held when it closes reads
// released until it is let go.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "play_gui_overlay.h"

namespace tovik {

class Localization;

// The five buttons the menu reads, in this order.
enum class QuickChatButton : std::uint8_t { up, down, left, right, triangle };
inline constexpr std::size_t kQuickChatButtons = 5;
using QuickChatPresses = std::array<bool, kQuickChatButtons>;

// The longest D-pad Up tap that opens the menu, in milliseconds.
inline constexpr double kQuickChatTapMs = 200.0;

struct QuickChatMenu {
    QuickChatState state;                  // open, and the current menu
    std::optional<double> up_pressed_ms;  // the pending D-pad Up press
    QuickChatPresses previous{};
    QuickChatPresses withheld{};  // held since the menu had them
};

struct QuickChatChoice {
    enum class Kind { none, opened, menu, item, closed };
    Kind kind = Kind::none;
    std::uint32_t menu = 0;  // opened, menu: the menu now shown
    std::int32_t item = 0;   // item: the chat item picked
};

struct QuickChatStep {
    QuickChatChoice choice;
    // The buttons that read released for the rest of the step.
    QuickChatPresses consumed{};
};

// One step: `down` the buttons pressed now, `now_ms` the game time,
// `may_open` whether nothing else (a pickup menu, a chooser, the GUI's hold
// of the world) keeps the menu shut.
QuickChatStep step_quick_chat(QuickChatMenu& menu, const QuickChatPresses& down, double now_ms,
                              bool may_open);

// A step while a GUI page (the start or port menu, a popup, a loadout
// screen) has the pad: its buttons are that page's, so the chat opens on
// none and takes none of them, and a chat menu open under the page closes
// (the step's choice is then `closed`). A button still held when the page
// lets go reads released until it is let go, and its release opens nothing.
QuickChatStep step_quick_chat_under_page(QuickChatMenu& menu, const QuickChatPresses& down);

// The four direction labels of a menu ("QC_MENU_" keys on menu 0,
// "QC_ITEM_" on the others); empty without texts or for a key without
// one. A menu past the table fails its bounds check.
std::array<std::string, 4> quick_chat_labels(const Localization* strings, std::uint32_t menu);

// The line a picked item says as player `player` (counted from 1) says it:
// format_quick_chat's (empty without texts). When the texts lack that line
// the item is none to say: the menu opens again on its page and the answer
// is none.
std::optional<std::string> take_quick_chat_item(QuickChatMenu& menu, const Localization* strings,
                                                std::int32_t item, std::int32_t player, std::int32_t argument_id);

// "a / b / c / d".
std::string quick_chat_label_line(const std::array<std::string, 4>& labels);

}  // namespace tovik

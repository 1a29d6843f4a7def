/*
 * Turns button states into quick chat choices, one step at a time. A short tap of up opens the
 * menu on page 0, a direction there turns to another page, and a direction on that page picks an
 * item and closes the menu. The caller keeps the QuickChatMenu between steps, since presses and
 * releases are found by comparing with the previous one. It must also honour the consumed flags,
 * which mark the buttons the menu has taken. A chosen item then goes to take_quick_chat_item for
 * its text.
 */
#include "play_quick_chat.h"

#include <stdexcept>

#include "localization.h"
#include "quick_chat.h"
#include "play_mission_timers.h"

namespace tovik {
namespace {

constexpr std::size_t kTriangle = static_cast<std::size_t>(QuickChatButton::triangle);
constexpr std::size_t kUp = static_cast<std::size_t>(QuickChatButton::up);
// A direction's button number is also its column in a page, so the four directions must be buttons
// 0 to 3.
constexpr std::size_t kDirections = 4;

}  // namespace

QuickChatStep step_quick_chat(QuickChatMenu& menu, const QuickChatPresses& down, double now_ms,
                              bool may_open) {
    QuickChatPresses pressed{};
    QuickChatPresses released{};
    for (std::size_t k = 0; k < kQuickChatButtons; ++k) {
        pressed[k] = down[k] && !menu.previous[k];
        released[k] = !down[k] && menu.previous[k];
    }
    menu.previous = down;
    const bool was_open = menu.state.open;
    QuickChatStep step;
    if (was_open) {
        // Triangle is tested first, so it closes the menu even when a direction is pressed in the
        // same step.
        if (pressed[kTriangle]) {
            menu.state.open = false;
            step.choice.kind = QuickChatChoice::Kind::closed;
        } else {
            for (std::size_t k = 0; k < kDirections; ++k) {
                if (!pressed[k]) continue;
                if (menu.state.page >= kQuickChatPages.size())
                    throw std::out_of_range("invalid array<T, N> subscript");
                const std::int32_t entry = kQuickChatPages[menu.state.page][k];
                if (menu.state.page == 0) {
                    menu.state.page = static_cast<std::uint32_t>(entry);
                    step.choice = {QuickChatChoice::Kind::menu, menu.state.page, 0};
                } else {
                    step.choice = {QuickChatChoice::Kind::item, menu.state.page, entry};
                    menu.state.open = false;
                }
                // One direction counts per step, the lowest numbered winning. Without the break, a
                // second press would be applied to the page just opened.
                break;
            }
        }
    } else {
        // may_open must hold both at the press and at the release. For a press at 1000 ms, a
        // release at exactly 1000 + kQuickChatTapMs still opens the menu.
        if (pressed[kUp] && may_open) menu.up_pressed_ms = now_ms;
        if (released[kUp] && menu.up_pressed_ms) {
            if (may_open && now_ms - *menu.up_pressed_ms <= kQuickChatTapMs) {
                menu.state.open = true;
                menu.state.page = 0;
                step.choice = {QuickChatChoice::Kind::opened, 0, 0};
            }
            // Cleared even when the tap was too long, so each release is measured against its own
            // press.
            menu.up_pressed_ms.reset();
        }
    }
    // While the menu has the buttons they are its own; one still held when
    // it closes stays withheld until it is let go.
    const bool menu_step = was_open || menu.state.open;
    for (std::size_t k = 0; k < kQuickChatButtons; ++k) {
        if (!down[k]) menu.withheld[k] = false;
        if (menu_step && !menu.state.open && down[k]) menu.withheld[k] = true;
        step.consumed[k] = menu_step || menu.withheld[k];
    }
    return step;
}

// Closes the menu and drops a half-made tap. Recording the held buttons as previous and withheld
// keeps them from counting as new presses, and keeps them consumed in later steps until they are
// let go.
QuickChatStep step_quick_chat_under_page(QuickChatMenu& menu, const QuickChatPresses& down) {
    QuickChatStep step;
    if (menu.state.open) {
        menu.state.open = false;
        step.choice.kind = QuickChatChoice::Kind::closed;
    }
    menu.up_pressed_ms.reset();
    menu.previous = down;
    menu.withheld = down;
    return step;
}

std::array<std::string, 4> quick_chat_labels(const Localization* strings, std::uint32_t menu) {
    if (menu >= kQuickChatPages.size()) throw std::out_of_range("invalid array<T, N> subscript");
    std::array<std::string, 4> labels;
    const char* prefix = menu == 0 ? "QC_MENU_" : "QC_ITEM_";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // Without strings, or for a key with no text, the label stays empty, so the result still
        // has four entries in page order.
        if (strings == nullptr) continue;
        const std::string key = prefix + std::to_string(kQuickChatPages[menu][i]);
        if (const std::optional<std::string_view> text = strings->text_for_key(key)) labels[i] = *text;
    }
    return labels;
}

std::optional<std::string> take_quick_chat_item(QuickChatMenu& menu, const Localization* strings,
                                                std::int32_t item, std::int32_t player, std::int32_t argument_id) {
    if (strings == nullptr) return std::string();
    if (!strings->text_for_key(quick_chat_key(item, player))) {
        // An item without text reopens the menu. The page is not reset when an item is chosen, so
        // the player returns to the same page.
        menu.state.open = true;
        return std::nullopt;
    }
    return format_quick_chat(*strings, item, player, argument_id);
}

std::string quick_chat_label_line(const std::array<std::string, 4>& labels) {
    std::string line;
    // Empty labels keep their separators, so the position of each direction in the line does not
    // shift.
    for (std::size_t i = 0; i < labels.size(); ++i) line += (i == 0 ? "" : " / ") + labels[i];
    return line;
}

}  // namespace tovik

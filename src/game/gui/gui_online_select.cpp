// The online-offline select: offline, online (the lobby pages) or the port's
// LAN play. The choice sets the runtime's play mode and opens the next
// screen; the online and LAN buttons follow the memory card.

#include "gui_runtime.h"

namespace tovik::gui {

// The next screen is loaded first, but `current` is destroyed even when that load fails, and the
// null return is then the sole sign of it. `value` is stored before activate_screen, so it is in
// place by the time the new screen starts. Callers must not touch `current`, or a widget inside
// it, after this returns.
Widget* GuiRuntime::replace_screen(Widget& current, const std::string& class_name,
                                   const std::string& file, std::optional<std::int32_t> value) {
    Widget* next = load_screen(class_name, file);
    destroy_widget(&current);
    if (next) {
        if (value) next->value = *value;
        activate_screen(next, 0);
    }
    return next;
}

// The button follows `card_present`. Without a card, a focused button first hands the focus on,
// searching from its container if it has one, and then loses the enabled bit, so the search starts
// while the button still holds the focus. A null button is ignored, which lets callers pass a
// find_widget result straight in.
void GuiRuntime::card_rule(Widget* button) {
    if (!button) return;
    if (card_present) {
        button->flags |= kWidgetEnabled;
        return;
    }
    if (canvas.focus == button)
        set_focus(next_focusable(button->container ? *button->container : *button, button, true));
    button->flags &= static_cast<std::uint16_t>(~kWidgetEnabled);
}

void GuiRuntime::online_select_activate(Widget& screen) {
    activate_widget(screen);
    if (Widget* lan = find_widget(&screen, "lan")) {
        if (host().online_available()) {
            lan->flags |= kWidgetShown;
            set_text(*lan, "Play LAN", false);
        } else {
            lan->flags &= static_cast<std::uint16_t>(~kWidgetShown);
        }
    }
    if (Widget* offline = find_widget(&screen, "offline")) offline->flags |= kWidgetEnabled;
}

void GuiRuntime::online_select_wake(Widget& screen) {
    wake_widget(screen);
    host().play_music(0);
    screen.focus = find_widget(&screen, "offline");
    Widget* lan = find_widget(&screen, "lan");
    // The LAN button starts enabled and is put under the card rule just when online play is
    // available. Otherwise online_select_activate has hidden it and its enabled bit stays set.
    if (lan) lan->flags |= kWidgetEnabled;
    card_rule(find_widget(&screen, "online"));
    if (host().online_available()) card_rule(lan);
}

void GuiRuntime::online_select_update(Widget& screen, float frames) {
    update_children(screen, frames);
    // The rule is applied again on each update, so a card inserted or pulled out while the screen
    // is open changes the buttons without a new wake.
    card_rule(find_widget(&screen, "online"));
    if (host().online_available()) card_rule(find_widget(&screen, "lan"));
}

bool GuiRuntime::online_select_message(Widget& screen, Widget* sender, std::uint16_t id) {
    if (id != kMsgPressed) return default_widget_message(screen, sender, id);
    if (!sender)
        throw_gui_runtime_unhosted(0x002A0204u, "activation without a sender (reads sender +4)");
    const bool lan_button = sender->name == "lan";
    const bool lan = lan_button && host().online_available();
    if (sender->name == "online" || lan) {
        // The play mode is set before replace_screen, so the next screen starts with the flags
        // already right. Online play gives online_mode true with both LAN flags false, and LAN
        // play sets all three.
        online_mode = true;
        lan_session = lan;
        lan_mode = lan;
        if (lan)
            replace_screen(screen, "GuiCommandCenter", "CMDCENTR", 1);
        else
            replace_screen(screen, "GuiOnlineConnect", "ONLINECN", std::nullopt);
        return true;
    }
    if (sender->name == "offline") {
        online_mode = false;
        lan_session = false;
        lan_mode = false;
        replace_screen(screen, "GuiCommandCenter", "CMDCENTR", 1);
        return true;
    }
    if (lan_button) {
        replace_screen(screen, "GuiCommandCenter", "CMDCENTR", 1);
        return true;
    }
    return default_widget_message(screen, sender, id);
}

}  // namespace tovik::gui

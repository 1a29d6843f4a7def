/*
 * Compares this frame's Select state with the last one's: a new press may arm the menu timer, a
 * continued hold may open the menu, and a release may cycle the weapon. The caller's state carries
 * the timer and the previous button state between frames.
 */
#include "weapon_switch.h"

#include <stdexcept>
#include <string>

namespace tovik {

namespace {

[[noreturn]] void weapon_switch_unhosted(const std::string& what) {
    throw std::runtime_error("Weapon switch (0024b5d0): " + what);
}

}  // namespace

void weapon_switch(WeaponSwitchState& state, const WeaponSwitchInput& input,
                   const WeaponSwitchHost& host) {
    const bool down = input.blocked == 0 && input.select != 0.0f;
    if (down) {
        if (state.was_down == 0) {
            // Nothing held: the press neither arms the menu nor can cycle later
            // (the release rule checks the class again).
            if (input.held_class != 6 && input.action != 20 && input.action != 21 &&
                input.action != 23) {
                if (!host.can_open_menu) weapon_switch_unhosted("00143bc0 is not hosted");
                if (host.can_open_menu()) {
                    state.menu_armed = 1;
                    // A press at 1000 ms sets 1200, and the first held frame at or after that
                    // opens the menu.
                    state.menu_time = input.time + kWeaponSwitchHoldMs;
                }
            }
        } else if (state.menu_armed != 0 && state.menu_time <= input.time) {
            if (!host.open_choose_menu)
                weapon_switch_unhosted(
                    "Select held 200 ms opens the choose menu 0045ca20(HUD +6a4, 1) (0x0024cc74), "
                    "which is not hosted");
            host.open_choose_menu();
            // Disarming keeps the later frames of the same hold from opening the menu again.
            state.menu_armed = 0;
        }
    } else {
        state.menu_armed = 0;
        // Actions 20, 21 and 23 block cycling; 22 does not.
        const bool action_allows =
            input.action < 20 || input.action > 23 || input.action == 22;
        if (state.was_down != 0 && input.no_cycle == 0 && input.held_class != 6 &&
            action_allows) {
            if (!host.cycle) weapon_switch_unhosted("00143a60 is not hosted");
            // Only both direction bytes together cycle backward.
            host.cycle(!(input.direction_a != 0 && input.direction_b != 0));
            if (input.multiplayer != 0) {
                if (!host.multiplayer_send)
                    weapon_switch_unhosted("the multiplayer send 002493c0 (0x0024cd24) is not hosted");
                host.multiplayer_send();
            }
        }
    }
    // A throw above skips this line, leaving the previous button state in place.
    state.was_down = down ? 1 : 0;
}

}  // namespace tovik

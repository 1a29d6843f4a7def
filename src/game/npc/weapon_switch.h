#pragma once
// The Select button's weapon changes (console 0024b5d0): a short press
// cycles to the next weapon when it is released, a press held for 200 ms
// opens the weapon choose menu instead. The caller keeps the state from
// frame to frame and fills the inputs and the host every frame.
//
// Error texts (a host member that the frame needs is empty):
//   "Weapon switch (0024b5d0): 00143bc0 is not hosted"
//   "Weapon switch (0024b5d0): 00143a60 is not hosted"
//   "Weapon switch (0024b5d0): Select held 200 ms opens the choose menu
//    0045ca20(HUD +6a4, 1) (0x0024cc74), which is not hosted"
//   "Weapon switch (0024b5d0): the multiplayer send 002493c0 (0x0024cd24) is not hosted"

#include <cstdint>
#include <functional>

namespace tovik {

struct WeaponSwitchState {
    std::uint8_t was_down = 0;
    std::uint8_t menu_armed = 0;
    std::int32_t menu_time = 0;  // ms at which the held button opens the menu
};

struct WeaponSwitchInput {
    float select = 0.0f;         // non-zero = down
    std::int32_t time = 0;       // ms
    std::uint8_t blocked = 0;    // the pad's switch-block bit: the button counts as up
    std::int32_t held_class = 6; // 6 = nothing held
    std::int32_t action = 0;     // the actor's current action
    std::uint8_t no_cycle = 0;   // releasing does not cycle
    std::uint8_t direction_a = 0;
    std::uint8_t direction_b = 0;
    std::uint8_t multiplayer = 0;
};

struct WeaponSwitchHost {
    std::function<bool()> can_open_menu;      // 00143bc0
    std::function<void(bool forward)> cycle;  // 00143a60
    std::function<void()> open_choose_menu;
    std::function<void()> multiplayer_send;   // network games only
};

inline constexpr std::int32_t kWeaponSwitchHoldMs = 200;

void weapon_switch(WeaponSwitchState& state, const WeaponSwitchInput& input,
                   const WeaponSwitchHost& host);

}  // namespace tovik

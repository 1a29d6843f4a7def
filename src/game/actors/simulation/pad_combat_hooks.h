#pragma once
// The player's combat side of the pad frame. The combat session installs
// these hooks into the player's actor once; the pad frame calls them at
// fixed points (the targeting stage before the roll, the weapon stage after
// the interact prompt, the crosshair after the buttons) and asks them for the
// camera's lock, the held weapon's class, the aim layer, the zoom and the
// pickup menu. An empty hook is skipped where the pad frame can do without
// it and named in an error where it cannot.

#include <cstdint>
#include <functional>
#include <optional>

#include "animation_float.h"
#include "weapon_zoom.h"

namespace tovik {

// The pad record's lock words, which the targeting stage keeps from one pad
// frame to the next: its fourth byte (mirrored with the lock state's second
// lock flag), whether a lock is held (0 or 1) and the held lock's object ID.
struct PadLockRecord {
    std::uint8_t lock_byte = 0;
    std::int32_t lock_held = 0;
    std::int32_t held_lock_id = -1;
    bool operator==(const PadLockRecord&) const = default;
};

// The player's pad words the combat stages read and write back, pointing
// into the actor: the lock mode is the pad selector (5 lock, 8 aim view),
// word 0 the movement flags (bit 7 blocks the flashlight button, bit 11 the
// weapon switch), word 1 the requested selector, the flags the pad flag word;
// then the two pad bytes that the weapon stage and the crosshair read (the
// aim mode, selector 8, and the aim view's near-and-still byte), the pad
// record's lock words, the aim mode and the aim view's far byte.
struct PadCombatFields {
    std::int32_t* lock_mode = nullptr;
    std::uint32_t* word_0 = nullptr;
    std::int32_t* word_1 = nullptr;
    std::uint32_t* flags = nullptr;
    std::uint8_t pad_byte_a = 0;
    std::uint8_t pad_byte_b = 0;
    std::uint8_t* lock_byte = nullptr;
    std::int32_t* lock_held = nullptr;
    std::int32_t* held_lock_id = nullptr;
    std::uint8_t aim_mode = 0;
    std::uint8_t aim_far = 0;
};

// The nineteen hooks, in the order the session installs them.
struct PadCombatHooks {
    // The camera's lock: the current target while its object ID is still
    // the recorded one (handle 0 and not present otherwise), with the
    // subtarget index (-1: none) in every case.
    struct CameraLock {
        std::uint64_t handle = 0;
        std::int32_t object_id = -1;
        bool present = false;
        std::int32_t subtarget = -1;
    };

    std::function<void()> targeting_reset;
    std::function<void()> targeting_clear;
    std::function<void(PadCombatFields&)> targeting_stage;
    std::function<void(PadCombatFields&)> weapon_stage;
    std::function<void(PadCombatFields&)> crosshair_state;
    std::function<CameraLock()> camera_lock;
    // Whether the lock movement has a picked target.
    std::function<bool()> lock_valid;
    // The held weapon's class, which picks the aim view.
    std::function<std::uint8_t()> hold_class;
    // The head rotation the aim view through the head turns by.
    std::function<std::optional<Float4>()> aim_layer_point;
    // Empty unless the session zooms the player's weapon.
    std::function<float(const WeaponFieldOfViewInput&)> weapon_zoom;
    // The pickup menu: whether one is open, its cursor and cycle buttons
    // ("00251690", "002517d0", "00251370", "00251500"), the take ("00251920"),
    // the close ("00247320") and the confirm sound (001ca010 -> 003c9420).
    std::function<bool()> menu_open;
    std::function<void()> cursor_up;
    std::function<void()> cursor_down;
    std::function<void()> cycle_back;
    std::function<void()> cycle_forward;
    std::function<bool()> take;
    std::function<void()> close_menu;
    std::function<void()> confirm_sound;
    // An object left the world: a menu over its backpack closes.
    std::function<void(std::uint32_t object_id)> object_gone;
};

}  // namespace tovik

#pragma once
// The "headshot" callouts over an object: the warning that a headshot is
// coming and the popup when one lands. Both go through the HUD object's
// callout placement and print what they did; without the in-level overlay
// the HUD object is not hosted, and a pending event says so instead.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>

#include "hud_locks.h"

namespace tovik {
class HudObject;
class MissionScriptHost;
}  // namespace tovik

namespace tovik::play {

// The lock alphas of the scripts' engine cells "game::lockAlpha" and
// "game::NVlockAlpha".
HudLockAlpha script_lock_alphas(MissionScriptHost& scripts);

struct HeadshotCallouts {
    // Set only while the overlay hosts the HUD object (--gui-overlay).
    HudObject* hud = nullptr;
    // The localized texts and the lock alpha globals.
    MissionScriptHost* scripts = nullptr;
    std::uint64_t frame = 0;
    // Set by the play code when the event happens with no HUD to host it.
    bool warning_pending = false;
    bool popup_pending = false;
    std::ostream* out = nullptr;

    // The "headshot" text over the object.
    void incoming_warning(std::int32_t object);
    // The "Headshot" text over the object; returns the current frame.
    std::uint64_t popup(std::int32_t object);
    // Places the kind-0 callout with the key's text (which may be absent),
    // a 0.1 s timer and the lock-ramp colour 1.0; true when the object had
    // no callout before.
    std::pair<bool, std::optional<std::string>> show(std::int32_t object, const std::string& key);

private:
    void run(std::int32_t object, const std::string& key, bool& pending, const char* what,
             const char* codes);
};

}  // namespace tovik::play

/*
 * Shows headshot texts over an object as HUD callouts and logs them. Both public entries differ in
 * text key, pending flag and log labels, and share one path: with a HUD the callout is placed,
 * without one a pending event is only reported. Either way the pending flag ends up cleared.
 */
#include "headshot_callouts.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "hud_object.h"
#include "mission_script_host.h"
#include "play_script_bindings.h"

namespace tovik::play {

// Reads both cells on each call and caches nothing, so a script's change reaches the next callout.
HudLockAlpha script_lock_alphas(MissionScriptHost& scripts) {
    HudLockAlpha alphas;
    alphas.normal = read_script_float(scripts.context, "game::lockAlpha");
    alphas.night_vision = read_script_float(scripts.context, "game::NVlockAlpha");
    return alphas;
}

std::pair<bool, std::optional<std::string>> HeadshotCallouts::show(std::int32_t object,
                                                                   const std::string& key) {
    if (hud == nullptr) throw std::runtime_error("HUD headshot callout: no HUD object is hosted");
    if (scripts == nullptr || !scripts->objective_natives.inputs().localization) {
        throw std::runtime_error("HUD headshot callout: GetString 003fdb50 needs the localization");
    }
    const Localization& localization = *scripts->objective_natives.inputs().localization;
    // Stays empty for an unknown key; the callout is placed all the same and the log prints
    // (null).
    std::optional<std::string> text;
    if (const std::optional<std::string_view> found = localization.text_for_key(key)) {
        text = std::string(*found);
    }
    const HudLockAlpha alphas = script_lock_alphas(*scripts);
    // A negative object wraps, -1 becoming 0xFFFFFFFF; the search and the placement share the
    // converted key.
    const auto key_of_object = static_cast<std::uint32_t>(object);
    // Has to run before place_callout, or the new entry could be found as an old one. Callouts of
    // another kind do not count.
    const bool fresh = std::none_of(hud->callouts.begin(), hud->callouts.end(),
                                    [&](const HudCallout& c) {
                                        return c.object_key == key_of_object && c.kind == 0;
                                    });
    hud->place_callout(key_of_object, text, 0, false, false, 0.1f, 1.0f, &alphas);
    return {fresh, text};
}

void HeadshotCallouts::run(std::int32_t object, const std::string& key, bool& pending,
                           const char* what, const char* codes) {
    if (hud != nullptr) {
        // Cleared before show, so an exception from it leaves no event pending.
        pending = false;
        const auto [fresh, text] = show(object, key);
        // Repeated calls for an object whose callout is still listed place it again but log
        // nothing.
        if (fresh && out != nullptr) {
            *out << what << " at frame " << frame << " (" << codes << "): object " << object
                 << ", text \"" << (text ? *text : std::string("(null)"))
                 << "\", timer 0.1, colour 1.0\n";
        }
        return;
    }
    if (pending && out != nullptr) {
        *out << what << " at frame " << frame << " (" << codes
             << ", not hosted without --gui-overlay): object " << object << "\n";
    }
    pending = false;
}

void HeadshotCallouts::incoming_warning(std::int32_t object) {
    run(object, "headshot", warning_pending, "HUD incoming headshot warning", "001765b0 -> 00242fa0");
}

std::uint64_t HeadshotCallouts::popup(std::int32_t object) {
    run(object, "Headshot", popup_pending, "HUD headshot popup", "00242fa0");
    return frame;
}

}  // namespace tovik::play

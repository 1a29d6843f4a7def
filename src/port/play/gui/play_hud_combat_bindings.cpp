/*
 * Turns the aim-view and targeting events, and the pad's crosshair state, into calls on the HUD
 * object, then reads back what the HUD holds and writes a line when it differs from the last
 * report. The HUD does the drawing work, and the fields kept here serve the reports, so they
 * decide what is logged and not what is shown. A lock-on event starts a lock's bookkeeping,
 * strength events follow its progress, and a drop or release ends it. A missing HUD, missing
 * script alphas or a missing camera view throws, while a missing output stream only silences the
 * lines.
 */
#include <cmath>
#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "aim_view.h"
#include "held_reticle.h"
#include "hud_object.h"
#include "play_hud_bindings.h"
#include "player_targeting.h"

namespace tovik {
namespace {

// Runs first in each handler, so an unbound HUD fails with a clear message before any state here
// changes.
HudObject& bound_hud(HudObject* hud) {
    if (hud == nullptr) throw std::logic_error("The HUD's combat bindings need the HUD object.");
    return *hud;
}

// An empty function throws here with the caller's code in the message, instead of the bare
// std::bad_function_call that calling it would raise.
HudLockAlpha bound_alphas(const std::function<HudLockAlpha()>& alphas, const char* code) {
    if (!alphas) {
        throw std::runtime_error(std::string(code) +
                                 ": game::lockAlpha and game::NVlockAlpha without the mission scripts");
    }
    return alphas();
}

// Starts a report and returns the stream, so the caller appends the rest and the closing newline.
// Without an output the text goes to a stream with no buffer, which discards it, and callers can
// chain without a null check. A null frame pointer prints as 0.
std::ostream& line(std::ostream* out, const std::uint32_t* frame, const char* head) {
    static thread_local std::ostream null_stream(nullptr);
    std::ostream& o = out != nullptr ? *out : null_stream;
    o << head << " at frame " << (frame != nullptr ? *frame : 0u);
    return o;
}

}  // namespace

void PlayHudCombatBindings::aim_view(const AimViewHudEvent& event) {
    HudObject& h = bound_hud(hud);
    switch (event.kind) {
        case 0:
            h.show_nofire();
            return;
        case 1:
            h.hide_nofire();
            return;
        case 3:
            if (headshot_popup) headshot_popup(event.id);
            return;
        case 4: {
            const std::optional<ConsoleMatrix> view =
                player_camera_view ? player_camera_view() : std::nullopt;
            if (!view) throw std::runtime_error("00244580: the thrown marker before the player camera exists");
            // The fourth component is 1 for the point and 0 for the direction, so a translation in
            // the view matrix moves the point but leaves the direction alone.
            const ConsoleVector point{event.point[0], event.point[1], event.point[2], 1.0f};
            const ConsoleVector direction{event.vector[0], event.vector[1], event.vector[2], 0.0f};
            h.place_thrown_marker(*view, point, direction);
            // The marker is placed on each event and only the report is limited to one. With no
            // lock element there is no offset to print, and the flag stays clear so that a later
            // event can still report.
            if (thrown_marker_reported || h.lock_element < 0) return;
            const IeElement& element = h.screen->element(h.lock_element);
            line(out, frame, "HUD thrown marker")
                << " (00244580): point (" << point[0] << ", " << point[1] << ", " << point[2]
                << "), direction (" << direction[0] << ", " << direction[1] << ", "
                << direction[2] << "), view +20 (" << element.offset[0] << ", "
                << element.offset[1] << ", " << element.offset[2] << ")\n";
            thrown_marker_reported = true;
            return;
        }
        default: {
            const HudLockAlpha alphas = bound_alphas(lock_alphas, "00244960");
            h.colour_lock(event.value, &alphas);
            if (h.lock_element < 0) return;
            // Compares the colour the element ended up with, not the meter, so two meter values
            // that give the same four bytes write one line.
            const std::array<std::uint8_t, 4> colour = h.screen->element(h.lock_element).colour;
            if (colour_reported && colour == reported_colour) return;
            // Four bytes at two hex digits each plus the terminating NUL make 9: 255, 128, 0, 64
            // prints as "ff800040".
            char bytes[9];
            std::snprintf(bytes, sizeof bytes, "%02x%02x%02x%02x", colour[0], colour[1], colour[2],
                          colour[3]);
            line(out, frame, "HUD lock colour")
                << " (00244960 -> 00260d90 / 003e7ee0): meter " << event.value
                << ", fptarget +1a..+1d = " << bytes << "\n";
            reported_colour = colour;
            colour_reported = true;
            return;
        }
    }
}

void PlayHudCombatBindings::targeting(const TargetingEvent& event) {
    HudObject& h = bound_hud(hud);
    switch (event.kind) {
        case TargetingEventKind::hud_lock_on:
            // The HUD gets each lock-on event, even for the object already locked. The report and
            // the fresh progress tracking wait for a different object, so a new subtarget on the
            // same object writes nothing.
            h.lock_on(static_cast<std::uint32_t>(event.hud_object), event.hud_subtarget);
            if (event.hud_object != locked_object) {
                line(out, frame, "HUD lock-on")
                    << " (00244380): object " << event.hud_object << " subtarget "
                    << event.hud_subtarget << ", element " << h.lock_element << ", tracker "
                    << h.lock_tracker << "\n";
                lock_settled_reported = false;
                last_lock_progress = -1.0f;
            }
            locked_object = event.hud_object;
            return;
        case TargetingEventKind::hud_refresh:
            h.drop_lock();
            // Back to the "none" value, so locking the same object again counts as a new lock and
            // is reported.
            locked_object = -2;
            return;
        case TargetingEventKind::hud_released:
            // Tested before the release because release_lock can change the tracker. The object is
            // forgotten only if no tracker is left afterwards.
            if (locked_object != -2 && h.lock_tracker >= 0)
                line(out, frame, "HUD lock-on released") << " (00244280)\n";
            h.release_lock();
            if (h.lock_tracker < 0) locked_object = -2;
            return;
        case TargetingEventKind::hud_strength: {
            const HudLockAlpha alphas = bound_alphas(lock_alphas, "00244340");
            h.lock_progress(event.value, &alphas);
            // The progress stands at zero until the aim starts to settle,
            // rises while it does (the reticle closes in, a third a frame)
            // and then holds at the aim's accuracy, within a few thousandths:
            // the first frame it holds above zero, the reticle frames the
            // target as it stays.
            if (locked_object != -2 && h.lock_element >= 0 && !lock_settled_reported) {
                // Both values must be above zero, which rules out the -1 start value and the
                // resting zero. With progress 0, 0.33, 0.66, 0.664 the steps of 0.33 are too
                // large, and the last step of 0.004 is the one that reports.
                if (last_lock_progress > 0.0f && event.value > 0.0f &&
                    std::fabs(event.value - last_lock_progress) <= 0.01f) {
                    line(out, frame, "HUD lock settled")
                        << " (00244340): object " << locked_object << ", progress " << event.value << "\n";
                    lock_settled_reported = true;
                }
                last_lock_progress = event.value;
            }
            return;
        }
        default:
            return;
    }
}

std::int8_t PlayHudCombatBindings::reticle_switch(bool cycling, bool request,
                                                  const std::optional<HudCrosshairRecord>& held,
                                                  const std::optional<std::int32_t>& cycle) {
    HudObject& h = bound_hud(hud);
    // Taken before the switch, since switch_reticle may change the current index and the report
    // below compares the two.
    const std::int32_t before = h.current_reticle;
    // With nothing held, a default record goes to both the index choice and the switch, while the
    // first-call report still prints "none" from the empty optional.
    const HudCrosshairRecord record = held.value_or(HudCrosshairRecord{});
    const std::int32_t index = next_held_index(cycling, request, record, cycle, true);
    const HudReticleSwitch result = h.switch_reticle(index, record);
    const char* where = drawn ? " (00241ec0, drawn by 003e7670): " : " (00241ec0, not drawn without --gui-overlay): ";
    if (reticle_first_call) {
        line(out, frame, "HUD reticle switch first call") << where << "held +130 "
            << (held ? std::to_string(held->word) : std::string("none")) << ", index " << h.current_reticle
            << "\n";
        reticle_first_call = false;
    }
    if (h.current_reticle != before) {
        line(out, frame, "HUD reticle") << where << "index " << before << " -> " << h.current_reticle << ", "
                                        << result.actions.size() << " element calls\n";
    }
    return static_cast<std::int8_t>(result.mode);
}

}  // namespace tovik

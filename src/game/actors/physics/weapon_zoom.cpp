/*
 * Turns the held weapon's zoom into the view angle for one frame. Zoom levels are kept in degrees
 * in the record, while the current view and the answer are in radians. The weapon's two
 * magnifications give a widest and a narrowest angle, input moves the level between them, and the
 * view then jumps or glides to the target. Latch, settling and sound flags in the record link
 * successive frames, so the same record must be passed each time.
 */
#include "weapon_zoom.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "actor_fire.h"
#include "checked_arithmetic.h"

namespace tovik {

namespace {

constexpr CheckedArithmetic kZoom{"Weapon field of view: nonfinite arithmetic", true};
constexpr float kToRadians = 0.017453292f;
constexpr float kToDegrees = 57.295776f;
constexpr float kBase = 65.0f;

[[noreturn]] void weapon_zoom_fail(const char* what) {
    throw std::runtime_error(std::string("Weapon field of view: ") + what);
}

float divide(float a, float b) {
    if (b == 0.0f) weapon_zoom_fail("division by zero");
    return kZoom.div(a, b);
}

// The flag changes after the callback returns, so a throwing host leaves the sound state as it
// was.
void zoom_sound(WeaponInventory& record, const WeaponFieldOfViewInput& input, bool start) {
    if (!input.zoom_sound) {
        weapon_zoom_fail(start ? "the zoom sound start (0020f990 / 003c9420) has no host"
                               : "the zoom sound stop (0020eba0 / 003c9420) has no host");
    }
    input.zoom_sound(start);
    record.zoom_sound_on = start ? 1 : 0;
}

}  // namespace

// Magnification divides the tangent of the half angle, not the angle: 65 degrees at 2x gives about
// 35.3, not 32.5. A magnification of zero throws.
float zoom_field_of_view(float magnification, float base_degrees) {
    const float half = kZoom.mul(kZoom.mul(kZoom(base_degrees), kToRadians), 0.5f);
    const float narrowed = divide(kZoom(std::tan(half)), kZoom(magnification));
    return kZoom.mul(kZoom.mul(kZoom(std::atan(narrowed)), 2.0f), kToDegrees);
}

float clamp_field_of_view(float radians) {
    const float low = kZoom.mul(0.01f, kToRadians);
    const float high = kZoom.mul(179.99f, kToRadians);
    return std::min(std::max(kZoom(radians), low), high);
}

float weapon_field_of_view(WeaponInventory& record, const WeaponDatabase& database,
                           const WeaponFieldOfViewInput& input) {
    if (input.direction < -1 || input.direction > 1)
        weapon_zoom_fail("zoom direction outside -1..1");
    const float f = kZoom(input.current_fov);
    const float elapsed = kZoom(input.elapsed);
    const std::uint8_t slot = record.active_slot;
    if (slot >= 8) weapon_zoom_fail("current slot outside the slot array");
    bool zoom = input.zoom_held != 0;
    if (zoom && current_hold_class(record, database) == 1) zoom = false;
    // Compares the aim state after the hold class has had its say; a change either way starts a
    // settling glide.
    if ((zoom ? 1 : 0) != record.zoom_held_last) {
        record.zoom_held_last = zoom ? 1 : 0;
        record.zoom_settling = 1;
    }

    float h = kBase;
    bool glide = false;
    bool sound_allowed = false;
    const std::int32_t weapon = slot == kNoSlot ? -1 : record.slots[slot].weapon_id;
    if (weapon != -1) {
        const WeaponRecord& w = database.record(weapon);
        // Higher magnification means a smaller angle, so o, from the minimum zoom, is the wide
        // limit and r the narrow one. Both are computed even when not aiming.
        const float o = zoom_field_of_view(weapon_record_f32(w, weapon_field::kZoomMin), kBase);
        const float r = zoom_field_of_view(weapon_record_f32(w, weapon_field::kZoomMax), kBase);
        if (zoom) {
            const float t = kZoom.mul(static_cast<float>(input.direction), elapsed);
            const std::uint32_t steps = weapon_record_u32(w, weapon_field::kZoomSteps);
            float v = 0.0f;
            if (steps != 0) {
                // The latch gives one step per press: it stays set while t is nonzero, and the
                // frame that clears it does not move. With o 60, r 20 and 4 steps, zooming in
                // moves the level by -10.
                if (record.zoom_step_latch) {
                    record.zoom_step_latch = t != 0.0f ? 1 : 0;
                } else if (t != 0.0f) {
                    v = divide(kZoom.mul(kZoom.sub(r, o), t > 0.0f ? 1.0f : -1.0f),
                               static_cast<float>(steps));
                    record.zoom_step_latch = 1;
                }
            } else {
                // Without steps the level sweeps in proportion to time: from 60 to 20 with a sweep
                // time of 2, an elapsed 0.1 moves it by -2. A sweep time of zero throws, even with
                // no direction pressed.
                v = divide(kZoom.mul(kZoom.sub(r, o), t),
                           kZoom(weapon_record_f32(w, weapon_field::kZoomSweepTime)));
            }
            // The clamp also pulls a level left by another weapon into this one's range.
            record.zoom = std::min(o, std::max(r, kZoom.add(kZoom(record.zoom), v)));
            h = record.zoom;
        } else if (!input.keep_zoom_level && !record.zoom_settling) {
            // Once settled, the level returns to the wide limit for the next aim; the target
            // meanwhile is the 65 degree base.
            record.zoom = o;
        }
        if (weapon_record_u32(w, weapon_field::kSmoothZoom) != 0 && o > r) {
            glide = true;
            sound_allowed = true;
        }
    }
    const float target = kZoom.mul(h, kToRadians);
    if (!glide && record.zoom_settling) glide = true;

    float answer = target;
    if (glide) {
        // The difference is capped at 0.3 radians, which limits the speed: a gap of 0.5 with
        // elapsed 0.02 moves 0.3 * 0.02 * 7 = 0.042.
        const float c = std::min(std::max(kZoom.sub(target, f), -0.3f), 0.3f);
        const float d = kZoom.mul(kZoom.mul(elapsed, c), 7.0f);
        // Clearing this ends the glide for a weapon without smooth zoom, whose view is set
        // straight to the target next frame.
        if (std::fabs(d) < 0.01f) record.zoom_settling = 0;
        answer = kZoom.add(f, d);
        // Sound needs visible movement and a pressed direction, so the glide into or out of aiming
        // alone is silent. The early return skips the stop below, which other paths reach.
        if (std::fabs(d) > 0.001f && sound_allowed && input.direction != 0) {
            if (!record.zoom_sound_on) zoom_sound(record, input, true);
            return answer;
        }
    }
    if (record.zoom_sound_on) zoom_sound(record, input, false);
    return answer;
}

}  // namespace tovik

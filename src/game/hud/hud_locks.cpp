/*
 * Runs the target lock and the reticles on the HUD's IE screen. Locking on starts a screen element
 * and pairs it with a tracker; releasing gives the element up to that tracker, which is marked
 * closing while the element plays back to time 0. Progress and ramp values recolour the current
 * lock element by blending two neighbouring segments of the interface settings' ramp. The thrown
 * marker borrows the same lock element, without a tracker, and is started by the reticle switch.
 * An index of -1 in the lock element or lock tracker means none, and reticles must be added before
 * a positive index can be switched to.
 */
#include "hud_locks.h"

#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>

#include "console_address.h"
#include "console_float.h"
#include "hud_object.h"
#include "ie_screen.h"
#include "zh_math.h"

namespace tovik {
namespace {

[[noreturn]] void lock_error(std::string_view code, std::string_view text) {
    throw std::runtime_error("HUD " + std::string(code) + ": " + std::string(text));
}

[[noreturn]] void reticle_error(std::string_view text) { throw std::runtime_error(std::string(text)); }

constexpr std::uint32_t kReticleLimit = 0x1800000;
// Half of the limit, so a capacity below it can be doubled without passing the limit.
constexpr std::uint32_t kReticleDoublingLimit = 0xC00000;
constexpr float kThrownMarkerScale = 0.12f;
constexpr float kThrowLead = 0.3f;

}  // namespace

// Finds the first segment whose successor's threshold lies above the ramp value and blends the
// two. With thresholds 0 and 0.5, a ramp of 0.25 gives h = 0.5, so reds of 0 and 255 blend to 0.5.
// Nothing is returned when the value is at or above the last threshold.
std::optional<std::array<float, 4>> lock_ramp_colour(const HudInterfaceSettings& settings,
                                                     const HudLockAlpha& alpha, float ramp) {
    // Both flags are needed: night vision without a ramp of its own uses the normal ramp and the
    // normal alpha.
    const bool night = settings.night_vision() && settings.night_vision_ramp_defined();
    std::size_t segment = HudInterfaceSettings::kLockSegments;
    // Stops one short of the end because each step reads segment e + 1; an untouched segment count
    // means no match.
    for (std::size_t e = 0; e + 1 < HudInterfaceSettings::kLockSegments; ++e) {
        if (ramp < settings.lock_segment(night, e + 1)[0]) {
            segment = e;
            break;
        }
    }
    if (segment == HudInterfaceSettings::kLockSegments) return std::nullopt;
    const std::array<float, 4> low = settings.lock_segment(night, segment);
    const std::array<float, 4> high = settings.lock_segment(night, segment + 1);
    const float h = hud_divide(sub_flush_denormal(ramp, low[0]), sub_flush_denormal(high[0], low[0]));
    const float rest = sub_flush_denormal(1.0f, h);
    std::array<float, 4> colour{};
    for (std::size_t k = 0; k < 3; ++k) {
        colour[k] = hud_divide(add_flush_denormal(mul_flush_denormal(rest, low[k + 1]),
                                                  mul_flush_denormal(h, high[k + 1])),
                               255.0f);
    }
    colour[3] = night ? alpha.night_vision : alpha.normal;
    return colour;
}

void apply_lock_colour(IeScreen& screen, std::int32_t element,
                       const HudInterfaceSettings& settings, const HudLockAlpha& alpha,
                       float ramp) {
    const std::optional<std::array<float, 4>> colour = lock_ramp_colour(settings, alpha, ramp);
    if (!colour) {
        lock_error("00260d90", "no lock colour segment covers " +
                                   hex8(std::bit_cast<std::uint32_t>(ramp)) +
                                   " (003e7ee0 would read 00244960's uninitialised stack)");
    }
    IeElement& e = screen.element(element);
    // Alpha goes through the same conversion, as all four values are on the 0..1 scale by now.
    for (std::size_t k = 0; k < 4; ++k)
        e.colour[k] = static_cast<std::uint8_t>(unit_to_byte((*colour)[k]) & 0xFF);
}

// The callbacks capture this object, so they must not outlive it, and they ask for the live screen
// at each call. Null alphas are accepted here and refused only when the colour callback runs, so
// callers that never recolour can pass null.
HudLockOps HudObject::lock_ops(const HudLockAlpha* alphas) {
    HudLockOps ops;
    // Copied, so the callbacks do not depend on the caller's pointer staying valid.
    const std::optional<HudLockAlpha> kept =
        alphas != nullptr ? std::optional<HudLockAlpha>(*alphas) : std::nullopt;
    ops.start = [this](std::int32_t node) {
        if (node < 0) lock_error("003ef010", "a target-lock element on a null node");
        return live_screen().start_node(node);
    };
    ops.remove = [this](std::int32_t element) { live_screen().remove_element(element); };
    ops.set_time = [this](std::int32_t element, float time) {
        live_screen().set_element_time(element, time);
    };
    ops.play_to = [this](std::int32_t element, float time) {
        live_screen().play_element_to(element, time);
    };
    ops.lock_colour = [this, kept](std::int32_t element, float ramp) {
        if (!kept) lock_error("00260d90", "the lock colour without the lock alphas");
        apply_lock_colour(live_screen(), element, interface_settings, *kept, ramp);
    };
    ops.node_of = [this](std::int32_t element) {
        return static_cast<std::int32_t>(live_screen().element(element).node);
    };
    ops.time_of = [this](std::int32_t element) {
        return live_screen().element(element).playhead.time;
    };
    ops.place = [this](std::int32_t element, const std::array<float, 4>& position) {
        live_screen().element(element).offset = position;
    };
    return ops;
}

// The reference points into the tracker vector, so appending a tracker can invalidate it; fetch it
// again by index afterwards.
HudTracker& HudObject::tracker(std::int32_t index, std::string_view code) {
    if (index < 0 || static_cast<std::size_t>(index) >= trackers.size())
        lock_error(code, "a null target-lock tracker");
    HudTracker& t = trackers[static_cast<std::size_t>(index)];
    if (t.deleted) lock_error(code, "a deleted target-lock tracker");
    return t;
}

std::int32_t HudObject::append_lock_tracker(std::int32_t element) {
    HudTracker t;
    t.element = element;
    t.visible = true;
    t.active = true;
    trackers.push_back(t);
    return static_cast<std::int32_t>(trackers.size() - 1);
}

// The element is played back rather than removed, and the tracker keeps its index in the meantime.
void HudObject::close_tracker(std::int32_t index, std::string_view code) {
    HudTracker& t = tracker(index, code);
    lock_ops(nullptr).play_to(t.element, 0.0f);
    t.closing = true;
}

// A sub-target of -1 uses the target lock node and any other value the lock switch node. If the
// current element is already on that node, it and its tracker are reused and only the target data
// changes; otherwise the old lock is closed and a new one started.
void HudObject::lock_on(std::uint32_t object_key, std::int32_t sub_target) {
    const HudLockOps ops = lock_ops(nullptr);
    const std::int32_t node = sub_target == -1 ? target_lock_node : lock_switch_node;
    if (lock_element < 0) {
        lock_element = ops.start(node);
        lock_tracker = append_lock_tracker(lock_element);
    } else if (ops.node_of(lock_element) != node) {
        // An element with no tracker, such as the thrown marker, has nothing to carry it through
        // closing, so it is removed at once.
        if (lock_tracker < 0) {
            ops.remove(lock_element);
        } else {
            close_tracker(lock_tracker, "003e9770");
        }
        lock_element = ops.start(node);
        lock_tracker = append_lock_tracker(lock_element);
    }
    // Fetched after any append above, which may have moved the trackers in memory.
    HudTracker& t = tracker(lock_tracker, "003e97b0");
    t.object_key = object_key;
    t.visible = true;
    t.kind = static_cast<std::uint32_t>(sub_target);
}

// Clears both indices, so calling it with no lock does nothing. A tracked element is left to its
// closing tracker; only an untracked one is removed here.
void HudObject::release_lock() {
    if (lock_element >= 0) {
        if (lock_tracker < 0) lock_ops(nullptr).remove(lock_element);
        lock_element = -1;
    }
    if (lock_tracker >= 0) {
        close_tracker(lock_tracker, "003e9770");
        lock_tracker = -1;
    }
}

// Moves the element to time 0 first, so the play back to 0 that release_lock starts has no
// distance left to cover.
void HudObject::drop_lock() {
    if (lock_tracker >= 0) {
        HudTracker& t = tracker(lock_tracker, "003e9730");
        lock_ops(nullptr).set_time(t.element, 0.0f);
        t.closing = true;
    }
    release_lock();
}

// The ramp runs opposite to progress: 0.4 colours at 0.6 and sets the time to 6. From 0.95 on, the
// time snaps to 15 instead of continuing from 14.25. With a lock element present, the alphas must
// not be null.
void HudObject::lock_progress(float progress, const HudLockAlpha* alphas) {
    if (lock_element < 0) return;
    const HudLockOps ops = lock_ops(alphas);
    ops.lock_colour(lock_element, sub_flush_denormal(1.0f, progress));
    ops.set_time(lock_element, progress < 0.95f ? mul_flush_denormal(progress, 15.0f) : 15.0f);
}

void HudObject::colour_lock(float ramp, const HudLockAlpha* alphas) {
    if (lock_element >= 0) lock_ops(alphas).lock_colour(lock_element, ramp);
}

// Moves the world-space point into the camera's view space and stores it as the lock element's
// offset. With a direction, the point is first pushed 0.3 of that vector ahead and the marker is
// turned to follow it; without one, both angles stay 0 and the matrix is a plain 0.12 scale.
void HudObject::place_thrown_marker(const ConsoleMatrix& camera, const ConsoleVector& point,
                                    const std::optional<ConsoleVector>& direction) {
    if (lock_element < 0) return;
    if (thrown_marker_node < 0) {
        lock_error("002445c0", "the IE screen has no fptarget (+58) (null dereference)");
    }
    IeScreen& s = live_screen();
    // switch_reticle hides this node when it starts the marker, so the marker first appears once
    // it has a place.
    s.set_node_visible(thrown_marker_node, true);
    const ConsoleMatrix view = invert_rigid_matrix(camera);
    ConsoleVector translation{};
    float pitch = 0.0f;
    float yaw = 0.0f;
    if (direction) {
        const ConsoleVector& d = *direction;
        ConsoleVector lead{};
        for (std::size_t k = 0; k < 4; ++k)
            lead[k] = add_flush_denormal(point[k], mul_flush_denormal(kThrowLead, d[k]));
        translation = transform_vector_flushed(view, lead);
        const ConsoleVector v = rotate_vector_flushed(view, d, 0.0f);
        // The length of the direction in the view's y-z plane. Pitch is the angle out of that
        // plane towards x, and yaw is measured from -y, so a direction along -y gives 0 for both.
        const float across = flush_denormal(std::sqrt(
            add_flush_denormal(mul_flush_denormal(v[1], v[1]), mul_flush_denormal(v[2], v[2]))));
        pitch = zh_math::atan2f(v[0], across);
        yaw = zh_math::atan2f(-v[2], -v[1]);
    } else {
        translation = transform_vector_flushed(view, point);
    }
    const float ca = zh_math::cosf(pitch);
    const float sa = zh_math::sinf(pitch);
    const float cb = zh_math::cosf(yaw);
    const float sb = zh_math::sinf(yaw);
    auto scaled = [](float v) { return mul_flush_denormal(v, kThrownMarkerScale); };
    IeElement& e = s.element(lock_element);
    e.offset = translation;
    // Pitch about z followed by yaw about x, in row-vector order. For a unit direction, row 1
    // before scaling is that direction negated, so the marker's own -y axis points along it.
    e.matrix[0] = {scaled(ca), scaled(mul_flush_denormal(cb, sa)),
                   scaled(mul_flush_denormal(sb, sa)), 0.0f};
    e.matrix[1] = {scaled(-sa), scaled(mul_flush_denormal(cb, ca)),
                   scaled(mul_flush_denormal(sb, ca)), 0.0f};
    e.matrix[2] = {0.0f, scaled(-sb), scaled(cb), 0.0f};
    e.matrix[3] = {0.0f, 0.0f, 0.0f, 1.0f};
}

// Elements are appended in the order of the names, and switch_reticle selects them by that
// position plus one. Each starts hidden.
void HudObject::add_reticles(const std::vector<std::string>& names) {
    IeScreen& s = live_screen();
    for (const std::string& name : names) {
        const std::int32_t element = s.start_child(0, name);
        if (reticle_count >= kReticleLimit) {
            lock_error("00139200", "the reticle vector grows past 0x1800000 (aborts)");
        }
        ++reticle_count;
        if (reticle_capacity < reticle_count) {
            // Doubles from at least 1 until the count fits: a fifth reticle at capacity 4 makes it
            // 8.
            std::uint32_t capacity = reticle_capacity != 0 ? reticle_capacity : 1;
            while (capacity < reticle_count)
                capacity = capacity >= kReticleDoublingLimit ? kReticleLimit : capacity * 2;
            reticle_capacity = capacity;
        }
        reticle_elements.push_back(element);
        if (element == -1) {
            lock_error("003e8df4",
                       "the reticle '" + name + "' has no root child (003e8de0 on null)");
        }
        s.set_element_visible(element, false);
    }
}

// Index 0 is the thrown marker, a positive index picks reticle index - 1, and a negative one
// selects no reticle. The actions are all planned before any runs, so an error while planning
// leaves the screen and the current reticle as they were. The finished plan is also returned.
HudReticleSwitch HudObject::switch_reticle(std::int32_t index, const HudCrosshairRecord& held) {
    IeScreen& s = live_screen();
    const auto size = static_cast<std::int32_t>(reticle_elements.size());
    const auto present = [&](std::int32_t i) {
        return reticle_elements[static_cast<std::size_t>(i)] >= 0;
    };
    constexpr std::string_view kOutside = "HUD reticle index outside the +84 elements (00241ec0)";
    HudReticleSwitch out;
    const std::int32_t old = current_reticle;
    if (index != old) {
        if (index == 0) {
            out.actions.push_back({1, -1, 0.0f});
        } else if (index > 0) {
            if (index - 1 >= size) reticle_error(kOutside);
            if (present(index - 1)) {
                // The new reticle is shown, set to time 1 and played to 10. The 1 also keeps it
                // off the resting time 0 that the hide loop looks for.
                out.actions.push_back({4, index - 1, 1.0f});
                out.actions.push_back({5, index - 1, 1.0f});
                out.actions.push_back({6, index - 1, 10.0f});
            }
            out.actions.push_back({2, -1, 0.0f});
        }
        // The old reticle is played back to 0 but not hidden yet, so its closing stays visible.
        if (old > 0 && old - 1 < size && present(old - 1)) {
            out.actions.push_back({6, old - 1, 0.0f});
        } else if (old == 0) {
            out.actions.push_back({2, -1, 0.0f});
        }
    }
    if (index < 0) out.actions.push_back({3, -1, 0.0f});
    if (held.present != 0 && held.kind == 1) out.actions.push_back({3, -1, 0.0f});
    for (std::int32_t i = 0; i < size; ++i) {
        if (i == index - 1) continue;
        if (!present(i)) {
            reticle_error("HUD reticle element is null in the hide loop (00241ec0 at 0x00242118)");
        }
        // Only reticles already resting at 0 are hidden. This reads the playheads before the plan
        // runs, so one that is just starting to close is left for a later call.
        if (s.element(reticle_elements[static_cast<std::size_t>(i)]).playhead.time == 0.0f)
            out.actions.push_back({4, i, 0.0f});
    }
    out.index = index;
    out.mode = index >= 0 && held.present != 0 ? held.mode : 0;

    for (const HudReticleAction& action : out.actions) {
        const std::int32_t element =
            action.reticle >= 0 ? reticle_elements[static_cast<std::size_t>(action.reticle)] : -1;
        switch (action.kind) {
        case 1:
            // Must come before the marker is started, since that overwrites lock_element and the
            // earlier element would no longer be reachable through it.
            release_lock();
            if (thrown_marker_node >= 0) {
                s.set_node_visible(thrown_marker_node, false);
                lock_element = s.start_node(thrown_marker_node);
                s.set_element_visible(lock_element, true);
                s.set_element_time(lock_element, 0.0f);
                s.play_element_to(lock_element, 17.0f);
            }
            break;
        case 2:
            release_lock();
            break;
        case 3:
            hide_nofire();
            break;
        case 4:
            s.set_element_visible(element, action.value != 0.0f);
            break;
        case 5:
            s.set_element_time(element, action.value);
            break;
        case 6:
            s.play_element_to(element, action.value);
            break;
        default:
            break;
        }
    }
    // Stored last, so an action that throws leaves the previous index in place.
    current_reticle = index;
    return out;
}

}  // namespace tovik

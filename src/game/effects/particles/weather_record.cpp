/*
 * Keeps a list of weather instances in step with the camera. An update places the field cube,
 * spawns an instance for each newly overlapped volume, then keeps, idles or releases the held
 * ones, and last configures and advances the active ones through the host. Instances name their
 * volume by index, so the caller must offer the same boxes in the same order on every update.
 * Handles go back to the host during updates or through release_all; draw only reads the list.
 */
#include "weather_record.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "host_slot.h"

namespace tovik {
namespace {

using particle::EffectBounds;
using particle::Quad;
namespace fl = particle::flushed;

template <class Slot>
const Slot& weather_record_slot(const Slot& callable, const char* name) {
    return host_slot(callable, "WeatherFieldHost", name);
}

EffectBounds box_of(const WeatherVolume& volume) {
    return {volume.min, volume.max};
}

// The box of an instance's volume; the play session offers the level's
// trigger boxes every frame, so a shorter list is its mistake.
EffectBounds volume_box(std::span<const WeatherVolume> volumes, std::uint64_t index) {
    if (index >= volumes.size())
        throw std::runtime_error("Weather field: weather volume " + std::to_string(index) +
                                 " is past the " + std::to_string(volumes.size()) +
                                 " trigger boxes offered");
    return box_of(volumes[index]);
}

// How far the point lies outside the box, per axis (0 inside).
float distance_outside(const Quad& point, const EffectBounds& box) {
    Quad d{};
    for (int k = 0; k < 3; ++k) {
        if (point[k] < box.min[k])
            d[k] = fl::sub(box.min[k], point[k]);
        else if (point[k] > box.max[k])
            d[k] = fl::sub(point[k], box.max[k]);
    }
    return particle::field_length(d);
}

void extend(EffectBounds& box, const Quad& point) {
    // Only x, y and z grow; w keeps the value the box started with.
    for (int k = 0; k < 3; ++k) {
        box.min[k] = std::min(box.min[k], point[k]);
        box.max[k] = std::max(box.max[k], point[k]);
    }
}

// Widens axis k of `box` to 16 units, inside the volume's own range.
void widen(EffectBounds& box, const EffectBounds& field, const EffectBounds& volume, int k) {
    const float extent = fl::sub(box.max[k], box.min[k]);
    // Each side moves out from the field's edge, not the box's, and stops at the volume. With
    // field x -50 to 50 and volume x 45 to 200 the box is 45 to 50, so d is 11: the low side stays
    // at 45, the high side goes to 61, and the extent is 16. A volume narrower than 16 stays
    // narrower.
    if (!(extent < 16.0f)) return;
    const float d = fl::sub(16.0f, extent);
    box.min[k] = std::min(box.min[k], std::max(volume.min[k], fl::sub(field.min[k], d)));
    box.max[k] = std::max(box.max[k], std::min(volume.max[k], fl::add(field.max[k], d)));
}

}  // namespace

bool boxes_overlap(const EffectBounds& a, const EffectBounds& b) {
    // The sign bit is tested because -0 < 0 is false; equal edges subtract to +0 and still
    // overlap.
    for (int k = 0; k < 3; ++k)
        if (std::signbit(fl::sub(a.max[k], b.min[k]))) return false;
    for (int k = 0; k < 3; ++k)
        if (std::signbit(fl::sub(b.max[k], a.min[k]))) return false;
    return true;
}

EffectBounds weather_clip_box(const EffectBounds& field, const EffectBounds& volume) {
    constexpr float kHuge = 3.4028235e38f;
    // Starts inside out, so the first point sets both corners. Adding the two corners as points
    // also keeps min at or below max when the field and volume miss each other.
    EffectBounds box{{kHuge, kHuge, kHuge, 1.0f}, {-kHuge, -kHuge, -kHuge, 1.0f}};
    extend(box, {std::max(volume.min[0], field.min[0]), std::max(volume.min[1], field.min[1]),
                 volume.min[2], 1.0f});
    extend(box, {std::min(field.max[0], volume.max[0]), std::min(field.max[1], volume.max[1]),
                 volume.max[2], 1.0f});
    widen(box, field, volume, 0);
    widen(box, field, volume, 1);
    return box;
}

WeatherField::WeatherField(std::int8_t type_in, std::int32_t drops_in, float near_in, float far_in,
                           float extra_in, std::optional<std::int32_t> effect_in,
                           std::optional<std::int32_t> particles_in)
    : type(type_in), drops(drops_in), near(near_in), far(far_in), extra(extra_in) {
    const float half = fl::mul(far, 0.5f);
    if (!effect_in)
        throw std::runtime_error("Weather field: 002348e0: 0x4f7a50[" +
                                 std::to_string(static_cast<int>(type)) +
                                 "] has no entry (the original reads address 0)");
    effect = *effect_in;
    // With a negative effect `particles` stays 0 and update returns at once.
    if (effect >= 0 && particles_in) particles = *particles_in;
    // Centred on the origin: a `far` of 100 gives -50 to 50 on each axis. An update shifts a copy
    // and leaves this one as it is.
    cube = {{-half, -half, -half, 1.0f}, {half, half, half, 1.0f}};
}

void WeatherField::update(float seconds, const WeatherCamera& camera,
                          std::span<const WeatherVolume> volumes, const WeatherFieldHost& host) {
    // Without a camera nothing is released or advanced, and `last_centre` and `share` keep their
    // values.
    if (!camera.present || effect < 0) return;
    const float half = fl::mul(far, 0.5f);
    const Quad centre =
        particle::vec4_add(camera.position, particle::vec4_scale(camera.axes[1], half));
    EffectBounds field = cube;
    for (int k = 0; k < 3; ++k) {
        field.min[k] = fl::add(cube.min[k], centre[k]);
        field.max[k] = fl::add(cube.max[k], centre[k]);
    }
    Quad ahead_x = centre;
    // One `far` onward in the direction the centre moved since the last update; no movement counts
    // as negative. From 10 to 12 with `far` 100 the point lies at 112.
    ahead_x[0] = fl::add(centre[0], fl::sub(centre[0], last_centre[0]) > 0.0f ? far : -far);
    Quad ahead_y = centre;
    ahead_y[1] = fl::add(centre[1], fl::sub(centre[1], last_centre[1]) > 0.0f ? far : -far);

    for (std::uint64_t i = 0; i < volumes.size(); ++i) {
        if (volumes[i].type != kWeatherVolumeType) continue;
        const bool held =
            std::any_of(instances.begin(), instances.end(),
                        [&](const WeatherInstance& w) { return w.volume == i && w.bound; });
        if (held || !boxes_overlap(field, box_of(volumes[i]))) continue;
        const std::uint64_t handle = weather_record_slot(host.spawn_instance, "spawn_instance")(
            effect, particle::identity_at(centre));
        // Pushed even when the handle is 0, so the volume counts as held and is not spawned again
        // next frame. The handle checks further down exist for such entries.
        instances.push_back({handle, i, true, false});
    }

    std::int32_t total = 0;
    float best = 0.0f;
    auto candidate = instances.end();
    const float reach = fl::add(half, far);
    for (auto it = instances.begin(); it != instances.end();) {
        if (!it->bound) {
            // An unbound instance has no volume to test, so it stays and always takes its part of
            // the budget.
            total += drops;
            ++it;
            continue;
        }
        const EffectBounds volume = volume_box(volumes, it->volume);
        const float g = distance_outside(centre, volume);
        // The reach is one and a half times `far`, beyond the cube itself, so an instance whose
        // volume has just left the cube idles instead of being released and spawned again at the
        // border.
        if (g <= reach) {
            if (boxes_overlap(field, volume)) {
                it->active = true;
                total += drops;
            } else {
                it->active = false;
                // Looks for the farthest idle instance whose volume holds neither point ahead, so
                // one the camera is heading into is spared. On equal distances the earlier one
                // stays the candidate.
                if (g > best) {
                    const auto& inside =
                        weather_record_slot(host.point_in_volume, "point_in_volume");
                    if (!inside(it->volume, ahead_x) && !inside(it->volume, ahead_y)) {
                        candidate = it;
                        best = g;
                    }
                }
            }
            ++it;
        } else {
            if (it->handle != 0)
                weather_record_slot(host.release_instance, "release_instance")(it->handle);
            // A std::list erase leaves other iterators valid, which `candidate` relies on; a
            // vector would break it.
            it = instances.erase(it);
        }
    }
    // At most one instance goes per update, and only an idle one, so more than four can remain. As
    // it was idle it added nothing to `total`, which still holds after the erase.
    if (instances.size() > 4 && candidate != instances.end()) {
        if (candidate->handle != 0)
            weather_record_slot(host.release_instance, "release_instance")(candidate->handle);
        instances.erase(candidate);
    }

    // Three active instances with `drops` 100 make a total of 300 and a share of one third each.
    share = total > 0
                ? particle::console_divide(static_cast<float>(drops), static_cast<float>(total))
                : 1.0f;
    // Runs once per update, even with no instance left, and before any instance is advanced.
    weather_record_slot(host.advance_weather, "advance_weather")(seconds);

    const bool rain = type != kSnowWeatherType;
    for (const WeatherInstance& instance : instances) {
        if (instance.handle == 0 || !instance.active) continue;
        weather_record_slot(host.configure_instance, "configure_instance")(instance.handle, rain,
                                                                           near, far, extra);
        const EffectBounds bounds = weather_clip_box(field, volume_box(volumes, instance.volume));
        weather_record_slot(host.set_instance_bounds, "set_instance_bounds")(instance.handle,
                                                                             bounds, rain);
        weather_record_slot(host.set_instance_share, "set_instance_share")(instance.handle, share);
        Quad middle{};
        // All four components are averaged; both w values are 1, so the middle's w is 1 too.
        for (int k = 0; k < 4; ++k)
            middle[k] = fl::mul(fl::add(bounds.min[k], bounds.max[k]), 0.5f);
        weather_record_slot(host.advance_instance, "advance_instance")(
            instance.handle, particle::identity_at(middle), seconds);
    }
    // Stored last because the movement test above needs the previous update's centre.
    last_centre = centre;
}

void WeatherField::release_all(const std::function<void(std::uint64_t)>& release) {
    // The list is cleared only after the handles are handed back, so a second call releases
    // nothing.
    for (const WeatherInstance& instance : instances)
        if (instance.handle != 0) release(instance.handle);
    instances.clear();
}

void WeatherField::draw(const std::function<void(std::uint64_t, std::int32_t)>& callback) const {
    for (const WeatherInstance& instance : instances)
        if (instance.handle != 0 && instance.active) callback(instance.handle, alpha);
}

}  // namespace tovik

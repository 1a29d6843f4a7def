/*
 * Applies zone and environment changes to the level's objects and traces what was switched. One
 * path walks presence requests and turns event objects and particle placements on or off. Another
 * finds the terrain zone holding an actor's position, trying the actor's last known zone before
 * searching them all. The third selects an environment for a type-5 box, forwards the light
 * switches this causes to the zone view, and then chooses the sky to draw. The last two meet in a
 * ZoneView: the environment switch writes active flags there and the position lookup reads them.
 */
#include "level_zone_hooks.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "level_sky.h"
#include "ni_event_world.h"
#include "play_particle_state.h"
#include "zone_presence.h"

namespace tovik::play {

// Requests are applied in list order, and a repeated ID is switched again by its later entry. Each
// request reaches the event objects before the placements. When a placement throws, the requests
// before it stay applied and those after it are not reached.
void apply_zone_presence(std::span<const ZonePresenceRequest> requests,
                         std::vector<PlrParticleRecord>& placements,
                         particle::ParticleWorld& particles, NiEventWorld* ni_world,
                         std::ostream& trace) {
    for (const ZonePresenceRequest& request : requests) {
        const bool present = request.present != 0;
        if (ni_world != nullptr) apply_to_event_objects({{request.id, request.present, 0}}, *ni_world, trace);
        for (PlrParticleRecord& placement : placements) {
            // The loop goes on after a match, so placements that share an ID are all switched.
            if (placement.id != request.id) continue;
            try {
                if (present) {
                    placement.asset.present_on(particles, &placement.matrix);
                } else {
                    placement.asset.present_off();
                }
            } catch (const std::exception& error) {
                // Rethrown with the placement's ID and name, so the error tells which placement
                // failed.
                throw std::runtime_error("PLR " + std::to_string(placement.id) + " particle asset " +
                                         placement.name + (present ? " present: " : " absent: ") +
                                         error.what());
            }
            trace << "Zone presence: particle placement " << placement.id << " (" << placement.name
                  << ")"
                  << (present ? " present (+2d set, instance built)"
                              : " absent (+2d clear, instance released)")
                  << "\n";
        }
    }
}

std::optional<std::array<std::uint8_t, 3>> ZonePositionCache::zone_of_position(
    const ZoneTracker& tracker, const ZoneView& view, std::uint64_t actor,
    const std::array<float, 4>& position) {
    const ZonePoint point{position[0], position[1], position[2]};
    const std::vector<TerrainZone>& zones = tracker.zones();
    const auto holds = [&](std::optional<std::uint32_t> zone) {
        // The bounds check comes first, so a remembered index past the end of the tracker's zone
        // list counts as no match and is not read.
        return zone && *zone < zones.size() && zone_contains(zones[*zone], point);
    };
    std::optional<std::uint32_t> found;
    if (const auto cached = cache_.find(actor); cached != cache_.end()) {
        if (holds(cached->second)) {
            found = cached->second;
        } else if (const auto next = tracker.zone_of(cached->second, point); holds(next)) {
            // A neighbour of the cached zone (or the nearest one) that holds it.
            found = next;
        }
    }
    // Runs when the cache gave no answer, and then the lowest matching index wins. Where zones 2
    // and 4 overlap, an actor remembered in 4 stays in 4, while an actor without an entry gets 2.
    for (std::uint32_t i = 0; !found && i < zones.size(); ++i) {
        if (zone_contains(zones[i], point)) found = i;
    }
    if (!found) {
        // Dropping the entry makes this actor's next lookup go straight to the full scan.
        cache_.erase(actor);
        return std::nullopt;
    }
    cache_[actor] = *found;
    return std::array<std::uint8_t, 3>{
        1, static_cast<std::uint8_t>(ZoneTracker::is_active(view, zones[*found].key) ? 1 : 0), 0};
}

namespace {

// Feeds the trace alone. The first matching light in the pool counts, and without one the colour
// reads 0, 0, 0.
std::array<float, 3> ambient_colour(const LevelLights& lights) {
    for (const LevelLight& light : lights.ambient_pool) {
        if (light.id == 1 && light.type == kAmbientLightType) {
            return {light.colour[0], light.colour[1], light.colour[2]};
        }
    }
    return {};
}

}  // namespace

// `world.sky` and `world.trace` must be set; `world.zones` may be null, and then the light
// switches are traced but not forwarded.
void apply_environment_box(EnvironmentBoxWorld& world, const HotboxEnvironmentAction& action) {
    LevelSky& sky = *world.sky;
    LevelLights& lights = sky.lights;
    if (lights.environments.empty()) {
        throw std::runtime_error(
            "unhosted(0x001781a0): a type-5 box with no registered ENV object (the controller's "
            "list is empty)");
    }
    // The box exit always goes back to the first environment.
    const bool first = action.kind != 0;
    std::size_t index = 0;
    if (!first) {
        bool known = false;
        for (std::size_t i = 0; i < lights.environments.size() && !known; ++i) {
            const EnvRecord& env = lights.environments[i];
            // An environment's ID packs the group above the low 16 bits: group 2, number 5 gives 2
            // * 65536 + 5 = 131077, which the box's link must equal.
            if (((env.group << 16) | env.number) == action.environment) {
                index = i;
                known = true;
            }
        }
        if (!known) {
            throw std::runtime_error("00172688: type-5 box link " +
                                     std::to_string(action.environment) + " is not an ENV object");
        }
    }
    // Both values are read before select_environment changes the lights; the comparison and the
    // trace below need the old state.
    const std::optional<std::size_t> before = lights.current_environment;
    const std::array<float, 3> ambient_before = ambient_colour(lights);
    select_environment(lights, index);
    std::vector<LightSwitch> switches;
    // The swap leaves the log empty, so the next box does not forward these switches a second
    // time.
    switches.swap(lights.switch_log);
    if (world.zones != nullptr) {
        for (const LightSwitch& change : switches) {
            ZoneTracker::set_active(*world.zones, change.id, change.on != 0);
        }
    }
    // Light switches have already reached the zone view here, even if the environment stayed the
    // same. The sky and the trace are left alone in that case.
    if (lights.current_environment == before) return;
    // An index past the end of the drawables, like an empty entry, leaves no sky to draw.
    sky.drawn = index < sky.environment_drawables.size() ? sky.environment_drawables[index]
                                                          : std::nullopt;
    const bool has_sky = index < sky.environment_sky_keys.size() &&
                         sky.environment_sky_keys[index].has_value();
    // The 0 is never printed, since `has_sky` decides between the key and "none" in the trace.
    const std::uint32_t sky_key = has_sky ? sky.environment_sky_keys[index].value() : 0;
    const EnvRecord& env = lights.environments[index];
    const std::array<float, 3> ambient_after = ambient_colour(lights);
    std::ostream& trace = *world.trace;
    trace << "Environment (001781a0): " << ((env.group << 16) | env.number) << " current"
          << (first ? " (the first, box exit)" : "") << ", " << switches.size()
          << " light objects switched";
    for (const LightSwitch& change : switches) {
        trace << " " << change.id << (change.on != 0 ? " on" : " off");
    }
    trace << ", blend over " << lights.transition.duration << " s, ambient +0x84 ("
          << ambient_before[0] << ", " << ambient_before[1] << ", " << ambient_before[2] << ") -> ("
          << ambient_after[0] << ", " << ambient_after[1] << ", " << ambient_after[2] << "), sky ";
    if (has_sky) {
        trace << sky_key;
    } else {
        trace << "none";
    }
    trace << "\n";
}

}  // namespace tovik::play

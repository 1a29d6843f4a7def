/*
 * Connects the mission scripts' atmosphere and weather calls to the level's particle state and
 * moves the active field in each world step. The installed handlers start or change a field on
 * that state, and the two step functions later read its active flags and advance it around the
 * camera. The handlers hold plain pointers to the particle state and the log stream, so both must
 * live as long as the returned object, whose destructor unhooks them.
 */
#include "level_atmosphere.h"

#include <stdexcept>

#include "actor_world_random.h"
#include "hotbox_registry.h"
#include "play_particle_state.h"
#include "simulation_script_world.h"

namespace tovik::play {
namespace {

std::optional<particle::QuadMatrix> atmosphere_camera(const LevelAtmosphere& atmosphere) {
    if (!atmosphere.camera) return std::nullopt;
    return atmosphere.camera();
}

}  // namespace

LevelAtmosphere::~LevelAtmosphere() {
    // Null when the object was made without install_level_atmosphere; there is then nothing to
    // unhook.
    if (script_world == nullptr) return;
    script_world->atmosphere_handler = {};
    script_world->weather_handler = {};
}

std::vector<WeatherVolume> weather_volumes_of(const HotboxRegistry& boxes) {
    std::vector<WeatherVolume> volumes;
    volumes.reserve(boxes.boxes.size());
    for (const Hotbox& box : boxes.boxes) {
        WeatherVolume volume;
        // A removed box keeps its place with type -1 and is not left out, because the field names
        // a volume by its index and the step looks that index up in the registry. If the second of
        // three boxes is removed, index 2 still means the third.
        volume.type = box.live() ? box.type : -1;
        volume.min = {box.bounds_min[0], box.bounds_min[1], box.bounds_min[2], 1.0f};
        volume.max = {box.bounds_max[0], box.bounds_max[1], box.bounds_max[2], 1.0f};
        volumes.push_back(volume);
    }
    return volumes;
}

std::unique_ptr<LevelAtmosphere> install_level_atmosphere(SimulationScriptWorld& script_world,
                                                          PlayParticleState& particles,
                                                          bool weather, std::ostream& out) {
    auto made = std::make_unique<LevelAtmosphere>();
    made->particles = &particles;
    made->script_world = &script_world;
    PlayParticleState* state = &particles;
    std::ostream* log = &out;
    script_world.atmosphere_handler = [state, log](const MissionScriptWorld::AtmosphereEffect& e) {
        return update_smoke_field(*state, e, *log);
    };
    // Without the effect table only the smoke handler is installed, and the script world's weather
    // handler stays as it was.
    if (!weather) return made;
    script_world.weather_handler = [state, log](const MissionScriptWorld::AtmosphereEffect& e) {
        return update_weather_field(*state, e, *log);
    };
    return made;
}

void step_level_smoke_field(LevelAtmosphere& atmosphere, float seconds) {
    PlayParticleState& state = *atmosphere.particles;
    if (!state.smoke_active || !state.smoke) return;
    LevelAtmosphere* held = &atmosphere;
    // The host's callbacks point back at the atmosphere, so random_state carries on from step to
    // step. Its numbers have 31 bits and stay non-negative in the signed cast.
    const SmokeFieldHost host = smoke_field_host(
        state, [held] { return atmosphere_camera(*held); },
        [held] { return static_cast<std::int32_t>(next_random(held->random_state)); });
    advance_smoke_field(state, seconds, host);
    ++atmosphere.smoke_steps;
}

void step_level_weather_field(LevelAtmosphere& atmosphere, float seconds) {
    PlayParticleState& state = *atmosphere.particles;
    if (!state.weather_active || !state.weather) return;
    WeatherCamera camera;
    // Row 3 of the frame is the position and rows 0 to 2 are the axes, row 1 pointing ahead.
    // Without a frame, the stored weather_camera keeps its last place.
    if (const std::optional<particle::QuadMatrix> frame = atmosphere_camera(atmosphere)) {
        camera.position = (*frame)[3];
        camera.axes = {(*frame)[0], (*frame)[1], (*frame)[2]};
        camera.present = true;
        atmosphere.weather_camera.position = (*frame)[3];
        atmosphere.weather_camera.forward = (*frame)[1];
    }
    // Built anew in each step, so boxes removed since the last one already count as type -1.
    const std::vector<WeatherVolume> volumes =
        atmosphere.hotboxes != nullptr ? weather_volumes_of(*atmosphere.hotboxes)
                                       : std::vector<WeatherVolume>{};
    HotboxRegistry* boxes = atmosphere.hotboxes;
    const WeatherFieldHost host = weather_field_host(
        state, atmosphere.weather_camera,
        [boxes](std::uint64_t volume, const particle::Quad& point) {
            // With no registry the volume list is empty and no index is valid, so this throws the
            // same exception type that at() throws for an index past the end.
            if (boxes == nullptr) throw std::out_of_range("weather volume past the hotbox table");
            return boxes->boxes.at(static_cast<std::size_t>(volume)).contains(point);
        });
    advance_weather_field(state, seconds, camera, volumes, host);
    ++atmosphere.weather_steps;
}

}  // namespace tovik::play

// The level's light sections over any bytes, as the disc's light records
// arrive: the input is sections of a three-character tag, a two-byte length
// and the payload. The pools are chosen and the light set built, then every
// light object and environment found, switched and stepped through a
// transition. A section that is not a whole number of records, or a
// reference outside its pool, is refused with a "level lights: " message;
// nothing else may leave the readers.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "level_lights.h"

namespace {

bool lights_message(const std::runtime_error& e) {
    if (std::string_view(e.what()).substr(0, 14) == "level lights: ") return true;
    std::fprintf(stderr, "unexpected refusal: %s\n", e.what());
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<tovik::LightSectionBytes> sections;
    std::size_t at = 0;
    while (at + 5 <= size && sections.size() < 16) {
        tovik::LightSectionBytes section;
        section.tag.assign(reinterpret_cast<const char*>(data + at), 3);
        const std::size_t length = std::min<std::size_t>(data[at + 3] | data[at + 4] << 8, size - at - 5);
        section.payload = std::span<const std::uint8_t>(data + at + 5, length);
        sections.push_back(section);
        at += 5 + length;
    }
    tovik::LevelLights lights;
    try {
        const tovik::LightSections pools = tovik::select_level_light_pools(sections);
        const tovik::ModelPatchLights links[] = {{1, {0, 1, 2}}};
        lights = tovik::build_level_lights(pools, links);
    } catch (const std::runtime_error& e) {
        if (!lights_message(e)) __builtin_trap();
        return 0;
    }
    try {
        for (const tovik::LightObject& object : std::vector<tovik::LightObject>(lights.light_objects)) {
            if (!tovik::has_light_object(lights, object.id)) __builtin_trap();
            tovik::switch_off(lights, object.id);
            tovik::switch_on(lights, object.id);
            (void)tovik::find_light_objects(lights, object.id >> 16, object.id & 0xFFFF, lights.environments.size());
        }
        for (std::size_t e = 0; e < lights.environments.size() && e < 8; ++e) {
            tovik::select_environment(lights, e);
            for (int step = 0; step < 4; ++step) tovik::advance_transition(lights, 0.25f);
            (void)tovik::fog_values(lights);
            (void)tovik::near_distance(lights);
            (void)tovik::camera_far_distance(lights);
            (void)tovik::frame_mode(lights);
        }
    } catch (const std::runtime_error& e) {
        if (!lights_message(e)) __builtin_trap();
    }
    return 0;
}

// The level's SKY section over any bytes: four bytes of record count and
// four of the section's stated length, then the section. The records are
// read and grouped into skies, and each sky's layers are put in motion over
// unit model boxes (or boxes of the section's own floats) and stepped
// through a few frames at a few camera headings. A record past the section
// end, a sky of too many layers or a float step that is no number is
// refused with a "Skybox: " message; nothing else may leave.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "particle_float.h"
#include "sky_layers.h"

namespace {

std::uint32_t word(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 8) return 0;
    const std::uint32_t count = word(data);
    const std::size_t length = word(data + 4);
    const std::span<const std::uint8_t> section(data + 8, size - 8);
    try {
        const std::vector<tovik::SkyRecord> records = tovik::read_sky_section(section, length, count);
        if (records.size() * 9 > section.size() || records.size() > count) __builtin_trap();
        for (const tovik::Sky& sky : tovik::build_sky_layers(records)) {
            if (sky.layers.size() > tovik::kMaxSkyLayers) __builtin_trap();
            std::vector<tovik::SkyModelBox> boxes(sky.layers.size(),
                                                  tovik::SkyModelBox{-1, -1, -1, 1, 1, 1, 1, 1});
            // The section's first floats as the first box, as a model may give any.
            if (!boxes.empty() && section.size() >= sizeof(tovik::SkyModelBox))
                std::memcpy(boxes[0].data(), section.data(), sizeof(tovik::SkyModelBox));
            std::vector<tovik::particle::SkyLayerDrift> drifts = tovik::draw_sky_layers(sky.layers, boxes);
            if (drifts.size() != sky.layers.size()) __builtin_trap();
            for (int frame = 0; frame < 4; ++frame) {
                for (tovik::particle::SkyLayerDrift& drift : drifts) {
                    tovik::particle::advance_sky_layer(drift);
                    (void)tovik::sky_layer_frame(drift, {frame * 0.5f - 1.0f, 0.5f});
                }
            }
        }
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).substr(0, 8) != "Skybox: ") __builtin_trap();
    }
    return 0;
}

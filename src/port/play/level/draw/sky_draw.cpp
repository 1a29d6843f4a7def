/*
 * Writes each sky layer's transformed and coloured model vertices into the shared scene mesh and
 * returns draw items for the layers that have indices. The drift state in the sky's layers links
 * the two halves: drift_sky_layers advances it, and place_sky_layers turns it into a transform and
 * a colour offset. The centre passed in is normally what sky_centre yields, so the sky stays
 * around the eye.
 */
#include "sky_draw.h"

#include <cmath>
#include <stdexcept>

#include "particle_float.h"
#include "sky_layers.h"

namespace tovik::play {

std::array<float, 3> sky_centre(const PreviewCamera& camera) {
    if (camera.explicit_camera) return camera.eye;
    // With pitch 0, yaw 0 and distance 10 the eye is the target plus (10, 0, 0).
    const float reach = std::cos(camera.pitch) * camera.distance;
    return {reach * std::cos(camera.yaw) + camera.target[0],
            reach * std::sin(camera.yaw) + camera.target[1],
            std::sin(camera.pitch) * camera.distance + camera.target[2]};
}

std::vector<DrawPlanItem> place_sky_layers(
    Skybox& sky, Mesh& scene, const std::array<float, 3>& centre,
    const std::array<float, 2>& direction,
    const std::function<void(std::uint32_t first, std::uint32_t count)>& updated) {
    const std::size_t layers = sky.layers.size();
    // The tables are parallel, all indexed by layer; a mismatch throws before any vertex is
    // written.
    if (sky.layer_models.size() != layers || sky.vertex_starts.size() != layers ||
        sky.surface_starts.size() != layers || sky.surface_counts.size() != layers) {
        throw std::runtime_error("Sky layers: the layer tables differ in length");
    }
    std::vector<DrawPlanItem> items;
    // The test decrements before the body runs: three layers give n = 2, 1, 0, and none skips the
    // loop without wrapping.
    for (std::size_t n = layers; n-- > 0;) {
        const SkyLayerFrame frame = sky_layer_frame(sky.layers[n], direction);
        const WxmModel& model = sky.layer_models[n];
        const std::uint64_t first = sky.vertex_starts[n];
        // Comparing first alone keeps the subtraction from wrapping.
        if (first > scene.vertices.size() ||
            model.vertices.size() > scene.vertices.size() - first) {
            throw std::runtime_error("Sky layers: a layer's vertices lie outside the scene mesh");
        }
        const ZhMatrix& m = frame.transform;
        for (std::size_t i = 0; i < model.vertices.size(); ++i) {
            // Read from the layer's own model, so placement and fade never accumulate between
            // calls.
            const WxmVertex& v = model.vertices[i];
            MeshVertex& out = scene.vertices[first + i];
            out.x = v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0] + (centre[0] + m[3][0]);
            out.y = v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1] + (centre[1] + m[3][1]);
            out.z = v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2] + (centre[2] + m[3][2]);
            std::array<float, 4> colour{v.red, v.green, v.blue, v.alpha};
            if (frame.fade != 0) colour = fade_sky_colour(colour, frame.colour_offset);
            out.r = colour[0], out.g = colour[1], out.b = colour[2], out.a = colour[3];
        }
        if (updated) {
            updated(static_cast<std::uint32_t>(first),
                    static_cast<std::uint32_t>(model.vertices.size()));
        }
        std::uint64_t indices = 0;
        const std::uint64_t surface_end = sky.surface_starts[n] + sky.surface_counts[n];
        for (std::uint64_t s = sky.surface_starts[n]; s < surface_end && s < scene.surfaces.size();
             ++s) {
            indices += scene.surfaces[s].index_count;
        }
        // A layer without indices gets no item, though its vertices were written.
        if (indices != 0) {
            items.push_back({DrawPlanItem::kScene,
                             static_cast<std::uint32_t>(sky.surface_starts[n]),
                             static_cast<std::uint32_t>(sky.surface_counts[n]), false});
        }
    }
    return items;
}

void drift_sky_layers(Skybox& sky) {
    for (particle::SkyLayerDrift& layer : sky.layers) particle::advance_sky_layer(layer);
}

}  // namespace tovik::play

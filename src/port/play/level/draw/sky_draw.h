#pragma once
// The sky of a frame: the drawn sky's layers, from the last to the first,
// placed around the scene camera's eye and faded by their drift, written
// into the scene mesh's vertices (the renderer rewrites each layer's range),
// and the scene-mesh spans of the layers that have indices, which open the
// frame's draw items.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "scene_mesh.h"
#include "scene_renderer.h"
#include "skybox.h"

namespace tovik::play {

// Where the sky is centred: the camera's explicit eye, or the orbit's eye
// (cos pitch x distance along the yaw, sin pitch x distance up, from the
// target).
std::array<float, 3> sky_centre(const PreviewCamera& camera);

// `direction`: x and y of the camera's forward axis. `updated(first, count)`
// is told each layer's vertex range after it was written.
std::vector<DrawPlanItem> place_sky_layers(
    Skybox& sky, Mesh& scene, const std::array<float, 3>& centre,
    const std::array<float, 2>& direction,
    const std::function<void(std::uint32_t first, std::uint32_t count)>& updated);

// One console frame of the sky's motion: every layer's offset, angles and
// translation step once. The level runs it once a world step, so the layers
// drift at the console's pace whatever the draw's rate.
void drift_sky_layers(Skybox& sky);

}  // namespace tovik::play

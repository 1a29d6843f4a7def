#pragma once
// The frame's shadow scene as the scene renderer draws it. Each light or
// reflection slot becomes one shadow-buffer layer rendered from its caster's
// overlay surfaces (a light slot as a flat silhouette whose grey comes from
// the shadow fog at the caster, or 255 under "--shadow-debug"; a reflection
// in the caster's colours); each receiver batch list becomes one receiver
// record over the instance's scene surfaces, with one pass list per batch.
// Blood projector slots reach the renderer only through those passes, as a
// projected texture.

#include <cstdint>
#include <functional>
#include <vector>

#include "shadow_draw_frame.h"
#include "shadow_scene.h"

namespace tovik {

// A caster's surfaces in the overlay mesh the shadow layers are drawn from.
struct ShadowCasterSurfaces {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

struct ShadowDrawSources {
    // One entry per caster of the scene, in caster order.
    std::vector<ShadowCasterSurfaces> casters;
    // The level's receiver instances (their surface counts A and B).
    const std::vector<ShadowReceiverInstance>* receivers = nullptr;
    // The renderer's projector texture for a blood slot's tag (its blood record).
    std::function<std::int32_t(std::int16_t tag)> blood_texture;
    // By receiver instance (missing entries are false): whether its scene
    // surfaces were merged with their normals already turned by its
    // placement, as the level's placed objects are. The renderer culls a
    // pass's triangles on their normals, so such a receiver's passes face
    // the slot's own world direction rather than the record's, which is
    // turned into the frame of normals that its placement has not turned.
    std::vector<bool> placed_normals;
    bool shadow_debug = false;
};

// Fills `out` (its lists cleared, not freed). Errors: "shadow scene: " +
// "caster without overlay surfaces", "receiver instance out of range" or
// "slot without a shadow layer", and those of the shadow fog.
void shadow_draw_frame(const ShadowSceneFrame& scene, const ShadowDrawSources& sources,
                       ShadowDrawFrame& out);

}  // namespace tovik

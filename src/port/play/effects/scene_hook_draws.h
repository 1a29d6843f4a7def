#pragma once
// What the scene draw's hooks draw: the play frame's closures bound into the
// hook table, the heat-haze frame copy of the particle renderer and the
// depth clear of the scene's depth target. A hook whose closure the level
// does not set up has nothing of its own to draw and returns.

#include <cstdint>
#include <functional>

#include "draw_hooks.h"

namespace tovik {
class ParticleRenderer;
class SceneRenderer;
}  // namespace tovik

namespace tovik::play {

// 0037bd40: when particles are drawn this frame and heat haze is on, the
// particle renderer copies the frame into its screen-effect buffer.
void copy_heat_haze_frame(bool particles_on, bool heat_haze_off, ParticleRenderer* particles);

// 0037a1e0: while the scene draw is in progress and the scene renderer has
// a depth target, one command list holding a single clear of that target's
// depth (1.0, stencil untouched) is executed and the frame's depth-cleared
// flag is raised. Run after the scene draw it does nothing.
void clear_scene_depth(SceneDrawHooks& hooks, SceneRenderer& scene);

// The play frame's draws behind the hooks.
struct SceneHookDraws {
    SceneRenderer* scene = nullptr;
    ParticleRenderer* particles = nullptr;
    bool particles_on = false;
    bool heat_haze_off = false;
    std::function<void()> water_effects;
    std::function<void()> decals;
    std::function<void()> effects;
    std::function<void(int pass)> corona_pass;  // 0, 1 or 2
    std::function<void()> vision_layers;
};

// Binds every routine of the hook table to its draw.
void install_scene_hook_draws(SceneDrawHooks& hooks, SceneHookDraws draws);

}  // namespace tovik::play

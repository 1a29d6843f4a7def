/*
 * Fills the scene draw's hook table with closures that share one heap copy of the frame's draws,
 * so they stay usable after the installer returns. The heat-haze copy and the depth clear are done
 * here under their own conditions; the remaining hooks forward to a closure when one is set and
 * otherwise do nothing.
 */
#include "scene_hook_draws.h"

#include <memory>
#include <utility>

#include "command_recording.h"
#include "device_lost.h"
#include "particle_renderer.h"
#include "scene_renderer.h"

namespace tovik::play {

void copy_heat_haze_frame(bool particles_on, bool heat_haze_off, ParticleRenderer* particles) {
    if (!particles_on || heat_haze_off || particles == nullptr) return;
    particles->copy_screen_fx_buffer();
}

void clear_scene_depth(SceneDrawHooks& hooks, SceneRenderer& scene) {
    if (!hooks.in_scene || scene.depth_buffer() == nullptr) return;
    // Raised before the device is looked at, so the frame counts as depth-cleared even when the
    // device is absent or lost and no command list is executed.
    hooks.depth_cleared = true;
    if (!scene.device() || device_loss_marked()) return;
    gfx::CommandList list;
    gfx::record_clear_depth(list, *scene.depth_buffer(), true, 1.0f, false, 0);
    scene.device()->execute(list);
}

void install_scene_hook_draws(SceneDrawHooks& hooks, SceneHookDraws draws) {
    const auto shared = std::make_shared<SceneHookDraws>(std::move(draws));
    const auto call = [](const std::function<void()>& draw) {
        if (draw) draw();
    };
    const auto pass = [shared](int number) {
        if (shared->corona_pass) shared->corona_pass(number);
    };
    hooks.set_hook(kHeatHazeCopyHook, [shared] {
        copy_heat_haze_frame(shared->particles_on, shared->heat_haze_off, shared->particles);
    });
    hooks.set_hook(kWaterEffectsHook, [shared, call] { call(shared->water_effects); });
    hooks.set_hook(kDecalsHook, [shared, call] { call(shared->decals); });
    hooks.set_hook(kEffectsHook, [shared, call] { call(shared->effects); });
    hooks.set_hook(kCoronaPass0Hook, [pass] { pass(0); });
    hooks.set_hook(kCoronaPass1Hook, [pass] { pass(1); });
    hooks.set_hook(kCoronaPass2Hook, [pass] { pass(2); });
    hooks.set_hook(kVisionLayersHook, [shared, call] { call(shared->vision_layers); });
    // The closure refers back to the table that holds it, so that table must stay in place: a copy
    // of it would still test and raise the flags of the first one.
    hooks.set_hook(kDepthClearHook, [shared, &hooks] {
        if (shared->scene != nullptr) clear_scene_depth(hooks, *shared->scene);
    });
}

}  // namespace tovik::play

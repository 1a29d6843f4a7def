/*
 * Runs the hooks of a frame's scene draw, at most once each, and records when they ran. After
 * begin_frame, run_scene_draw_hook serves the calls made during the scene draw, and
 * run_after_scene then runs the hooks of the fixed order that have not run yet. The two lists kept
 * on the way feed report_text.
 */
#include "draw_hooks.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace tovik::play {

void SceneDrawHooks::set_hook(std::uint32_t routine, Hook hook) {
    hooks_[routine] = std::move(hook);
}

void SceneDrawHooks::begin_frame(std::uint32_t particle_objects, ParticleObject draw_particle_object) {
    // Only the frame's own state is reset; the hooks set earlier stay in place.
    run_.clear();
    in_scene_list_.clear();
    after_list_.clear();
    depth_cleared = false;
    in_scene = false;
    particle_objects_ = particle_objects;
    draw_particle_object_ = std::move(draw_particle_object);
}

void SceneDrawHooks::run_scene_draw_hook(std::uint32_t value) {
    if (value > 0xEFFFFFFFu) {
        // The sum wraps in 32 bits, so 0xF0000003 becomes object 3. Objects are not entered in
        // run_, so they may repeat within a frame.
        const std::uint32_t number = value + 0x10000000u;
        if (number < particle_objects_ && draw_particle_object_) {
            draw_particle_object_(number);
            return;
        }
    }
    if (std::find(run_.begin(), run_.end(), value) != run_.end()) {
        throw std::runtime_error("Scene draw hook " + std::to_string(value) + " run twice in a frame");
    }
    // Entered before the hook is called, so a hook that runs itself again raises instead of
    // recursing.
    run_.push_back(value);
    if (in_scene) in_scene_list_.push_back(value);
    const auto hook = hooks_.find(value);
    if (hook == hooks_.end() || !hook->second) {
        throw std::runtime_error("Scene draw hook " + std::to_string(value) + " is not hosted");
    }
    hook->second();
}

void SceneDrawHooks::run_after_scene() {
    // Cleared first, so the hooks run below are not listed as part of the scene draw.
    in_scene = false;
    for (const std::uint32_t routine : kSceneDrawHookOrder) {
        if (std::find(run_.begin(), run_.end(), routine) != run_.end()) continue;
        after_list_.push_back(routine);
        run_scene_draw_hook(routine);
    }
}

std::string SceneDrawHooks::report_text() const {
    std::ostringstream text;
    // The hex setting stays on the stream, so all routine numbers below print in hex.
    text << std::hex << "in the scene draw";
    for (const std::uint32_t routine : in_scene_list_) text << " " << routine;
    text << "; after it (not in this frame's sequence)";
    if (after_list_.empty()) text << " none";
    for (const std::uint32_t routine : after_list_) text << " " << routine;
    if (depth_cleared) text << "; depth cleared (0037a1e0), then the actor walks 7140 / 10e0";
    return text.str();
}

}  // namespace tovik::play

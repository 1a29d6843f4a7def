// The play frame's hooks on a recorded frame: the draw list reaches every
// hook once in its own order, the depth clear and the heat-haze copy reach
// the device, the rest run late in table order.

#include "scene_hook_draws.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "command_checks.h"
#include "device_loss_reset.h"
#include "error_text.h"
#include "noting_hook_draws.h"
#include "particle_renderer.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"

namespace scene_hook_draws_test {
namespace {

using namespace tovik;
using tovik::play::SceneDrawHooks;

class SceneHookDrawsTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        // The base fixture is set up before any display or renderer is made.
        test::DeviceLossReset::SetUp();
        gfx::Display d = gfx::make_recording_display(64, 48);
        // The cast gives access to the recorded command lists; it would yield null for a device of
        // another type.
        device = std::dynamic_pointer_cast<gfx::RecordingDevice>(d.device);
        scene = std::make_unique<SceneRenderer>(SharedDisplay{d.device, d.swap_chain, "recording", false},
                                                mesh, collision, textures);
        particles = std::make_unique<ParticleRenderer>(*scene);
        // Notes the hook before running it, so the list count in the name excludes whatever the
        // hook itself submits.
        scene->draw_hook = [this](std::uint32_t id) {
            order.push_back(hook_name(id));
            hooks.run_scene_draw_hook(id);
        };
    }

    // Hook id in hex, then the number of command lists the device had executed by then: "37bd40@3"
    // means three lists ran before that hook.
    std::string hook_name(std::uint32_t id) const {
        std::ostringstream text;
        text << std::hex << id << "@" << std::dec << device->executed().size();
        return text.str();
    }

    // The hooks bound to the play frame's draws, each draw noting itself.
    void install(bool particles_on, bool heat_haze_off) {
        play::SceneHookDraws draws = test::noting_hook_draws(drawn);
        draws.scene = scene.get();
        draws.particles = particles.get();
        draws.particles_on = particles_on;
        draws.heat_haze_off = heat_haze_off;
        play::install_scene_hook_draws(hooks, std::move(draws));
        // Opens a frame with two particle objects, which makes 0xF0000000 and 0xF0000001 the valid
        // object ids. It also clears the record of hooks already run, so calling install again
        // starts afresh.
        hooks.begin_frame(2, test::noting_particle_objects(drawn));
    }

    void draw_frame() {
        // History is dropped first so that the list counts in the hook names start from 0 for this
        // frame.
        device->forget_history();
        // The flag is up only while the plan is drawn; the report uses it to tell hooks run in the
        // scene from those run by run_after_scene.
        hooks.in_scene = true;
        scene->draw_plan(camera, DrawOptions{});
        hooks.in_scene = false;
        hooks.run_after_scene();
    }

    // Each executed list as the kinds of its commands that do work (state
    // settings left out).
    std::vector<std::string> command_stream() const {
        std::vector<std::string> out;
        for (const auto& list : device->executed()) {
            std::string line;
            for (const gfx::Command& c : list.commands) {
                // rfind with position 0 matches only at the start, so this is a prefix test. A
                // list holding nothing but state settings still adds an empty string, which keeps
                // the list count true.
                if (std::string(gfx::command_kind_name(c.kind)).rfind("set_", 0) == 0) continue;
                if (!line.empty()) line += " ";
                line += gfx::command_kind_name(c.kind);
            }
            out.push_back(line);
        }
        return out;
    }

    // The mesh, collision and textures are declared before the scene that is built from them, and
    // the scene before the particle renderer, so destruction runs in the reverse, dependent-first
    // order.
    Mesh mesh = test::strip_mesh(4, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    PreviewCamera camera = preview_camera(0, 0, 0, 4, 1, 1);
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<ParticleRenderer> particles;
    SceneDrawHooks hooks;
    std::vector<std::string> order;
    std::vector<std::string> drawn;
};

TEST_F(SceneHookDrawsTest, EveryHookOfTheDrawListRunsOnceInListOrder) {
    install(true, false);
    using Item = DrawPlanItem;
    // Scene items give a first surface and a count: surface 0, then 1 and 2, then 3. Two particle
    // object ids are mixed in, in reverse order, to show that the list decides the order and not
    // the id.
    scene->plan = {{Item::kScene, 0, 1, false},        {Item::kHook, 0x0025f930, 0, false},
                   {Item::kHook, 0xF0000001u, 0, false}, {Item::kHook, 0x0037bd40, 0, false},
                   {Item::kHook, 0x0037a1e0, 0, false}, {Item::kScene, 1, 2, false},
                   {Item::kHook, 0x0025f4c0, 0, false}, {Item::kHook, 0x002b1cb0, 0, false},
                   {Item::kHook, 0x0025f230, 0, false}, {Item::kHook, 0x00278650, 0, false},
                   {Item::kHook, 0xF0000000u, 0, false}, {Item::kHook, 0x0025f270, 0, false},
                   {Item::kHook, 0x003ec300, 0, false}, {Item::kScene, 3, 1, false}};
    draw_frame();
    // Eleven hooks run but nine draws are noted: 37bd40 copies the frame and 37a1e0 clears depth,
    // so these two show up only in the command stream.
    EXPECT_EQ(drawn, (std::vector<std::string>{"vision", "particle object 1", "corona pass 2", "water",
                                               "corona pass 0", "decals", "particle object 0",
                                               "corona pass 1", "effects"}));
    EXPECT_EQ(hooks.report_text(),
              "in the scene draw 25f930 37bd40 37a1e0 25f4c0 2b1cb0 25f230 278650 25f270 3ec300; after it "
              "(not in this frame's sequence) none; depth cleared (0037a1e0), then the actor walks 7140 / 10e0");
    // The scene's surfaces, the heat-haze copy and the depth clear in the
    // draw list's order, as the device ran them.
    // (The scene renderer runs its recorded list before each hook.)
    EXPECT_EQ(order, (std::vector<std::string>{"25f930@1", "f0000001@2", "37bd40@3", "37a1e0@6",
                                               "25f4c0@8", "2b1cb0@9", "25f230@10", "278650@11",
                                               "f0000000@12", "25f270@13", "3ec300@14"}));
    EXPECT_EQ(command_stream(),
              (std::vector<std::string>{
                  "clear_color clear_color clear_depth update_buffer update_buffer update_buffer draw_indexed",
                  "update_buffer", "update_buffer",
                  "copy_texture",  // the frame copy of the heat haze, then its downsample
                  "draw", "update_buffer",
                  "clear_depth",  // 0037a1e0
                  "update_buffer update_buffer update_buffer draw_indexed draw_indexed", "update_buffer",
                  "update_buffer", "update_buffer", "update_buffer", "update_buffer", "update_buffer",
                  "update_buffer update_buffer update_buffer draw_indexed"}));
}

TEST_F(SceneHookDrawsTest, HooksTheDrawListMissesRunLateWithoutClearingDepth) {
    install(true, true);  // heat haze off: no frame copy
    // Only one hook is listed, so the remaining table hooks must run after the scene.
    scene->plan = {{DrawPlanItem::kHook, 0x003ec300, 0, false}};
    draw_frame();
    // The particle objects are not part of the late run: two were announced for the frame, yet
    // neither is drawn here.
    EXPECT_EQ(drawn, (std::vector<std::string>{"effects", "water", "decals", "corona pass 0", "corona pass 1",
                                               "corona pass 2", "vision"}));
    EXPECT_EQ(hooks.report_text(),
              "in the scene draw 3ec300; after it (not in this frame's sequence) 37bd40 2b1cb0 278650 25f230 "
              "25f270 25f4c0 25f930 37a1e0");
    // No frame copy and no depth clear after the scene.
    EXPECT_EQ(command_stream(),
              (std::vector<std::string>{"clear_color clear_color clear_depth update_buffer", "update_buffer"}));
}

TEST_F(SceneHookDrawsTest, AHookIdPastTheParticleObjectsOrRunTwiceIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> ids;
        std::string message;
    };
    // The messages print ids in decimal: 4026531842 is 0xF0000002, one past the second object, and
    // 2488625 is 0x25F931, one past a valid table id.
    const Case cases[] = {
        {"past the particle objects", {0xF0000002u}, "Scene draw hook 4026531842 is not hosted"},
        {"an id outside the table", {0x0025f931}, "Scene draw hook 2488625 is not hosted"},
        {"twice in the list", {0x0025f270, 0x0025f270}, "Scene draw hook 2486896 run twice in a frame"},
    };
    for (const Case& c : cases) {
        install(false, false);
        scene->plan.clear();
        for (const std::uint32_t id : c.ids) scene->plan.push_back({DrawPlanItem::kHook, id, 0, false});
        EXPECT_EQ(test::error_of([&] { draw_frame(); }), c.message) << c.name;
    }
    // After a hook's late run the same frame cannot reach it again.
    install(false, false);
    scene->plan.clear();
    // With an empty plan every table hook runs late, so 25f930 (2488624) already counts as run
    // when it is called directly.
    draw_frame();
    EXPECT_EQ(test::error_of([&] { hooks.run_scene_draw_hook(0x0025f930); }),
              "Scene draw hook 2488624 run twice in a frame");
}

}  // namespace
}  // namespace scene_hook_draws_test

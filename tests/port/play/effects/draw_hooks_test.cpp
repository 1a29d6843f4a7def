// The scene draw's hooks: once a frame each, the ones the draw did not reach
// after it in their order, particle objects by number, and the report.

#include <gtest/gtest.h>

#include "draw_hooks.h"
#include "error_text.h"

namespace draw_hooks_test {
namespace {

using tovik::play::SceneDrawHooks;

// Every hook callback appends its routine number to ran, and particle objects go to particles
// instead. The callbacks capture this, so a Hooks must stay where it was built and not be copied
// or moved.
struct Hooks {
    SceneDrawHooks hooks;
    std::vector<std::uint32_t> ran;
    std::vector<std::uint32_t> particles;
    Hooks() {
        for (const std::uint32_t routine : tovik::play::kSceneDrawHookOrder) {
            // The routine number is captured by value because the loop variable is gone by the
            // time the callback runs.
            hooks.set_hook(routine, [this, routine] {
                ran.push_back(routine);
                // The depth clear hook has to raise this flag itself; the report's closing words
                // about the cleared depth and the actor walks appear in the tests where it has
                // run.
                if (routine == tovik::play::kDepthClearHook) hooks.depth_cleared = true;
            });
        }
        // Two particle objects are announced, so the valid numbers are 0 and 1, reached as
        // 0xF0000000 plus the number.
        hooks.begin_frame(2, [this](std::uint32_t n) { particles.push_back(n); });
    }
};

TEST(SceneDrawHooks, AFrameWhoseDrawReachesNoHookRunsAllNineAfterIt) {
    Hooks h;
    h.hooks.run_after_scene();
    EXPECT_EQ(h.ran, std::vector<std::uint32_t>(std::begin(tovik::play::kSceneDrawHookOrder),
                                                std::end(tovik::play::kSceneDrawHookOrder)));
    EXPECT_EQ(h.hooks.report_text(),
              "in the scene draw; after it (not in this frame's sequence) 37bd40 2b1cb0 278650 "
              "3ec300 25f230 25f270 25f4c0 25f930 37a1e0; depth cleared (0037a1e0), then the "
              "actor walks 7140 / 10e0");
}

TEST(SceneDrawHooks, HooksInTheDrawAreListedThereAndNotRunAgain) {
    Hooks h;
    // The flag decides which half of the report a hook is listed in, so it is raised only around
    // the three calls that stand for the draw.
    h.hooks.in_scene = true;
    h.hooks.run_scene_draw_hook(0x0025f230);
    h.hooks.run_scene_draw_hook(0xF0000001u);  // particle object 1
    h.hooks.run_scene_draw_hook(0x00278650);
    h.hooks.in_scene = false;
    h.hooks.run_after_scene();
    EXPECT_EQ(h.particles, std::vector<std::uint32_t>{1});
    // Two hooks ran in the draw and the other seven after it. The particle object is counted
    // neither here nor in the report's lists.
    EXPECT_EQ(h.ran.size(), 9u);
    EXPECT_EQ(h.hooks.report_text(),
              "in the scene draw 25f230 278650; after it (not in this frame's sequence) 37bd40 "
              "2b1cb0 3ec300 25f270 25f4c0 25f930 37a1e0; depth cleared (0037a1e0), then the "
              "actor walks 7140 / 10e0");
    // A new frame starts over.
    h.hooks.begin_frame(0);
    EXPECT_EQ(h.hooks.report_text(), "in the scene draw; after it (not in this frame's sequence) none");
}

TEST(SceneDrawHooks, ASecondRunOrAnUnknownRoutineIsRefused) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> values;
        const char* error;
    };
    // The errors print the routine in decimal while the report prints hex: 0x0025f930 is 2488624.
    const Case cases[] = {
        {"twice", {0x0025f930, 0x0025f930}, "Scene draw hook 2488624 run twice in a frame"},
        {"unknown", {0x00123456}, "Scene draw hook 1193046 is not hosted"},
        // Particle object 2 of a frame with two: not a particle object.
        {"past the particle objects", {0xF0000002u}, "Scene draw hook 4026531842 is not hosted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh frame for each case, so a hook run by one case cannot count as a second run in
        // the next.
        Hooks h;
        EXPECT_EQ(tovik::test::error_of([&] {
                      for (const std::uint32_t v : c.values) h.hooks.run_scene_draw_hook(v);
                  }),
                  c.error);
    }
}

}  // namespace
}  // namespace draw_hooks_test

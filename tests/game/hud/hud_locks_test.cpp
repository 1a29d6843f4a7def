#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "error_text.h"
#include "gui_triangles.h"
#include "hud_math.h"
#include "hud_object.h"
#include "hud_screen_draw.h"
#include "ie_screen_draw.h"
#include "hud_test_services.h"

namespace hud_locks_test {

using tovik::HudLockAlpha;
using tovik::HudObject;
using tovik::HudReticleAction;
using tovik::test::error_of;
using tovik::test::fixture_hud;
using tovik::test::FixtureHudServices;

using tovik::test::three_segment_lock_ramp;

TEST(HudLocks, LockColoursOverTheRampsSegments) {
    struct Case {
        float ramp;
        std::optional<std::array<float, 4>> colour;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {0.0f, std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.75f}},
        {0.25f, std::array<float, 4>{0.5f, 0.5f, 0.0f, 0.75f}},
        {0.75f, std::array<float, 4>{0.0f, 0.5f, 0.5f, 0.75f}},
        // Below the first threshold the first segment extrapolates.
        {-0.5f, std::array<float, 4>{2.0f, -1.0f, 0.0f, 0.75f}},
        // Not below the last threshold there is no colour.
        {1.0f, std::nullopt},
        {7.0f, std::nullopt},
        {nan, std::nullopt},
    };
    const tovik::HudInterfaceSettings settings = three_segment_lock_ramp();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ramp);
        EXPECT_EQ(tovik::lock_ramp_colour(settings, {0.75f, 0.5f}, c.ramp), c.colour);
    }
}

TEST(HudLocks, NightVisionUsesItsOwnRampOnlyOnceItIsDefined) {
    tovik::HudInterfaceSettings settings = three_segment_lock_ramp();
    settings.bytes[tovik::HudInterfaceSettings::kNightVision] = 1;
    const HudLockAlpha alpha{0.75f, 0.5f};
    EXPECT_EQ(tovik::lock_ramp_colour(settings, alpha, 0.0f),
              (std::array<float, 4>{1.0f, 0.0f, 0.0f, 0.75f}));
    settings.set_lock_segment(true, 0, 0.0f, 0, 0, 255);
    settings.set_lock_segment(true, 1, 2.0f, 0, 0, 255);
    EXPECT_EQ(tovik::lock_ramp_colour(settings, alpha, 0.0f),
              (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.5f}));
}

TEST(HudLocks, AColourNoSegmentCoversStopsWithItsBits) {
    FixtureHudServices services;
    HudObject hud = fixture_hud(services, true, three_segment_lock_ramp());
    const HudLockAlpha alpha{1.0f, 1.0f};
    hud.lock_on(5, -1);
    EXPECT_EQ(error_of([&] { hud.colour_lock(1.0f, &alpha); }),
              "HUD 00260d90: no lock colour segment covers 3f800000 (003e7ee0 would read "
              "00244960's uninitialised stack)");
    EXPECT_EQ(error_of([&] { hud.colour_lock(0.5f, nullptr); }),
              "HUD 00260d90: the lock colour without the lock alphas");
    hud.colour_lock(0.0f, &alpha);
    EXPECT_EQ(hud.screen->element(hud.lock_element).colour,
              (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
}

TEST(HudLocks, LockOnKeepsOrSwitchesItsElementAndTracker) {
    FixtureHudServices services;
    HudObject hud = fixture_hud(services, true, three_segment_lock_ramp());
    tovik::IeScreen& screen = *hud.screen;
    hud.lock_on(5, -1);
    const std::int32_t element = hud.lock_element;
    const std::int32_t tracker = hud.lock_tracker;
    EXPECT_EQ(screen.node(static_cast<std::int32_t>(screen.element(element).node)).name,
              "target_lock");
    hud.lock_on(5, -1);
    EXPECT_EQ(hud.lock_element, element);
    EXPECT_EQ(hud.lock_tracker, tracker);
    EXPECT_EQ(hud.trackers.size(), 1u);
    EXPECT_FALSE(hud.trackers[0].callout_tracker);

    hud.lock_on(5, 2);
    EXPECT_TRUE(hud.trackers[0].closing);
    EXPECT_EQ(screen.element(element).playhead.end, 0.0f);
    ASSERT_EQ(hud.trackers.size(), 2u);
    EXPECT_EQ(hud.lock_tracker, 1);
    EXPECT_EQ(hud.trackers[1].kind, 2u);
    EXPECT_EQ(hud.trackers[1].object_key, 5u);
    EXPECT_EQ(screen.node(static_cast<std::int32_t>(screen.element(hud.lock_element).node)).name,
              "target_lockswitch");

    // Progress colours by 1 - p and sets the time; 0.95 and up is 15.
    const HudLockAlpha alpha{1.0f, 1.0f};
    struct Step {
        float progress;
        float time;
    };
    for (const Step& step : {Step{0.9f, 13.5f}, Step{0.95f, 15.0f}, Step{0.2f, 3.0f}}) {
        hud.lock_progress(step.progress, &alpha);
        EXPECT_EQ(screen.element(hud.lock_element).playhead.time, step.time) << step.progress;
    }

    // A drop sets the element to frame 0 and closes at once.
    const std::int32_t last = hud.lock_element;
    hud.drop_lock();
    EXPECT_EQ(hud.lock_element, -1);
    EXPECT_EQ(hud.lock_tracker, -1);
    EXPECT_EQ(screen.element(last).playhead.time, 0.0f);
    EXPECT_TRUE(hud.trackers[1].closing);
    hud.release_lock();  // nothing left to release
    EXPECT_EQ(hud.trackers.size(), 2u);
    EXPECT_EQ(error_of([&] { hud.tracker(2, "003e97b0"); }),
              "HUD 003e97b0: a null target-lock tracker");
}

TEST(HudLocks, TheThrownMarkerSitsAtTheAimPointInView) {
    FixtureHudServices services;
    HudObject hud = fixture_hud(services);
    const tovik::ConsoleVector point{1.0f, 2.0f, 3.0f, 1.0f};
    hud.place_thrown_marker(tovik::kConsoleIdentity, point, std::nullopt);  // no lock: nothing
    EXPECT_FALSE(hud.screen->node(hud.thrown_marker_node).visible);
    hud.lock_on(5, -1);
    hud.place_thrown_marker(tovik::kConsoleIdentity, point, std::nullopt);
    EXPECT_TRUE(hud.screen->node(hud.thrown_marker_node).visible);
    const tovik::IeElement& e = hud.screen->element(hud.lock_element);
    EXPECT_EQ(e.offset, point);
    EXPECT_EQ(e.matrix[0], (std::array<float, 4>{0.12f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(e.matrix[1][1], 0.12f);
    EXPECT_EQ(e.matrix[2][2], 0.12f);
    EXPECT_EQ(e.matrix[3], (std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}));

    // Along +y the marker leads by 0.3 and turns half way round.
    hud.place_thrown_marker(tovik::kConsoleIdentity, point, tovik::ConsoleVector{0.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_EQ(e.offset, (tovik::ConsoleVector{1.0f, 2.3f, 3.0f, 1.0f}));
    EXPECT_NEAR(e.matrix[2][2], -0.12f, 1e-6f);

    hud.thrown_marker_node = -1;
    EXPECT_EQ(error_of([&] { hud.place_thrown_marker(tovik::kConsoleIdentity, point, std::nullopt); }),
              "HUD 002445c0: the IE screen has no fptarget (+58) (null dereference)");
}

// The lock reticle is drawn where the locked target is on the screen: the
// lock tracker carries the "target_lock" element to the target's point in
// the camera's space, the node starts from the draw's clip matrix instead of
// the screen's, and its one batch lies under the perspective camera, whose
// record projects it over the target (a frame a unit wide, from 0.6 below
// to 1.2 above the target's point, 10 units ahead and 1 to the right).
TEST(HudLocks, TheLockReticleIsProjectedOntoTheLockedTarget) {
    FixtureHudServices services;
    services.screen_fixture = "IARCADEN_LEVEL";
    HudObject hud = fixture_hud(services, true, three_segment_lock_ramp());
    hud.lock_on(7, -1);
    const tovik::ConsoleVector target{1.0f, 10.0f, 0.0f, 1.0f};
    hud.collect_finished_trackers([&](std::uint32_t key, std::uint32_t) {
        return key == 7 ? std::optional<tovik::ConsoleVector>(target) : std::nullopt;
    });
    // The camera at the origin, looking along +y with z up.
    tovik::HudRenderCamera render;
    hud.draw_trackers(tovik::kConsoleIdentity, &render, nullptr);

    // Drawn under the screen matrix, as the HUD screen's draw reaches it.
    tovik::GuiDrawList list;
    tovik::IeDrawState state;
    state.push_matrix() = tovik::hud_screen_matrix(tovik::HudScreenDrawGlobals{});
    tovik::draw_ie_node(list, state, *hud.screen, hud.target_lock_node);
    std::vector<const tovik::GuiBatch*> projected;
    for (const tovik::GuiBatch& batch : list.batches)
        if (batch.perspective) projected.push_back(&batch);
    ASSERT_EQ(projected.size(), 1u);
    ASSERT_EQ(projected[0]->vertices.size(), 24u);  // four bars of two triangles

    // A half angle of 45 degrees: x over the depth spans 320 GUI units, the
    // height 4/3 of that over 224.
    const float quarter_turn = std::atan(1.0f);
    const tovik::GuiViewProjection camera = tovik::hud_gui_camera(quarter_turn, 1.25f, 2000.0f);
    std::vector<tovik::GuiDeviceVertex> out;
    tovik::gui_triangles(*projected[0], &camera, out, nullptr);
    ASSERT_EQ(out.size(), 24u);
    float left = 1e9f, right = -1e9f, bottom = 1e9f, top = -1e9f;
    for (const tovik::GuiDeviceVertex& v : out) {
        EXPECT_NEAR(v.w, 10.0f, 1e-4f);
        EXPECT_GT(v.depth / v.w, 0.0f);
        EXPECT_LT(v.depth / v.w, 1.0f);
        left = std::min(left, v.x / v.w);
        right = std::max(right, v.x / v.w);
        bottom = std::min(bottom, v.y / v.w);
        top = std::max(top, v.y / v.w);
    }
    EXPECT_NEAR(left, 320.0f * 0.5f / 10.0f, 1e-3f);
    EXPECT_NEAR(right, 320.0f * 1.5f / 10.0f, 1e-3f);
    EXPECT_NEAR(bottom, 224.0f * -0.6f / 0.75f / 10.0f, 1e-3f);
    EXPECT_NEAR(top, 224.0f * 1.2f / 0.75f / 10.0f, 1e-3f);
    // Without the record the batch is refused rather than drawn flat.
    EXPECT_EQ(error_of([&] { tovik::gui_triangles(*projected[0], nullptr, out, nullptr); }),
              "00371200 batch under the perspective camera record (+61, 003ed240) without its "
              "projection");
}

TEST(HudLocks, ReticlesAreAddedHiddenAndSwitchedByActions) {
    FixtureHudServices services;
    services.screen_fixture = "IARCADEN_CALLOUTS";  // with two reticle nodes
    HudObject hud = fixture_hud(services);
    tovik::IeScreen& screen = *hud.screen;
    hud.add_reticles({"reticlea", "reticleb"});
    ASSERT_EQ(hud.reticle_elements.size(), 2u);
    EXPECT_EQ(hud.reticle_count, 2u);
    EXPECT_EQ(hud.reticle_capacity, 2u);
    for (std::int32_t e : hud.reticle_elements) EXPECT_FALSE(screen.element(e).shown);
    const std::int32_t a = hud.reticle_elements[0];
    const std::int32_t b = hud.reticle_elements[1];

    const tovik::HudCrosshairRecord held{0, 0, 3, 1};
    tovik::HudReticleSwitch first = hud.switch_reticle(1, held);
    EXPECT_EQ(first.actions, (std::vector<HudReticleAction>{
                                 {4, 0, 1.0f}, {5, 0, 1.0f}, {6, 0, 10.0f}, {2, -1, 0.0f}, {4, 1, 0.0f}}));
    EXPECT_EQ(first.mode, 3);
    EXPECT_TRUE(screen.element(a).shown);
    EXPECT_EQ(screen.element(a).playhead.time, 1.0f);
    EXPECT_EQ(screen.element(a).playhead.end, 10.0f);

    // The old reticle plays back to 0; its time is not 0 yet, so the hide
    // loop leaves it.
    tovik::HudReticleSwitch second = hud.switch_reticle(2, held);
    EXPECT_EQ(second.actions, (std::vector<HudReticleAction>{
                                  {4, 1, 1.0f}, {5, 1, 1.0f}, {6, 1, 10.0f}, {2, -1, 0.0f}, {6, 0, 0.0f}}));
    EXPECT_TRUE(screen.element(a).shown);
    EXPECT_TRUE(screen.element(b).shown);

    // Index 0 brings the thrown marker up as the lock element.
    hud.switch_reticle(0, held);
    ASSERT_GE(hud.lock_element, 0);
    EXPECT_EQ(screen.node(static_cast<std::int32_t>(screen.element(hud.lock_element).node)).name,
              "fptarget");
    EXPECT_EQ(screen.element(hud.lock_element).playhead.end, 17.0f);
    EXPECT_EQ(hud.current_reticle, 0);

    // Kind 1 in the hand and a negative index each hide "nofire".
    hud.show_nofire();
    const tovik::HudReticleSwitch none = hud.switch_reticle(-1, {1, 0, 3, 1});
    EXPECT_EQ(none.actions.at(1), (HudReticleAction{3, -1, 0.0f}));
    EXPECT_EQ(none.actions.at(2), (HudReticleAction{3, -1, 0.0f}));
    EXPECT_EQ(none.mode, 0);
    EXPECT_FALSE(screen.element(hud.nofire).shown);

    EXPECT_EQ(error_of([&] { hud.switch_reticle(3, held); }),
              "HUD reticle index outside the +84 elements (00241ec0)");
    EXPECT_EQ(error_of([&] { hud.add_reticles({"nothere"}); }),
              "HUD 003e8df4: the reticle 'nothere' has no root child (003e8de0 on null)");
    EXPECT_EQ(hud.reticle_capacity, 4u);
}

}  // namespace hud_locks_test

// Edge callouts, projections and the map camera against the numpy float32
// model of make_hud_callout_model.py, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>

#include "hud_callouts.h"
#include "hud_map_camera.h"
#include "hud_math.h"
#include "hud_projection.h"
#include "zh_math.h"

#ifdef TOVIK_HAVE_HUD_CALLOUT_MODEL
#include "hud_callout_model.h"
#endif

namespace hud_callout_model_test {

#ifdef TOVIK_HAVE_HUD_CALLOUT_MODEL

// Reinterprets the bits instead of converting the number, so 0x3F800000 becomes 1.0f and signed
// zeros keep their sign. The model's values have to go through here before any arithmetic.
float f(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t b(float value) { return std::bit_cast<std::uint32_t>(value); }

template <std::size_t N>
std::array<float, N> floats(const std::array<std::uint32_t, N>& bits) {
    std::array<float, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = f(bits[i]);
    return out;
}

// Whether the console's kernels give the model's correctly rounded value at
// every trigonometric call of a case. Where one lands an ulp away, the HUD's
// arithmetic carries the difference on and the case is held to a relative
// tolerance instead; the rest must match bit for bit.
bool console_trig_agrees(const std::vector<tovik::test::TrigCall>& calls) {
    // One call that differs makes the whole case inexact. A case with no recorded calls counts as
    // exact.
    for (const tovik::test::TrigCall& call : calls) {
        const float x = f(call.argument);
        float got = 0.0f;
        switch (call.kind) {
        case 0: got = tovik::zh_math::tanf(x); break;
        case 1: got = tovik::zh_math::atanf(x); break;
        case 2: got = tovik::zh_math::acosf(x); break;
        case 3: got = tovik::zh_math::cosf(x); break;
        default: got = tovik::zh_math::sinf(x); break;
        }
        // Compares bit patterns, so a result of -0 against +0 counts as a difference, which a
        // float comparison would let pass.
        if (b(got) != call.result) return false;
    }
    return true;
}

// The loose branch allows 0.001 × (1 + |want|): about 0.001 near zero, where a purely relative
// bound would shrink to nothing, and 0.321 at 320. EXPECT keeps going, so a failure reports each
// wrong component.
template <std::size_t N>
void expect_bits(const std::array<float, N>& got, const std::array<std::uint32_t, N>& want,
                 bool exact = true) {
    for (std::size_t i = 0; i < N; ++i) {
        if (exact) {
            EXPECT_EQ(b(got[i]), want[i]) << "component " << i;
        } else {
            EXPECT_NEAR(got[i], f(want[i]), 1e-3 * (1.0 + std::fabs(f(want[i])))) << "component " << i;
        }
    }
}

TEST(HudCalloutModel, EdgePlacementMatchesTheModel) {
    constexpr float kWidth = 640.0f;
    constexpr float kHeight = 448.0f;
    std::size_t index = 0;
    std::size_t exact_cases = 0;
    for (const auto& c : tovik::test::kEdgeModelCases) {
        SCOPED_TRACE(index++);
        const bool exact = console_trig_agrees(c.trig);
        exact_cases += exact ? 1 : 0;
        const auto r = floats(c.rectangle);
        const tovik::HudEdgeInput input{floats(c.screen), {r[0], r[1], r[2], r[3]},
                                        f(c.distance_squared), kWidth, kHeight};
        const tovik::HudCalloutEdgeCamera camera{floats(c.camera), f(c.half_angle)};
        const tovik::ConsoleVector target = floats(c.target);
        // Both callbacks answer nullopt when the case lacks the data, so the placement is also
        // tested with no known target or no text. The direction depends on the position passed in
        // as current, so it is worked out inside the callback and not beforehand.
        const tovik::HudEdgePlacement got = tovik::place_callout_on_edge(
            input,
            [&](const tovik::ConsoleVector& current) -> std::optional<tovik::ConsoleVector> {
                if (!c.target_known) return std::nullopt;
                return tovik::offscreen_direction(camera, target, kWidth, kHeight, current);
            },
            [&]() -> std::optional<std::array<float, 2>> {
                if (!c.has_text) return std::nullopt;
                return floats(c.text);
            });
        // Stops the test on a mismatch, since a position is compared just for placed cases.
        ASSERT_EQ(got.placed, c.placed);
        EXPECT_EQ(got.edge, c.edge);
        if (c.placed) expect_bits(got.position, c.position, exact);
    }
    // Keeps the tolerance from hiding a general drift: at least three quarters of the cases,
    // rounded down, must have taken the bit-exact path. Of 10 cases that is 7.
    EXPECT_GE(exact_cases, tovik::test::kEdgeModelCases.size() * 3 / 4) << exact_cases;
}

TEST(HudCalloutModel, ProjectionMatchesTheModel) {
    std::size_t index = 0;
    for (const auto& c : tovik::test::kProjectModelCases) {
        SCOPED_TRACE(index++);
        const auto v = floats(c.camera);
        const tovik::HudRenderCamera camera{v[0], v[1], v[2], v[3], v[4], v[5], floats(c.projection)};
        // These cases record no trigonometric calls, so there is no tolerance to fall back on and
        // the default exact comparison applies.
        expect_bits(tovik::project_to_screen(camera, floats(c.point)), c.screen);
    }
}

TEST(HudCalloutModel, MapCameraBuildEaseAndMatricesMatchTheModel) {
    std::size_t index = 0;
    std::size_t exact_cases = 0;
    std::size_t inside_cases = 0;
    for (const auto& c : tovik::test::kMapModelCases) {
        SCOPED_TRACE(index++);
        const bool exact = console_trig_agrees(c.trig);
        exact_cases += exact ? 1 : 0;
        std::vector<tovik::MapBoundsBox> bounds;
        // Without a box the list stays empty, which also exercises the camera built for a level
        // with no bounds.
        if (c.has_box) bounds.push_back({floats(c.minimum), floats(c.maximum), true});
        tovik::HudMapCamera camera = tovik::map_camera_for_level(c.level, bounds);
        // The order of this array must match the order of the model's fields. It is checked before
        // the reset and the updates, so it covers the build step alone.
        expect_bits(std::array<float, 7>{camera.scale, camera.size, camera.distance,
                                         camera.fit_field_of_view, camera.widest_field_of_view,
                                         camera.far_distance, camera.near_distance},
                    c.fields, exact);
        camera.reset();
        // Set after the reset, so the case's pitch is the one the updates see, whatever the reset
        // leaves there.
        camera.pitch = f(c.pitch);
        const std::array<float, 4> first = floats(c.first);
        const std::array<float, 4> second = floats(c.second);
        // Key 1 answers with the first point and any other key with the second. The lambda holds
        // references to both points, so they must outlive the frame.
        tovik::MapCameraFrame frame{f(c.yaw), 1, [&](std::uint32_t key) {
                                        return std::optional<std::array<float, 4>>(
                                            key == 1 ? first : second);
                                    }};
        // One update at 1/60 s settles the camera on key 1 before it is told to follow key 2. That
        // focus is not compared; the model's foci begin with the first step after the switch.
        camera.followed = 1;
        camera.update(1.0f / 60.0f, frame);
        camera.follow(2);
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            camera.update(f(c.steps[step]), frame);
            std::array<std::uint32_t, 4> want{};
            // The foci are stored flat, four floats a step: step 2 reads entries 8 to 11.
            for (std::size_t k = 0; k < 4; ++k) want[k] = c.foci[step * 4 + k];
            SCOPED_TRACE(step);
            expect_bits(camera.focus, want, exact);
        }
        // The matrices are compared once, after the last step, so an error in an earlier step
        // carries into them. The focus checks above show at which step it began.
        expect_bits(camera.view, c.view, exact);
        expect_bits(tovik::map_view_matrix(camera), c.map_view, exact);
        expect_bits(tovik::map_view_projection(camera), c.view_projection, exact);
        expect_bits(tovik::map_projection(camera), c.map_projection, exact);
        // The followed object, at map scale as the map models are, sits in
        // the middle of the view in front of the camera.
        const tovik::ConsoleVector followed = tovik::row_times_matrix(
            {tovik::mul_flush_denormal(camera.scale, camera.focus[0]),
             tovik::mul_flush_denormal(camera.scale, camera.focus[1]),
             tovik::mul_flush_denormal(camera.scale, camera.focus[2]), 1.0f},
            tovik::map_view_projection(camera));
        expect_bits(followed, c.followed_clip, exact);
        if (c.has_box) {
            // A positive w puts the point in front of the camera, and x, y and z no larger than w
            // in size put it inside the view volume. This tests the geometry itself, independently
            // of the model's numbers.
            EXPECT_GT(followed[3], 0.0f);
            for (std::size_t k = 0; k < 3; ++k) EXPECT_LE(std::fabs(followed[k]), followed[3]) << k;
            inside_cases += 1;
        }
    }
    // Guards the exact path as in the edge test, with a lower floor of a quarter of the cases.
    EXPECT_GE(exact_cases, tovik::test::kMapModelCases.size() / 4) << exact_cases;
    // More than half of the cases must have had a box, or the inside check above would pass while
    // testing little.
    EXPECT_GT(inside_cases, tovik::test::kMapModelCases.size() / 2) << inside_cases;
}

#endif

}  // namespace hud_callout_model_test

/*
 * Drives the vision mode state through requests, fades and the taking and giving back of level
 * lights. A request only marks the wanted mode unless it is told to switch at once;
 * update_vision_state then advances the fade timers, the mode and the noise.
 * apply_vision_mode_lights takes an ambient and a point light for the current mode and changes the
 * frame record, and release_vision_lights undoes that and returns the overlay to draw. All of them
 * share one VisionState, which remembers what is held between apply and release, so those two must
 * run as a pair in each frame.
 */
#include "vision_modes.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "error_text.h"
#include "vision_cases.h"

namespace tovik {
namespace vision_modes_test {

using test::error_of;

// Passing the model's floats as bits loses nothing, so results can be compared with EXPECT_EQ.
float from(std::uint32_t b) {
    return std::bit_cast<float>(b);
}

// The inverse intensity is computed from the colour, so that the light is consistent and can be
// compared as a whole after a release.
LevelLight ambient(float grey) {
    LevelLight l;
    l.class_code = kAmbientLightClass;
    l.id = 1;
    l.type = kAmbientLightType;
    l.colour = {grey, grey, grey, 0.0f};
    l.inverse_intensity = inverse_intensity(l.colour);
    return l;
}

// An ambient light and a point pool whose slot 0 is taken and 1..3 free.
LevelLights level() {
    LevelLights lights;
    lights.ambient_pool = {ambient(0.5f)};
    lights.point_pool.resize(4);
    lights.point_pool[0].id = 7;
    lights.point_pool[0].type = kPointLightTypeBit;
    lights.point_pool[0].enabled = 1;
    return lights;
}

// The last row is the position. The held point light is expected at height 22.5, which fits 20 + 5
// * 0.5 with the 0.5 of the second row.
PlayerTransform player() {
    return {{{1, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {10, 20, 30, 1}}};
}

#ifdef TOVIK_HAVE_VISION_CASES

// The play session's order each frame: apply, draw, release, update.
TEST(VisionModes, OneToZeroToTwoWithAFlairMatchesTheModelEachFrame) {
    VisionState state;
    LevelLights lights = level();
    const LevelLights untouched = lights;
    const PlayerTransform p = player();
    VisionNoiseTexture noise{4, 0, 0};
    int held_frames = 0;
    for (std::size_t i = 0; i < test::kVisionFrameCount; ++i) {
        const test::VisionCaseFrame& c = test::kVisionFrames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        // A request made here shows in state.mode no earlier than the next frame, because the
        // switch happens in the update at the end of this one.
        if (c.event == 1) request_vision_mode(state, c.event_value, false);
        if (c.event == 2) start_vision_flair(state, 1, 0.0f, 0.3f, c.flair_hold, c.flair_fade_out);
        FrameLightRecord frame;
        // Bits 0x60 are set on purpose: they must be cleared while lights are held and be back
        // after the release.
        frame.flags = 0x61;
        apply_vision_mode_lights(state, frame, &lights, &p);
        ASSERT_EQ(state.mode, c.mode);
        ASSERT_EQ(state.ambient_held, c.lights_held);
        ASSERT_EQ(state.point_held, c.lights_held);
        if (c.lights_held) {
            ++held_frames;
            const VisionModeBlock& block = state.modes[static_cast<std::size_t>(c.mode)];
            EXPECT_EQ(lights.ambient_pool[0].colour, block.ambient_colour);
            // Slot 0 is taken, so the first free slot is 1.
            EXPECT_EQ(state.held_point_slot, 1u);
            const LevelLight& held = lights.point_pool[1];
            EXPECT_EQ(held.id, 2u);
            EXPECT_EQ(held.class_code, kPointLightClass);
            EXPECT_EQ(held.enabled, 1);
            EXPECT_EQ(held.position, (std::array<float, 4>{10.0f, 22.5f, 30.0f, 1.0f}));
            EXPECT_EQ(held.range, from(c.point_range));
            EXPECT_EQ(frame.tint, c.mode == 1 ? 0xFFFF00FFu : 0xFF00FFFFu);
            EXPECT_EQ(frame.flags, 0x01u);
            EXPECT_EQ(frame.lights_changed, 1);
        }
        // Runs in frames without held lights too, since it also returns the overlay.
        const VisionOverlay overlay = release_vision_lights(state, frame, &lights);
        EXPECT_EQ(overlay.grey, (std::array<std::int32_t, 3>{c.grey, c.grey, c.grey}));
        EXPECT_EQ(overlay.alpha, c.alpha);
        EXPECT_EQ(overlay.draw, c.draw);
        EXPECT_EQ(overlay.noise_on, c.lights_held);
        EXPECT_EQ(frame.flags, 0x61u);
        EXPECT_EQ(frame.tint, 0xFF000000u);
        // Everything taken is given back, except that the held slot stays
        // marked as released.
        EXPECT_EQ(lights.ambient_pool, untouched.ambient_pool);
        EXPECT_EQ(lights.point_pool[0], untouched.point_pool[0]);
        if (c.lights_held) {
            EXPECT_EQ(lights.point_pool[1].id, kFreeLightId);
            EXPECT_EQ(lights.point_pool[1].class_code, kReleasedLightClass);
            EXPECT_EQ(lights.point_pool[1].enabled, 0);
        }
        // Must come last: it moves the mode and the fades on, and the next frame's apply works
        // with the result.
        update_vision_state(state, from(c.dt), &noise, 448.0f);
    }
    // Makes sure that the checks inside the held branch ran for a good part of the session.
    EXPECT_GT(held_frames, 100);
    EXPECT_EQ(state.mode, 2);
}

#endif  // TOVIK_HAVE_VISION_CASES

// The update that starts a new envelope does not count its own time. The 0.25 s of the first
// update is left out, so 0.75 s later the strength is 0.75 / 1.5 = 0.5.
TEST(VisionModes, SwitchingOnOffAndBackDuringTheFadeOut) {
    VisionState s;
    VisionNoiseTexture noise{1, 0, 0};
    request_vision_mode(s, 1, false);
    EXPECT_EQ(s.mode, 0);
    update_vision_state(s, 0.25f, &noise, 448.0f);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.switch_envelope, (FadeTimer{0, 0, 0.0f, 0.0f, 1.5f, 0.0f, 0.0f}));
    update_vision_state(s, 0.75f, &noise, 448.0f);
    EXPECT_FLOAT_EQ(s.mode_strength, 0.5f);
    EXPECT_FLOAT_EQ(s.noise_alpha, 0.325f);
    update_vision_state(s, 1.0f, &noise, 448.0f);
    EXPECT_EQ(s.mode_strength, 1.0f);

    request_vision_mode(s, 0, false);
    update_vision_state(s, 0.1f, &noise, 448.0f);
    // While mode 1 fades out, -1 stands in pending_mode and mode stays 1. Both become 0 only when
    // the envelope is done.
    EXPECT_EQ(s.pending_mode, -1);
    EXPECT_EQ(s.mode, 1);
    EXPECT_EQ(s.mode_strength, 1.0f);  // a fade-out only envelope before it starts
    update_vision_state(s, 0.4f, &noise, 448.0f);
    // 0.4 s of the 0.8 s fade-out have run. The 0.1 s before it does not count, or this would be
    // 0.375.
    EXPECT_FLOAT_EQ(s.mode_strength, 0.5f);
    // Asking for mode 1 again brings it back over one second.
    request_vision_mode(s, 1, false);
    EXPECT_EQ(s.pending_mode, 1);
    // The request itself replaces the running fade-out, without waiting for an update, and the new
    // fade-in lasts 1 s instead of 1.5 s.
    EXPECT_EQ(s.switch_envelope, (FadeTimer{0, 0, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}));
    update_vision_state(s, 0.5f, &noise, 448.0f);
    EXPECT_EQ(s.mode, 1);
    EXPECT_FLOAT_EQ(s.mode_strength, 0.5f);

    request_vision_mode(s, 0, false);
    update_vision_state(s, 0.1f, &noise, 448.0f);
    update_vision_state(s, 0.7f, &noise, 448.0f);
    EXPECT_EQ(s.mode, 1);  // not done until the whole 0.8 s has run
    update_vision_state(s, 0.2f, &noise, 448.0f);
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.pending_mode, 0);

    // With true as the last argument the mode changes inside the request, with no update in
    // between.
    request_vision_mode(s, 2, true);
    EXPECT_EQ(s.mode, 2);
    EXPECT_EQ(s.pending_mode, 2);
}

TEST(VisionModes, FadeTimerEdges) {
    struct Case {
        const char* name;
        FadeTimer timer;
        float dt;
        float value;
        std::uint8_t done;
    };
    // After the two flag bytes a timer holds elapsed time, delay, fade-in, hold and fade-out. In
    // the falling case the fade-out begins at 0.5 + 0.5 + 1 = 2 s, so at 2.75 s the value is 1 -
    // 0.75 = 0.25.
    const Case cases[] = {
        {"fade-in 0 is at 1 once started", {0, 0, 0, 0, 0, 1.0f, 0}, 0.25f, 1.0f, 0},
        {"fade-out only, not started", {0, 0, 0, 0.5f, 0, 0, 0.8f}, 0.25f, 1.0f, 0},
        {"fade-out only, done", {0, 0, 0, 0, 0, 0, 0.8f}, 1.0f, 0.0f, 1},
        {"fade-in only, done", {0, 0, 0, 0, 1.5f, 0, 0}, 2.0f, 1.0f, 1},
        {"in, hold, out: falling", {0, 0, 0, 0.5f, 0.5f, 1.0f, 1.0f}, 2.75f, 0.25f, 0},
        {"all zero never runs", {}, 5.0f, 0.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FadeTimer t = c.timer;
        advance_fade_timer(t, c.dt);
        EXPECT_FLOAT_EQ(fade_timer_value(t), c.value);
        EXPECT_EQ(t.done, c.done);
    }
    // A zero divisor gives the largest finite float instead of infinity. The sign follows both
    // operands, as in 1 / -0, but 0 / -0 comes out positive.
    EXPECT_EQ(vision_divide(0.0f, -0.0f), 3.4028235e38f);
    EXPECT_EQ(vision_divide(-1.0f, 0.0f), -3.4028235e38f);
    EXPECT_EQ(vision_divide(1.0f, -0.0f), -3.4028235e38f);
    // The quotient 1e-40 is below the smallest normal float, about 1.18e-38.
    EXPECT_EQ(vision_divide(1e-30f, 1e10f), 0.0f);  // a denormal quotient flushes
}

TEST(VisionModes, QuadAtHalfStrengthWithoutFlair) {
    VisionState s;
    s.mode = 1;
    s.mode_strength = 0.5f;
    FrameLightRecord frame;
    LevelLights lights;  // no lights to hold
    apply_vision_mode_lights(s, frame, &lights, nullptr);
    // Half strength gives 0.15, and the quad's alpha is 0.15 * 128 = 19.2, cut to 19.
    EXPECT_FLOAT_EQ(s.overlay_strength, 0.15f);
    EXPECT_EQ(vision_mode_quad(s), (OverlayQuad{249, 19, 1}));
    s.overlay_strength = 0.0f;
    EXPECT_EQ(vision_mode_quad(s), (OverlayQuad{0, 0, 0}));
    // A grey too large for an int is held at the largest int. The overlay strength is still 0
    // here, so the flair alone makes the quad visible with alpha 128.
    s.modes[1].overlay_grey = 1e30f;
    s.flair_value = 1.0f;
    EXPECT_EQ(vision_mode_quad(s), (OverlayQuad{2147483647, 128, 1}));
}

// The only slot is taken. The missing player raises no error here, because it is needed only once
// a free slot has been found.
TEST(VisionModes, NoFreePointSlotStillTakesTheAmbientLight) {
    VisionState s;
    s.mode = 2;
    LevelLights lights = level();
    lights.point_pool.resize(1);
    FrameLightRecord frame;
    apply_vision_mode_lights(s, frame, &lights, nullptr);
    EXPECT_EQ(s.point_held, 0);
    EXPECT_EQ(s.ambient_held, 1);
    EXPECT_EQ(lights.ambient_pool[0].colour, (std::array<float, 4>{2, 2, 2, 0}));
    EXPECT_FLOAT_EQ(lights.ambient_pool[0].inverse_intensity, 1.0f / 12.0f);
    EXPECT_EQ(frame.mode2_marker, 1u);
    // Taking the ambient light alone does not set this mark.
    EXPECT_EQ(frame.lights_changed, 0);
    release_vision_lights(s, frame, &lights);
    // Colour and inverse intensity were both changed, so the whole light is compared.
    EXPECT_EQ(lights.ambient_pool[0], ambient(0.5f));
}

TEST(VisionModes, NoiseFramesAndScroll) {
    VisionState s;
    s.mode = 1;
    s.pending_mode = 1;
    // A started and finished envelope: the mode stays on and no switch disturbs the noise values.
    s.switch_envelope = {1, 1, 0, 0, 1.5f, 0, 0};
    VisionNoiseTexture noise{3, 0, 77};
    update_vision_state(s, 0.125f, &noise, 448.0f);
    // The scroll falls by half the height per second: 224 * 0.125 = 28.
    EXPECT_EQ(s.noise_scroll, -28.0f);
    EXPECT_EQ(s.noise_frame, 1u);
    EXPECT_EQ(noise.current_frame, 1u);
    EXPECT_EQ(noise.sub_position, 0);
    for (int i = 0; i < 7; ++i) update_vision_state(s, 0.125f, &noise, 448.0f);
    EXPECT_EQ(s.noise_scroll, -224.0f);  // not below -224 yet
    // An update moves on by one frame at most: 8 steps leave 8 mod 3 = 2, while counting 1 s in
    // steps of 0.1 s would give 10 mod 3 = 1.
    EXPECT_EQ(noise.current_frame, 2u);  // eight frames at a 0.1 s period: wrapped past 3
    update_vision_state(s, 0.125f, &noise, 448.0f);
    // The next step would reach -252, which is below the limit, so the scroll starts again at +224
    // and does not carry the rest over.
    EXPECT_EQ(s.noise_scroll, 224.0f);
}

TEST(VisionModes, Errors) {
    const PlayerTransform p = player();
    struct Case {
        const char* name;
        std::int32_t mode;
        std::uint8_t point_type;  // of the held point light at release
        int step;                 // 0 apply, 1 release, 2 update, 3 quad
        bool with_lights;
        bool with_player;
        std::string message;
    };
    const Case cases[] = {
        {"goggles without lights", 1, 4, 0, false, true,
         "Vision effects: 0025fbb0 in vision mode 1 without the light manager 00535d20"},
        {"point without the player", 2, 4, 0, true, false,
         "Vision effects: 0025fbb0: the point light needs the player's vcalls +f4 / +e0 "
         "(*(*004ffc0c+30))"},
        {"mode 5 apply", 5, 4, 0, true, true,
         "Vision effects: 0025fbb0 in vision mode 5 (the tail 002601e8 indexes the block +50 + "
         "0x40 * mode outside the five blocks)"},
        {"mode 7 quad", 7, 4, 3, true, true,
         "Vision effects: 0025f930 in vision mode 7 (the quad reads +80 + 0x40 * mode)"},
        {"type 8 released", 1, 8, 1, true, true,
         "Vision effects: 00373d70 for a light of type 00000008"},
        {"release without lights", 1, 4, 1, false, true,
         "Vision effects: 0025f930: an ambient light is held without the light manager"},
        {"update without noise", 2, 4, 2, true, true,
         "Vision effects: vision mode 2 without the noise texture object (00260818 reads "
         "*(*(00539248)+8)[+19c] unconditionally)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VisionState s;
        LevelLights lights = level();
        FrameLightRecord frame;
        // A release fails only when something is held, so a complete apply in mode 1 comes first.
        // The case's own type, mode and null pointers take effect after it.
        if (c.step == 1) {
            s.mode = 1;
            apply_vision_mode_lights(s, frame, &lights, &p);
            lights.point_pool[s.held_point_slot].type = c.point_type;
        }
        s.mode = c.mode;
        // With both fields equal no switch is pending, so the update reaches the noise check in
        // the mode under test.
        s.pending_mode = c.mode;
        LevelLights* m = c.with_lights ? &lights : nullptr;
        const std::string got = error_of([&] {
            if (c.step == 0) apply_vision_mode_lights(s, frame, m, c.with_player ? &p : nullptr);
            if (c.step == 1) release_vision_lights(s, frame, m);
            if (c.step == 2) update_vision_state(s, 0.1f, nullptr, 448.0f);
            if (c.step == 3) vision_mode_quad(s);
        });
        EXPECT_EQ(got, c.message);
    }
    LevelLights empty;
    EXPECT_EQ(error_of([&] { vision_light_at(empty.point_pool, 3, "point"); }),
              "Vision effects: the point light the prepare took is no longer in its pool");
}

TEST(VisionModes, FlairStartAndStop) {
    VisionState s;
    start_vision_flair(s, 1, 0.0f, 0.3f, std::bit_cast<std::uint32_t>(0.5f),
                       std::bit_cast<std::uint32_t>(0.25f));
    EXPECT_EQ(s.flair_envelope, (FadeTimer{0, 0, 0, 0, 0.3f, 0.5f, 0.25f}));
    FrameLightRecord frame;
    VisionNoiseTexture noise;
    // 0.6 s is past the 0.3 s fade-in and inside the 0.5 s hold, so the flair is at 1.
    update_vision_state(s, 0.6f, &noise, 448.0f);
    apply_vision_mode_lights(s, frame, nullptr, nullptr);
    EXPECT_EQ(s.flair_value, 1.0f);
    EXPECT_EQ(vision_mode_quad(s), (OverlayQuad{249, 128, 1}));
    // A first argument of 0 stops the flair, and its value drops to 0 at once, without another
    // update.
    start_vision_flair(s, 0, 0.0f, 0.0f, 0, 0);
    EXPECT_EQ(s.flair_value, 0.0f);
    reset_vision_lights(s);
    EXPECT_EQ(vision_mode_quad(s).draw, 0);
}

}  // namespace vision_modes_test
}  // namespace tovik

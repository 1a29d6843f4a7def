#include "level_vision.h"

#include <gtest/gtest.h>

#include <bit>
#include <sstream>
#include <stdexcept>
#include <string>

#include "level_combat.h"
#include "combat_frame_effects.h"
#include "particle_world.h"
#include "vision_layers.h"

namespace {

using tovik::LevelLight;
using tovik::LevelLights;
using tovik::VisionState;
using tovik::play::LevelVision;

// An ambient light and a point pool with a free slot 1.
LevelLights lights() {
    LevelLights l;
    LevelLight ambient;
    ambient.id = 1;
    ambient.type = tovik::kAmbientLightType;
    ambient.colour = {0.5f, 0.5f, 0.5f, 0.0f};
    l.ambient_pool = {ambient};
    l.point_pool.resize(2);
    l.point_pool[0].id = 7;
    l.point_pool[0].type = tovik::kPointLightTypeBit;
    return l;
}

const tovik::PlayerTransform kPlayer{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 0}, {10, 20, 30, 1}}};

// A step of the thermal mode at full strength hands the draw its tint, its
// quad and its noise band; the held point light is free again for the
// draw; outside the goggle modes nothing is kept and the draw is inactive.
TEST(LevelVision, TheStepsLightStateIsWhatTheVisionLayersDraw) {
    VisionState state;
    tovik::set_vision_noise(state, {}, 7, 16, 32);
    tovik::request_vision_mode(state, 2, false);
    LevelLights l = lights();
    LevelVision vision;
    vision.state = &state;
    vision.lights = &l;
    vision.noise = tovik::VisionNoiseTexture{1, 0, 0};
    vision.noise_handle = 7;
    std::ostringstream out;
    tovik::play::advance_level_vision(vision, 1.0f / 60.0f, 1, out);  // switched on
    tovik::play::advance_level_vision(vision, 2.0f, 2, out);          // faded in
    EXPECT_EQ(out.str(), "");
    tovik::apply_vision_mode_lights(state, vision.frame_lights, &l, &kPlayer);
    EXPECT_EQ(l.point_pool[1].id, 2u) << "held during the step";
    tovik::play::keep_vision_light_state(vision);
    EXPECT_EQ(l.point_pool[1].id, tovik::kFreeLightId) << "given back before the draw";
    const tovik::play::VisionDrawState draw = tovik::play::vision_draw_state(vision);
    EXPECT_EQ(draw.active, 1);
    EXPECT_EQ(draw.fbmsk, 0xFF00FFFFu);
    EXPECT_EQ(draw.quad_present, 1);
    EXPECT_EQ(draw.quad_colour, 249u);
    EXPECT_EQ(draw.quad_value, 64);
    EXPECT_EQ(draw.noise_handle, 7);
    EXPECT_EQ(draw.layer[0], 16.0f);
    EXPECT_EQ(draw.layer[1], 32.0f);
    EXPECT_FLOAT_EQ(draw.layer[2], 0.65f);
    EXPECT_EQ(draw.layer[4], draw.layer[3] + 4.0f);
    EXPECT_FLOAT_EQ(draw.layer[5], 0.14f);
    const tovik::play::VisionModeRecord record = tovik::play::vision_mode_record(vision);
    EXPECT_EQ(record.mode, 2);
    EXPECT_FLOAT_EQ(record.value_24, 0.5f);
    EXPECT_EQ(record.value_2c, 1.0f);
    EXPECT_EQ(record.noise_handle, 7);
    EXPECT_EQ(tovik::play::vision_renderer_globals(state).thermal, 1);
    EXPECT_EQ(tovik::play::vision_renderer_globals(state).night, 0);

    tovik::request_vision_mode(state, 0, true);
    tovik::play::keep_vision_light_state(vision);
    EXPECT_FALSE(vision.overlay);
    EXPECT_EQ(tovik::play::vision_draw_state(vision).active, 0);
    EXPECT_EQ(tovik::play::vision_draw_state(vision).noise_handle, -1);
}

// The clock: a running flair's end prints once; a goggle mode needs the
// noise texture object.
TEST(LevelVision, TheClockReportsAFlairsEndAndNeedsTheNoiseInAGoggleMode) {
    VisionState state;
    LevelVision vision;
    vision.state = &state;
    tovik::start_vision_flair(state, 1, 0.0f, 0.1f, std::bit_cast<std::uint32_t>(0.1f),
                              std::bit_cast<std::uint32_t>(0.1f));
    std::ostringstream out;
    for (std::uint32_t frame = 1; frame <= 30; ++frame)
        tovik::play::advance_level_vision(vision, 1.0f / 60.0f, frame, out);
    EXPECT_EQ(out.str(), "Vision flair ended at frame 18 (002604c0)\n");

    tovik::request_vision_mode(state, 1, false);
    EXPECT_THROW(tovik::play::advance_level_vision(vision, 1.0f / 60.0f, 31, out), std::runtime_error);
    vision.noise = tovik::VisionNoiseTexture{1, 0, 0};
    EXPECT_NO_THROW(tovik::play::advance_level_vision(vision, 1.0f / 60.0f, 32, out));
    EXPECT_EQ(state.mode, 1);
}

// The vision HUD's commands: 3 the level's vision mode (not at once), 4 the
// HUD's colours (refused without the HUD), 5 the particles' night flag
// with the effect table (nothing without it), others nothing.
TEST(LevelVision, TheGogglesCommandsReachTheModeTheHudAndTheParticles) {
    tovik::play::CombatFrameStage stage;
    const auto error_of = [&stage](std::uint32_t kind, std::uint32_t value) {
        try {
            tovik::play::apply_goggles_event(stage, tovik::GogglesEvent{kind, value});
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(error_of(3, 2), "002609e0: the goggles' vision mode before the level's vision state exists");
    VisionState state;
    stage.vision = &state;
    EXPECT_EQ(error_of(3, 2), "");
    EXPECT_EQ(state.pending_mode, 2);
    EXPECT_EQ(state.mode, 0) << "the switch fades it in at the next update";
    EXPECT_EQ(error_of(4, 1), "00241e30 (the goggles' HUD colours) needs the HUD object");
    tovik::particle::ParticleWorld world({});
    tovik::play::CombatFrameEffects effects;
    effects.world = &world;
    stage.effects = &effects;
    EXPECT_EQ(error_of(5, 1), "");
    EXPECT_EQ(world.night, 0) << "no effect table";
    const tovik::EffectTable table{};
    effects.table = &table;
    EXPECT_EQ(error_of(5, 1), "");
    EXPECT_EQ(world.night, 1);
    EXPECT_EQ(error_of(5, 0), "");
    EXPECT_EQ(world.night, 0);
    EXPECT_EQ(error_of(6, 0x4F1FD0), "");
    EXPECT_EQ(state.pending_mode, 2);
}

}  // namespace

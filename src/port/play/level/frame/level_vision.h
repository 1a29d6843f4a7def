#pragma once
// The level's vision modes between its steps and its draw: the goggle
// modes' held lights around the player in each step's lighting, the vision
// state's clock after each step, and what the frame's vision layers draw
// from the step's light state.

#include <cstdint>
#include <iosfwd>
#include <optional>

#include "vision_modes.h"

namespace tovik {
class SoloActorSimulation;
}

namespace tovik::play {

struct FrameLoop;
struct VisionDrawState;
struct VisionModeRecord;
struct VisionRendererGlobals;

struct LevelVision {
    // The level runner's state (its teardown takes it back to mode 0), else
    // `own_state`.
    VisionState* state = nullptr;
    VisionState own_state;
    // The light manager whose ambient light and a free point light the
    // goggle modes hold; null: none (a goggle mode then raises).
    LevelLights* lights = nullptr;
    // The noise texture object the goggle modes animate; none without the
    // effect table's noise (a goggle mode then raises).
    std::optional<VisionNoiseTexture> noise;
    std::int32_t noise_handle = -1;  // the noise texture's effect-table handle
    FrameLightRecord frame_lights;
    // The step's vision light state, which the frame's vision layers draw;
    // none outside the goggle modes.
    std::optional<VisionOverlay> overlay;
};

// The player's frame the held point light follows: the four rows of its
// root pose's matrix, then its position.
PlayerTransform vision_player_transform(SoloActorSimulation& player);

// In a goggle mode (1 or 2): the mode takes and sets its lights around the
// player; outside them nothing is held.
void take_vision_lights(LevelVision& vision, SoloActorSimulation& player);
// In a goggle mode the held lights go back and the step's light state is
// kept for the draw; outside them the kept state is dropped.
void keep_vision_light_state(LevelVision& vision);
// The vision state's clock by `dt` (screen height 448), with "Vision flair
// ended at frame F (002604c0)" when the step ended a running flair.
void advance_level_vision(LevelVision& vision, float dt, std::uint32_t frame, std::ostream& out);

// What the vision layers draw this frame: the kept light state's quad,
// tint and noise band (active in a goggle mode), the mode record and the
// renderer's night and thermal values.
VisionDrawState vision_draw_state(const LevelVision& vision);
VisionModeRecord vision_mode_record(const LevelVision& vision);
VisionRendererGlobals vision_renderer_globals(const VisionState& state);

// The three stages of a level's step passes.
void attach_level_vision(FrameLoop& loop, LevelVision& vision);

}  // namespace tovik::play

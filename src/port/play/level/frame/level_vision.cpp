/*
 * Carries the goggle modes' lights, clock and overlay through a step and hands the result to the
 * draw. One stage applies the mode's lights around the player, another releases them and keeps the
 * overlay that the release returns, and a third advances the vision state. The draw-side functions
 * read the kept overlay and the state without changing either. Modes other than 1 and 2 hold no
 * lights and leave no overlay.
 */
#include "level_vision.h"

#include <ostream>

#include "level_frame_loop.h"
#include "pose_matrix.h"
#include "solo_actor_simulation.h"
#include "vision_layers.h"

namespace tovik::play {
namespace {

// The noise band's screen height, the console's 448 lines.
constexpr float kVisionScreenHeight = 448.0f;

bool goggle_mode(std::int32_t mode) {
    return mode == 1 || mode == 2;
}

}  // namespace

PlayerTransform vision_player_transform(SoloActorSimulation& player) {
    const Matrix16 pose = pose_matrix(player.root_pose());
    PlayerTransform rows{};
    // The pose is a flat array of sixteen values stored row by row, so row 2, column 1 is element
    // 9. The fifth row, outside the matrix, takes the position.
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) rows[r][c] = pose[4 * r + c];
    rows[4] = player.current_position();
    return rows;
}

void take_vision_lights(LevelVision& vision, SoloActorSimulation& player) {
    if (vision.state == nullptr || !goggle_mode(vision.state->mode)) return;
    const PlayerTransform transform = vision_player_transform(player);
    apply_vision_mode_lights(*vision.state, vision.frame_lights, vision.lights, &transform);
}

void keep_vision_light_state(LevelVision& vision) {
    if (vision.state == nullptr || !goggle_mode(vision.state->mode)) {
        // Dropping the overlay here keeps the draw from showing the last goggle step after the
        // mode has been left.
        vision.overlay.reset();
        return;
    }
    vision.overlay = release_vision_lights(*vision.state, vision.frame_lights, vision.lights);
}

void advance_level_vision(LevelVision& vision, float dt, std::uint32_t frame, std::ostream& out) {
    if (vision.state == nullptr) return;
    // The flag is read before the update so that its fall can be seen: set before and 0 after
    // prints the line once, while 0 before prints nothing.
    const bool flair = vision.state->flair_on != 0;
    update_vision_state(*vision.state, dt, vision.noise ? &*vision.noise : nullptr, kVisionScreenHeight);
    if (flair && vision.state->flair_on == 0) out << "Vision flair ended at frame " << frame << " (002604c0)\n";
}

VisionDrawState vision_draw_state(const LevelVision& vision) {
    VisionDrawState draw;
    // Without a kept overlay the caller gets the default draw state.
    if (!vision.overlay) return draw;
    const VisionOverlay& o = *vision.overlay;
    draw.quad_colour = static_cast<std::uint32_t>(o.grey[0]);
    draw.quad_value = o.alpha;
    draw.quad_present = o.draw;
    draw.fbmsk = o.tint;
    // A handle of -1 stands for no noise texture; the overlay's own texture id is passed on only
    // while its noise is on.
    draw.noise_handle = o.noise_on != 0 ? o.noise_texture_id : -1;
    draw.layer = {o.noise_width, o.noise_height, o.noise_alpha, o.noise_scroll, o.noise_scroll_plus4,
                  o.noise_strength};
    draw.active = o.noise_on;
    return draw;
}

VisionModeRecord vision_mode_record(const LevelVision& vision) {
    VisionModeRecord record;
    if (vision.state == nullptr) return record;
    record.mode = vision.state->mode;
    record.value_24 = vision.state->overlay_strength;
    record.value_2c = vision.state->mode_strength;
    record.noise_handle = vision.noise_handle;
    return record;
}

// At most one of the two values is 1: mode 2 gives night 0 and thermal 1, and a mode outside 1 and
// 2 gives 0 for both.
VisionRendererGlobals vision_renderer_globals(const VisionState& state) {
    VisionRendererGlobals globals;
    globals.night = state.mode == 1 ? 1 : 0;
    globals.thermal = state.mode == 2 ? 1 : 0;
    return globals;
}

// The stages hold the vision by reference, so it must stay in place for as long as the loop can
// run them.
void attach_level_vision(FrameLoop& loop, LevelVision& vision) {
    loop.stages.add("vision_lights", [&vision](FrameStageCall& c) {
        take_vision_lights(vision, c.loop.world.actor(c.loop.player));
    });
    loop.stages.add("vision_light_state", [&vision](FrameStageCall&) { keep_vision_light_state(vision); });
    loop.stages.add("vision_state", [&vision](FrameStageCall& c) {
        advance_level_vision(vision, c.dt, c.loop.frame, c.loop.out);
    });
}

}  // namespace tovik::play

/*
 * Draws a frame's vision layers and reports when the resulting quad changes. draw_level_vision
 * refills the kept layers from the live vision state, runs the layer draw, then records the quad
 * together with the frame number. The report has to follow the draw of the same frame to use that
 * record; otherwise it works the quad out from the current mode.
 */
#include "level_vision_draw.h"

#include <ostream>

#include "gui_renderer.h"
#include "level_vision.h"
#include "scene_renderer.h"
#include "tdx_texture.h"

namespace tovik::play {

// The vision is held by address and must outlive the result.
std::unique_ptr<LevelVisionDraw> make_level_vision_draw(LevelVision& vision, const Texture* noise) {
    auto draw = std::make_unique<LevelVisionDraw>();
    draw->vision = &vision;
    if (noise != nullptr) {
        draw->layers.textures.valid = true;
        draw->layers.textures.base = *noise;
        draw->layers.textures.frames = noise->frames;
    }
    return draw;
}

void draw_level_vision(LevelVisionDraw& draw, SceneRenderer& scene, const std::set<std::uint32_t>& capture,
                       std::uint32_t frame, std::ostream& out) {
    LevelVision& vision = *draw.vision;
    if (vision.state == nullptr) return;
    // A renderer of a lost device goes with it.
    if (draw.gui_device != scene.device().get()) {
        draw.gui.reset();
        draw.gui_device = scene.device().get();
    }
    VisionLayers& layers = draw.layers;
    layers.draw = vision_draw_state(vision);
    layers.scene = &scene;
    // The owning pointer itself is passed, not the renderer, so the layer draw can fill it when it
    // is empty, as after the reset above.
    layers.play_gui = &draw.gui;
    // Noise needs both the texture set and the level's noise state; without the state the frame
    // index falls back to 0.
    layers.noise.valid = layers.textures.valid && vision.noise.has_value();
    layers.noise.frame = vision.noise ? vision.noise->current_frame : 0;
    layers.mode = vision_mode_record(vision);
    layers.globals = vision_renderer_globals(*vision.state);
    layers.vision = vision.state;
    layers.frame_lights = &vision.frame_lights;
    layers.lights = vision.lights;
    layers.player = nullptr;
    layers.capture = capture;
    layers.frame = frame;
    layers.out = &out;
    draw_vision_layers(layers);
    draw.drawn = true;
    draw.drawn_frame = frame;
    // Cleared first, so a frame that draws no quad does not keep the previous frame's.
    draw.drawn_quad.reset();
    const VisionDrawState& d = layers.draw;
    if (d.active != 0) {
        if (d.quad_present != 0) {
            // The single colour value fills all three channels: colour 128 with value 60 is
            // recorded as (128, 128, 128, 60).
            const auto grey = static_cast<std::int32_t>(d.quad_colour);
            draw.drawn_quad = std::array<std::int32_t, 4>{grey, grey, grey, d.quad_value};
        }
    } else if (vision.state->mode != 1 && vision.state->mode != 2) {
        const OverlayQuad quad = vision_mode_quad(*vision.state);
        if (quad.draw != 0) draw.drawn_quad = std::array<std::int32_t, 4>{quad.grey, quad.grey, quad.grey, quad.alpha};
    }
}

void report_level_vision_flair(LevelVisionDraw& draw, std::uint32_t frame, std::ostream& out) {
    const VisionState* state = draw.vision != nullptr ? draw.vision->state : nullptr;
    if (state == nullptr) return;
    std::optional<std::array<std::int32_t, 4>> quad;
    if (draw.drawn && draw.drawn_frame == frame) {
        quad = draw.drawn_quad;
    } else {
        const OverlayQuad mode_quad = vision_mode_quad(*state);
        if (mode_quad.draw != 0)
            quad = std::array<std::int32_t, 4>{mode_quad.grey, mode_quad.grey, mode_quad.grey, mode_quad.alpha};
    }
    // Two empty quads compare equal, so nothing prints until a first quad appears. A change in
    // overlay strength or flair value alone prints nothing either.
    if (quad == draw.last_quad) return;
    draw.last_quad = quad;
    out << "Vision flair at frame " << frame << ": +24 " << state->overlay_strength << ", +28 " << state->flair_value;
    if (quad) {
        out << ", quad (" << (*quad)[0] << ", " << (*quad)[1] << ", " << (*quad)[2] << ", " << (*quad)[3]
            << ") (0025f930)\n";
    } else {
        out << ", no quad\n";
    }
}

}  // namespace tovik::play

#include "level_vision_draw.h"

#include "gui_renderer.h"
#include "level_vision.h"
#include "scene_renderer.h"
#include "tdx_texture.h"

namespace tovik::play {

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
    layers.play_gui = &draw.gui;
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
}

}  // namespace tovik::play

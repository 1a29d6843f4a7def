/*
 * Lays the vision goggles' brightness quad and noise layer over the scene's current render target.
 * An active draw puts down its quad first, then checks and draws the noise layer, and finally
 * builds the status line. An inactive one applies the mode's lights and at most one quad, and
 * leaves the status line alone. Both paths get their renderer and target from the same two
 * helpers.
 */
#include "vision_layers.h"

#include <ostream>
#include <sstream>
#include <stdexcept>

#include "gui_renderer.h"
#include "scene_renderer.h"

namespace tovik::play {
namespace {

// The overlay's renderer wins. Otherwise one is created in the caller's pointer on first use and
// reused by later calls, which needs both that pointer and a scene.
GuiRenderer& vision_gui(VisionLayers& layers) {
    if (layers.overlay != nullptr) return *layers.overlay;
    if (layers.play_gui == nullptr || layers.scene == nullptr) {
        throw std::runtime_error("0025f930: the vision layers have no GUI renderer and no scene to set one up on");
    }
    if (!*layers.play_gui) *layers.play_gui = std::make_unique<GuiRenderer>(layers.scene->device());
    return **layers.play_gui;
}

struct VisionTarget {
    std::shared_ptr<gfx::Texture> texture;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// These shared pointers alias the device's ownership: they keep the device alive and never delete
// the texture themselves. The size has to come from the same target as the texture, so the scaled
// and back-buffer cases each give their own.
VisionTarget vision_target(const SceneRenderer& scene) {
    if (scene.scaled_this_frame() && scene.scaled_scene_target() != nullptr) {
        return {std::shared_ptr<gfx::Texture>(scene.device(), scene.scaled_scene_target()), scene.target_width(),
                scene.target_height()};
    }
    return {std::shared_ptr<gfx::Texture>(scene.device(), scene.back_buffer()), scene.width(), scene.height()};
}

// The casts keep the low eight bits, so a value of 300 would arrive as 44.
void draw_vision_quad(GuiRenderer& gui, const VisionTarget& target, std::uint32_t colour, std::int32_t value) {
    gui.draw_brightness_product(target.texture, target.width, target.height, static_cast<std::uint8_t>(colour),
                                static_cast<std::uint8_t>(value));
}

}  // namespace

void draw_vision_layers(VisionLayers& layers) {
    // Cleared first, so a call that returns early reports no tiles.
    layers.tiles = 0;
    const VisionDrawState& d = layers.draw;
    if (d.active == 0) {
        // Modes 1 and 2 apply no lights and no quad while the draw is inactive.
        if (layers.mode.mode == 1 || layers.mode.mode == 2 || layers.vision == nullptr || layers.frame_lights == nullptr) {
            return;
        }
        apply_vision_mode_lights(*layers.vision, *layers.frame_lights, layers.lights, layers.player);
        const OverlayQuad quad = vision_mode_quad(*layers.vision);
        // The lights have been applied by now, so a missing scene costs only the quad.
        if (quad.draw == 0 || layers.scene == nullptr) return;
        GuiRenderer& gui = vision_gui(layers);
        draw_vision_quad(gui, vision_target(*layers.scene), static_cast<std::uint32_t>(quad.grey), quad.alpha);
        return;
    }
    if (layers.scene == nullptr) throw std::runtime_error("0025f930: the vision layers have no scene target");
    GuiRenderer& gui = vision_gui(layers);
    const VisionTarget target = vision_target(*layers.scene);
    if (d.quad_present != 0) draw_vision_quad(gui, target, d.quad_colour, d.quad_value);

    const Texture* noise = nullptr;
    if (d.noise_handle >= 0) {
        // The draw may use only the handle the current mode registered, and both the texture set
        // and its animation must be valid.
        if (d.noise_handle != layers.mode.noise_handle || !layers.textures.valid || !layers.noise.valid) {
            throw std::runtime_error("0025ec20: the noise texture handle is not 00260a50's");
        }
        // Frame 0 is the base image and frame n is frames[n - 1], so a frame equal to the size is
        // still valid: 4 stored frames allow 0 to 4.
        if (layers.noise.frame > layers.textures.frames.size()) {
            throw std::runtime_error("0025ec20: noise frame out of range");
        }
        noise = layers.noise.frame == 0 ? &layers.textures.base : &layers.textures.frames[layers.noise.frame - 1];
    }
    VisionParams params;
    params.fbmsk = d.fbmsk;
    params.noise_image = noise;
    // Without a noise texture the layer has no tiles, only its band.
    params.tile_width = noise != nullptr ? d.layer[0] : 0.0f;
    params.tile_height = noise != nullptr ? d.layer[1] : 0.0f;
    params.tile_alpha = d.layer[2];
    params.band_top = d.layer[3];
    params.band_bottom = d.layer[4];
    params.band_alpha = d.layer[5];
    layers.tiles = gui.draw_vision(target.texture, target.width, target.height, params);

    // Holds only the values whose change should print a line. Noise frame, alpha, band and tile
    // count are added at printing time, so the running animation doesn't cause output on every
    // frame.
    std::ostringstream summary;
    summary << "mode " << layers.mode.mode << ", FBMSK 0x" << std::hex << d.fbmsk << std::dec << ", quad ";
    if (d.quad_present != 0) {
        summary << "(" << d.quad_colour << ", " << d.quad_value << ")";
    } else {
        summary << "none";
    }
    summary << ", noise handle " << d.noise_handle << " " << d.layer[0] << " x " << d.layer[1];
    const std::string text = summary.str();
    if (layers.out != nullptr && (text != layers.last_summary || layers.capture.count(layers.frame) != 0)) {
        *layers.out << "Vision layers at frame " << layers.frame << " (0025f930): " << text << " (" << layers.tiles
                    << " tiles), frame " << (layers.noise.valid ? layers.noise.frame : 0u) << ", alpha "
                    << d.layer[2] << ", band " << d.layer[3] << ".." << d.layer[4] << ", +24 "
                    << layers.mode.value_24 << ", +2c " << layers.mode.value_2c
                    << "; renderer globals 005392d0 0x" << std::hex << layers.globals.flags << std::dec
                    << ", night 0053b350 " << layers.globals.night << ", thermal 0053b358 "
                    << layers.globals.thermal << " (character shading: Skm_Draw 0038804c / 00387c00)\n";
    }
    // Stored even when nothing was printed, so a stream attached later stays quiet until the
    // summary changes or a capture frame comes.
    layers.last_summary = text;
}

}  // namespace tovik::play

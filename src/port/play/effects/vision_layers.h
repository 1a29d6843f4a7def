#pragma once
// Scene draw hook 0025f930: the vision goggles' layers over the scene, a
// tinting quad and then the animated noise tiles with their band, through
// the GUI renderer onto the scene's render target. Without an active vision
// draw the hook still applies the current mode's lights and quad. A one-line
// summary prints whenever it changes and on capture frames.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tdx_texture.h"
#include "vision_modes.h"

namespace tovik {
class GuiRenderer;
class SceneRenderer;
}  // namespace tovik

namespace tovik::play {

// The fields of the frame's vision draw the layers read.
struct VisionDrawState {
    std::uint32_t quad_colour = 0;
    std::int32_t quad_value = 0;
    std::uint8_t quad_present = 0;
    std::uint32_t fbmsk = 0xff000000u;  // the noise layer's colour word
    std::int32_t noise_handle = -1;     // negative: no noise
    // Tile width and height, alpha, band top, band bottom, band alpha.
    std::array<float, 6> layer{};
    std::uint8_t active = 0;
};

struct VisionModeRecord {
    std::int32_t mode = 0;
    float value_24 = 0.0f;
    float value_2c = 0.0f;
    std::int32_t noise_handle = -1;  // the one the mode's texture set registered
};

struct VisionTextureSet {
    bool valid = false;
    Texture base;
    std::vector<Texture> frames;  // the noise animation frames
};

struct VisionNoiseAnimation {
    bool valid = false;
    std::uint32_t frame = 0;  // 0: the base texture
};

struct VisionRendererGlobals {
    std::uint32_t flags = 0;
    std::int32_t night = 0;
    std::int32_t thermal = 0;
};

struct VisionLayers {
    VisionDrawState draw;
    SceneRenderer* scene = nullptr;
    std::unique_ptr<GuiRenderer>* play_gui = nullptr;  // set up on the scene's device when first needed
    GuiRenderer* overlay = nullptr;                    // the GUI overlay's renderer, when there is one
    VisionTextureSet textures;
    VisionNoiseAnimation noise;
    VisionModeRecord mode;
    VisionRendererGlobals globals;
    // The inactive path's mode lights and quad.
    VisionState* vision = nullptr;
    FrameLightRecord* frame_lights = nullptr;
    LevelLights* lights = nullptr;
    const PlayerTransform* player = nullptr;

    std::set<std::uint32_t> capture;
    std::uint32_t frame = 0;
    std::ostream* out = nullptr;
    std::string last_summary;
    std::uint64_t tiles = 0;  // drawn by the last call
};

void draw_vision_layers(VisionLayers& layers);

}  // namespace tovik::play

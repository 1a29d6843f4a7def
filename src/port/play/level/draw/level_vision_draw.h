#pragma once
// The frame's vision layers (the scene draw's 0025f930 hook) over the
// level's vision modes: the goggle view's tint, noise tiles and band from
// the step's kept light state, and outside the goggle modes the mode's
// quad (a flair's white-out), on the scene's target through a GUI renderer
// of the frame draw's own.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <set>

#include "gui_renderer.h"
#include "vision_layers.h"

namespace tovik {
class SceneRenderer;
struct Texture;
}  // namespace tovik

namespace tovik::play {

struct LevelVision;

struct LevelVisionDraw {
    LevelVision* vision = nullptr;
    VisionLayers layers;
    // Made on the scene's device when first needed, and again on the
    // device that replaces it after a loss.
    std::unique_ptr<GuiRenderer> gui;
    const void* gui_device = nullptr;
};

// `noise`: the level's decoded vision noise with its animation frames;
// null: the noise texture set is not valid (a goggle mode's tiles then
// raise the layers' noise error).
std::unique_ptr<LevelVisionDraw> make_level_vision_draw(LevelVision& vision, const Texture* noise);

// The hook's draw of frame `frame` onto `scene`'s target; its summary line
// prints on change and at the `capture` frames.
void draw_level_vision(LevelVisionDraw& draw, SceneRenderer& scene, const std::set<std::uint32_t>& capture,
                       std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play

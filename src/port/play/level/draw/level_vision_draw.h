#pragma once
// The frame's vision layers (the scene draw's 0025f930 hook) over the
// level's vision modes: the goggle view's tint, noise tiles and band from
// the step's kept light state, and outside the goggle modes the mode's
// quad (a flair's white-out), on the scene's target through a GUI renderer
// of the frame draw's own.

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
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
    // The quad the hook drew (grey three times, alpha) and the frame it drew
    // it in; the flair report's last quad.
    std::optional<std::array<std::int32_t, 4>> drawn_quad;
    std::uint32_t drawn_frame = 0;
    bool drawn = false;
    std::optional<std::array<std::int32_t, 4>> last_quad;
};

// `noise`: the level's decoded vision noise with its animation frames;
// null: the noise texture set is not valid (a goggle mode's tiles then
// raise the layers' noise error).
std::unique_ptr<LevelVisionDraw> make_level_vision_draw(LevelVision& vision, const Texture* noise);

// The vision flair report after the scene draw: the quad the hook drew in
// frame `frame`, else the vision mode's quad; when it differs from the last
// one, "Vision flair at frame F: +24 <overlay strength>, +28 <flair value>,
// quad (a, b, c, d) (0025f930)" or ", no quad".
void report_level_vision_flair(LevelVisionDraw& draw, std::uint32_t frame, std::ostream& out);

// The hook's draw of frame `frame` onto `scene`'s target; its summary line
// prints on change and at the `capture` frames.
void draw_level_vision(LevelVisionDraw& draw, SceneRenderer& scene, const std::set<std::uint32_t>& capture,
                       std::uint32_t frame, std::ostream& out);

}  // namespace tovik::play

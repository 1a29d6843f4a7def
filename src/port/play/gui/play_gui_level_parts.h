#pragma once
// What the overlay of a level owns, shared by its construction, its frame
// draw and its HUD map.

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gui_decor.h"
#include "gui_draw_list.h"
#include "gui_file.h"
#include "gui_font.h"
#include "gui_painter.h"
#include "gui_renderer.h"
#include "gui_runtime.h"
#include "ie_draw_state.h"
#include "localization.h"
#include "play_gui_character_figures.h"
#include "play_gui_figures.h"
#include "play_gui_host.h"
#include "play_gui_overlay.h"

namespace tovik {

// Members in the order the overlay builds them; destroyed in reverse.
struct PlayGuiOverlay::Parts {
    Parts(DiscImage& disc, SceneRenderer& scene, GuiDecorAssets& assets);

    FigureLights lights;  // the man and gun lights, and the turned man lights
    Localization strings;
    GuiFontSet fonts;
    PlayGuiHost host;
    gui::GuiRuntime runtime;
    gui::Widget* interact = nullptr;
    std::vector<std::pair<std::string, gui::Widget*>> value_timers;
    GuiPainter painter;
    GuiRenderer renderer;
    std::set<std::string> reported_anchors;
    GuiFile gui_file;
    GuiDecorAssets* decor_assets = nullptr;
    GuiDecor decor;
    IeDrawState draw_state;
    std::set<std::string> reported_texts;
    float frame_time = 0.0f;
    std::uint32_t frame_number = 0;
    GuiDrawList draw_list;
    bool menu_hosted = false;
    bool hud_hidden = false;
    // The last frame's full-height flag, and the two one-time reports.
    bool full_height = false;
    bool side_fill_reported = false;
    bool backdrop_reported = false;
    // The wide test of the frame being drawn.
    bool wide = false;
    // Whether the HUD's gun previews said once that they show no model for
    // want of the weapon models or of the gun textures.
    bool preview_models_told = false;
    bool preview_textures_told = false;
    // Whether an element whose data names no gun of this level was said.
    bool preview_refusal_told = false;
    // Whether a gun whose bounds are flat across or up was said.
    bool preview_flat_told = false;
    // The 3-D figures of the GUI screens: gun models and characters, their
    // textures installed in the renderer.
    PlayGuiFigures figures;
    FigureOverlay figure_overlay;
    // What the renderer holds of other owners' textures: the map the play
    // session hands over (none until it does) and the decorator assets'.
    OverlayTextureState texture_state;
    const std::map<std::uint32_t, Texture>* handed_textures = nullptr;
    const std::map<std::int32_t, Texture>* lent_textures = nullptr;
};

}  // namespace tovik

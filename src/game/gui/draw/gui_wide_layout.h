#pragma once
// The wide layout of a GUI frame: on a target wider than 4:3 with the aspect
// setting `wide`, anchored HUD elements move towards the sides, top and
// bottom groups spread, pictures are fitted by the movie settings, full-screen
// fills stretch, and plain pictures touching the 4:3 edges are mirrored into
// the side areas. draw_list collects the groups; this file lays them out.

#include <array>
#include <cstdint>
#include <vector>

#include "gui_renderer.h"

namespace tovik {

// The layout values of the batch being handled.
struct GuiBatchLayout {
    std::uint32_t anchor = 0;
    std::uint8_t kind =
        0;  // 2 fill of a view that is not wide, 3 wide fill, 4 fitted picture, 1 picture
    float picture_aspect = 0;
    std::int32_t fill = 1;
    std::uint32_t group = 0;
    bool plain = false;
    bool layout_element = false;
    bool full_target = false;
};

// One draw of a wide frame that is laid out.
struct GuiLayoutGroup {
    std::uint64_t first = 0, end = 0;  // vertex range in the frame's vertices
    std::uint32_t anchor = 0;
    std::uint8_t kind = 0;
    float picture_aspect = 0;
    std::int32_t fill = 0;
    std::uint32_t group = 0;
    bool plain_textured = false;
};

// Anchor tags with this bit follow the offset of the tag without it.
inline constexpr std::uint32_t kFollowAnchorBit = 0x20000;

// A triangle of a shared run drawn in depth order.
struct GuiSortedTriangle {
    float key = 0;  // mean z' of its source vertices
    std::array<GuiDeviceVertex, 3> vertices{};
    gfx::Texture* texture = nullptr;
    bool linear = false;
    std::size_t batch = 0;
};

struct GuiRenderer::FrameScratch {
    std::vector<GuiDrawCall> draws;
    std::vector<GuiLayoutGroup> groups;
    GuiBatchLayout batch;
    bool wide = false;
    bool groups_on = false;
    bool figure_run = false;
    bool pending_clear = false;
    std::vector<SpriteRectangle> rectangles;
    std::vector<GuiDeviceVertex> mirror_source;
    std::vector<GuiDeviceVertex> mirrored;
    std::vector<GuiDeviceVertex> banded;
    std::vector<GuiSortedTriangle> sorted;
    std::vector<GuiDeviceVertex> triangles;
};

// (sx, sy, tx, ty): maps 4:3 GUI positions into the GUI space of a target of
// width x height pixels: x -> sx x + tx w, y -> sy y + ty w.
std::array<float, 4> gui_43_transform(std::uint32_t width, std::uint32_t height);

// Rewrites the positions of the frame's grouped vertices and keeps the
// anchor and group offsets in the renderer.
void apply_wide_layout(GuiRenderer& renderer, std::uint32_t width, std::uint32_t height);

// After a plain batch's draw: mirrors the vertices it added (from `first`)
// into the side areas of a wide view as one more draw.
void mirror_sides(GuiRenderer& renderer, const GuiBatch& batch, std::uint64_t first,
                  std::uint32_t width, std::uint32_t height, gfx::Texture* texture, bool opaque,
                  bool linear);

// Appends a draw of the frame's vertices from `first` on (merged with the last
// draw when the states match), with its layout group in a wide frame.
void add_draw(GuiRenderer& renderer, gfx::Texture* texture, bool opaque, bool linear,
              std::uint64_t first, bool wrap);

}  // namespace tovik

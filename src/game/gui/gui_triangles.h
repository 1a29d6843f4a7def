#pragma once
// Turning one GUI batch into device triangles in GUI units: the flush kinds,
// strip counts, index lists, selection bars, lines, sprite strips and the
// projected vertices of figures, the HUD map and the perspective camera.
// What the renderer does with the triangles (grouping, layout, submission)
// is its own business.

#include <array>
#include <cstdint>
#include <vector>

#include "gui_draw_list.h"

namespace tovik {

// Flushes of the batch kinds besides the sprite strips of gui_draw_list.h.
inline constexpr std::uint32_t kGuiTriangleFlush = 0x371200;
inline constexpr std::uint32_t kGuiSharedFlush = 0x3836B0;
inline constexpr std::uint32_t kGuiLineFlush = 0x3701B0;
inline constexpr std::uint32_t kGuiIamapFlush = 0x26CDB4;
inline constexpr std::array<std::uint32_t, 7> kGuiFigureFlushes = {
    0x26CA70, 0x28D870, 0x2A2590, 0x2BFA90, 0x341F00, 0x35B390, 0x361E70};
// Shapes of a batch that is a selection bar.
inline constexpr std::uint32_t kSelectionBarShape = 0x2AB2A0;
inline constexpr std::uint32_t kSelectionBarShapeAlt = 0x347B40;

// Batch flag bits the renderer reads.
inline constexpr std::uint32_t kGuiTexturedFlag = 0x1;
inline constexpr std::uint32_t kGuiOpaqueFlag = 0x200;
inline constexpr std::uint32_t kGuiFilteredTextureFlag = 0x20;

// The vertex the renderer sends to the device: ten floats (40 bytes) in the
// order of the GUI program's inputs POSITION, TEXCOORD0, COLOR0, TEXCOORD1.
struct GuiDeviceVertex {
    float x = 0, y = 0;  // GUI units (projected: clip x * 320, clip y * 224)
    float u = 0, v = 0;
    float r = 0, g = 0, b = 0, a = 0;  // console colour clamped to 0..255, / 128
    float depth = 0, w = 1;            // clip z and w (0 and 1 for flat vertices)
    bool operator==(const GuiDeviceVertex&) const = default;
};
static_assert(sizeof(GuiDeviceVertex) == 40);

// The perspective camera record handed with a list: a projection in the
// convention of GuiBatch::matrix, then scales of the projected x and y.
struct GuiViewProjection {
    std::array<float, 16> projection{};
    float x_scale = 1, y_scale = 1;
};

// The seven figure flushes.
bool is_figure_batch(std::uint32_t flush);
// True for the triangle kinds, false for the sprite strips; any other flush
// (the line flush included: callers test it first) fails.
bool is_triangle_batch(std::uint32_t flush);

// A source channel clamped to 0..255 and scaled so that 128 is 1.
float gui_colour_channel(std::int32_t channel);

// Appends the batch's triangles (three vertices each) to `out`. `index_cache`
// maps a source vertex to its first emitted copy for indexed figure batches;
// a local one is used when it is null.
void gui_triangles(const GuiBatch& batch, const GuiViewProjection* camera,
                   std::vector<GuiDeviceVertex>& out,
                   std::vector<std::int64_t>* index_cache = nullptr);

// The line flush: a quad one GUI unit wide from vertex 0 to vertex 1, as two
// triangles.
void gui_line_triangles(const GuiBatch& batch, std::vector<GuiDeviceVertex>& out);

// One rectangle of a sprite strip: slot, the two corners, their texture
// coordinates (less the 2048 offset) and their clamped colours.
struct SpriteRectangle {
    std::uint32_t slot = 0;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    float s0 = 0, t0 = 0, s1 = 0, t1 = 0;
    std::array<std::int32_t, 4> colour0{};
    std::array<std::int32_t, 4> colour1{};
    bool operator==(const SpriteRectangle&) const = default;
};

// Appends one rectangle per vertex pair of the sprite strips.
void sprite_rectangles(const GuiBatch& batch, std::vector<SpriteRectangle>& out);
// The rectangle as two triangles of six flat vertices.
void append_sprite_vertices(const SpriteRectangle& rectangle, std::vector<GuiDeviceVertex>& out);

}  // namespace tovik

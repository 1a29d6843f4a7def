#pragma once
// Helpers that append well-formed command records (and their payload bytes)
// to a command list, so renderers need not fill the record fields by hand.
// Each writes exactly the fields its kind reads.

#include <array>
#include <cstdint>
#include <span>

#include "command_checks.h"
#include "command_list.h"
#include "gfx_resources.h"

namespace tovik::gfx {

// Up to two colour targets (with their array layers) and a depth target or
// null; no colour targets and a depth target renders depth only.
void record_set_targets(CommandList& list, std::span<Texture* const> targets,
                        std::span<const std::uint32_t> layers, Texture* depth);
void record_set_viewport(CommandList& list, float x, float y, float width, float height,
                         float min_depth = 0.0f, float max_depth = 1.0f);
void record_clear_color(CommandList& list, Texture& target, std::uint32_t layer,
                        const std::array<float, 4>& colour);
// Clears the depth when `depth` is given a value, the stencil when
// `clear_stencil` is set.
void record_clear_depth(CommandList& list, Texture& target, bool clear_depth, float depth,
                        bool clear_stencil, std::uint8_t stencil);
// At most two rectangles; none clears the whole target (layer 0).
void record_clear_rects(CommandList& list, Texture& target, const std::array<float, 4>& colour,
                        std::span<const ClearRect> rects);
void record_set_raster(CommandList& list, RasterState* state);
void record_set_depth(CommandList& list, DepthState* state);
// A null state restores opaque writes; `factor` is the constant blend factor
// (1, 1, 1, 1 when not given).
void record_set_blend(CommandList& list, BlendState* state, const float* factor = nullptr);
void record_set_program(CommandList& list, std::uint8_t program);
void record_set_vertex_buffer(CommandList& list, Buffer* buffer, std::uint32_t stride,
                              std::uint32_t offset = 0);
void record_set_index_buffer(CommandList& list, Buffer* buffer);
// `stages` is a combination of stage_vertex, stage_geometry, stage_pixel.
void record_set_constant_buffers(CommandList& list, std::uint32_t first_slot,
                                 std::span<Buffer* const> buffers, std::uint8_t stages);
void record_set_textures(CommandList& list, std::uint32_t first_slot,
                         std::span<Texture* const> textures);
void record_set_sampler(CommandList& list, std::uint32_t slot, SamplerState* sampler);
// Replaces the buffer's bytes from its start, or from `offset` when
// `at_offset` is set.
void record_update_buffer(CommandList& list, Buffer& buffer, std::span<const std::uint8_t> bytes,
                          bool at_offset = false, std::uint32_t offset = 0);
// Writes texels into a box of mip 0, layer 0: `rows` rows (of texels, or of
// blocks for BC formats) `row_pitch` bytes apart.
void record_update_texture(CommandList& list, Texture& texture, const TextureBox& box,
                           std::span<const std::uint8_t> texels, std::uint32_t row_pitch);
void record_draw(CommandList& list, std::uint32_t vertices, std::uint32_t first_vertex = 0);
void record_draw_indexed(CommandList& list, std::uint32_t indices, std::uint32_t first_index = 0);
// The process-wide draw-merge switch (the main program's "--merge-draws"),
// off at start; written once before any drawing.
void set_draw_merge(bool on);
bool draw_merge();
// record_draw_indexed, except that with the draw-merge switch on a draw of
// whole triangles that starts where the list's last indexed draw (of whole
// triangles, not empty) ends grows that draw instead of adding one.
void record_draw_indexed_merged(CommandList& list, std::uint32_t indices,
                                std::uint32_t first_index);
void record_copy_texture(CommandList& list, Texture& destination, Texture& source);
// Copies the whole source subresource, or `box` of it when given.
void record_copy_region(CommandList& list, Texture& destination,
                        std::uint32_t destination_subresource, std::uint32_t x, std::uint32_t y,
                        Texture& source, std::uint32_t source_subresource,
                        const TextureBox* box = nullptr);
void record_flush(CommandList& list);
void record_clear_state(CommandList& list);

}  // namespace tovik::gfx

#pragma once
// The GUI renderer: everything the GUI needs on one graphics device (the GUI
// program's states, two built-in textures, the images of the GUI texture
// slots, the vertex buffers, the figure depth buffer) and, for an offscreen
// renderer, its own render target. Draw lists are drawn with draw_list; the
// same object draws the full-target effects (fades, brightness, vision, the
// wide side fill, a mod's wide backdrop). One thread uses a renderer; nothing here takes a lock.
//
// A lost device is never an error for the GUI: drawing returns quietly and
// the owner rebuilds the renderer or calls reset_device.

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "command_list.h"
#include "gfx_device.h"
#include "gui_draw_list.h"
#include "gui_triangles.h"
#include "tdx_texture.h"

namespace tovik {

// The built-in GUI program of the device.
inline constexpr std::uint8_t kGuiProgram = 3;

// One device draw of a frame.
struct GuiDrawCall {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    gfx::Texture* texture = nullptr;  // sampled at slot 0; null binds none
    bool opaque = false;
    bool linear = false;
    bool wrap = false;
    bool depth = false;
    bool clear_depth = false;
    bool figure = false;
    bool full_target = false;       // a full-screen fill of a view that is not wide
    gfx::Buffer* buffer = nullptr;  // null: the frame's vertex buffer
    std::uint32_t anchor = 0;       // retained draws only
    bool ungrouped = false;         // no layout group: the 4:3 viewport
};

// The device copy of a shared batch's vertices, kept across frames.
struct RetainedVertices {
    std::shared_ptr<const std::vector<GuiVertex>> source;
    std::array<float, 16> matrix{};
    bool textured = false;
    std::uint64_t count = 0;
    std::shared_ptr<gfx::Buffer> buffer;
    std::uint64_t capacity = 0;
    std::uint64_t last_use = 0;
};

// What the vision layer hands to draw_vision.
struct VisionParams {
    std::uint32_t fbmsk = 0;  // byte 0 red, 1 green, 2 blue: a non-zero byte clears it
    const Texture* noise_image = nullptr;
    float tile_width = 0, tile_height = 0, tile_alpha = 0;
    float band_top = 0, band_bottom = 0, band_alpha = 0;
};

class GuiRenderer {
public:
    // On a shared device (the window's). A lost device while the states are
    // made leaves the renderer with what was made.
    explicit GuiRenderer(std::shared_ptr<gfx::Device> device);
    // With an offscreen target of width x height (BGRA8).
    GuiRenderer(std::shared_ptr<gfx::Device> device, std::uint32_t width, std::uint32_t height);
    ~GuiRenderer();
    GuiRenderer(const GuiRenderer&) = delete;
    GuiRenderer& operator=(const GuiRenderer&) = delete;

    void create_states();
    void set_texture(std::uint32_t slot, const Texture& image);
    // Drops a slot's texture and its retained image.
    void remove_texture(std::uint32_t slot);
    std::shared_ptr<gfx::Texture> create_texture(const Texture& image);
    // The view bound to a slot; null when its upload did not happen. A slot
    // set_texture never named fails.
    gfx::Texture* slot_view(std::uint32_t slot) const;
    bool device_unusable() const;
    void reset_device(std::shared_ptr<gfx::Device> new_device);

    // The offscreen target.
    void clear(const std::array<float, 4>& colour);
    void draw(const GuiDrawList& list);
    void capture(const std::filesystem::path& path);

    // Full-target effects.
    void draw_fade(const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
                   std::uint32_t height, std::uint32_t amount);
    void draw_brightness(const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
                         std::uint32_t height, std::uint32_t amount);
    void draw_brightness_product(const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
                                 std::uint32_t height, std::uint8_t colour, std::uint8_t alpha);
    void draw_full_texture(const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
                           std::uint32_t height, gfx::Texture* texture);
    std::uint64_t draw_vision(const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
                              std::uint32_t height, const VisionParams& params);
    void draw_wide_fill(const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
                        std::uint32_t height);
    // The loaded mods' wide picture for the background `name` nearest the
    // target's aspect, full height and centred; false when none was drawn
    // (not wider than 4:3, no wide layout, no mods or no picture).
    bool draw_wide_background(std::string_view name, const std::shared_ptr<gfx::Texture>& target,
                              std::uint32_t width, std::uint32_t height);

    // Shared steps of the effects.
    void full_screen_quad(const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
                          std::uint32_t height, float shade, gfx::BlendState* blend);
    void draw_effect_vertices(const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
                              std::uint32_t height, const GuiDeviceVertex* vertices,
                              std::uint64_t count, gfx::BlendState* blend,
                              gfx::SamplerState* sampler, gfx::Texture* texture,
                              const char* label = "Map GUI vision vertices");
    gfx::BlendState* channel_restore_blend(std::uint8_t mask);
    gfx::Texture* noise_texture(const Texture& image);
    void ensure_blur_targets(const gfx::TextureDesc& target);

    bool wide_layout = false;
    bool count_full_screen_always = false;
    std::uint64_t full_screen_fills = 0;
    std::uint64_t wide_layouts = 0;
    std::map<std::uint32_t, float> anchor_offsets;
    bool full_height_pictures = false;
    bool side_mirroring = false;
    std::uint64_t mirrored_triangles = 0;
    bool groups_enabled = false;
    std::map<std::uint32_t, float> group_offsets;
    bool keep_image_copies = true;
    bool resettable = true;
    std::map<std::uint32_t, Texture> image_copies;
    std::shared_ptr<gfx::Texture> depth_buffer;
    std::uint32_t depth_width = 0, depth_height = 0;
    std::shared_ptr<gfx::DepthState> figure_depth_state;
    std::shared_ptr<gfx::SamplerState> figure_sampler;
    std::shared_ptr<gfx::Device> device;
    gfx::CommandList commands;
    std::shared_ptr<gfx::BlendState> gui_blend, opaque_blend, fade_blend, brightness_blend;
    std::shared_ptr<gfx::RasterState> raster;
    std::shared_ptr<gfx::DepthState> gui_depth_state;
    std::shared_ptr<gfx::SamplerState> linear_sampler, point_sampler, wrap_sampler;
    std::shared_ptr<gfx::Texture> white_texture, untextured_texture;
    std::shared_ptr<gfx::Buffer> vertex_buffer;
    std::uint64_t vertex_capacity = 0;
    std::map<const void*, RetainedVertices> retained;
    std::uint64_t retained_frame = 0;
    std::map<std::uint32_t, std::shared_ptr<gfx::Texture>> slot_textures;
    std::vector<GuiDeviceVertex> frame_vertices;
    std::vector<std::int64_t> index_cache;
    std::map<std::uint8_t, std::shared_ptr<gfx::BlendState>> channel_restore_blends;
    std::map<const Texture*, std::shared_ptr<gfx::Texture>> noise_textures;
    std::vector<GuiDeviceVertex> effect_vertices;
    // By the address of the mod's image, which the entry keeps alive.
    std::map<const Texture*,
             std::pair<std::shared_ptr<const Texture>, std::shared_ptr<gfx::Texture>>>
        wide_backgrounds;
    std::uint64_t wide_background_draws = 0;
    std::shared_ptr<gfx::Texture> blur_copy;
    std::shared_ptr<gfx::Texture> screen_fx_buf;
    std::shared_ptr<gfx::Texture> wide_fill_image;
    std::uint32_t target_width = 0, target_height = 0;
    std::shared_ptr<gfx::Texture> target;

    // Per-frame scratch of draw_list, reused across frames.
    struct FrameScratch;
    std::unique_ptr<FrameScratch> scratch;
};

// Uploads an image (or the replacement it designates) as a sampled texture;
// an image of no size, or whose pixels are neither block-compressed levels
// nor exactly width x height x 4 bytes, fails with `invalid`.
std::shared_ptr<gfx::Texture> upload_gui_image(gfx::Device& device, const Texture& image,
                                               const char* invalid,
                                               const gfx::TextureLabels& labels);

// Draws a list onto a render target of width x height pixels; `camera` is the
// list's perspective camera record or null.
void draw_list(GuiRenderer& renderer, const GuiDrawList& list,
               const std::shared_ptr<gfx::Texture>& target, std::uint32_t width,
               std::uint32_t height, const GuiViewProjection* camera);
// Grows the frame vertex buffer to hold `count` vertices (at least
// `minimum`) and writes them; false when the device was lost.
bool upload_vertices(GuiRenderer& renderer, const GuiDeviceVertex* vertices, std::uint64_t count,
                     std::uint64_t minimum, const char* label);
// The device buffer of a shared batch, rebuilt only when its array, matrix or
// textured flag changed.
std::pair<gfx::Buffer*, std::uint64_t> retain_vertices(GuiRenderer& renderer,
                                                       const GuiBatch& batch);

// The 4:3 area of a target (x, y, width, height in pixels) as the GUI shows
// it: centred when wide_layout is set and the aspect setting is not stretch,
// else the whole target.
std::array<float, 4> gui_viewport(const GuiRenderer& renderer, std::uint32_t width,
                                  std::uint32_t height);

}  // namespace tovik

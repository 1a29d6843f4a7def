#pragma once
// The scene renderer: draws the translated game's 3D scene on a graphics
// device with the console rasterizer's blending reproduced by a fixed set of
// device states. It owns every device object of the scene (camera constants,
// the scene and overlay mesh buffers, material textures, states, shadow
// buffers) and the frame targets the particle and corona renderers draw into.
//
// One renderer per level, on the game thread. After a device loss the play
// session calls release_device and then reset_device with the new display;
// every device object is made again from the sources the renderer retained.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command_list.h"
#include "gfx_device.h"
#include "replacement_model.h"
#include "scene_mesh.h"
#include "shadow_draw_frame.h"
#include "tdx_texture.h"

namespace tovik {

// The device-lost test every renderer of the scene makes before it touches
// the device: no device, a device that reports removal, or the process-wide
// loss mark of the device layer.
bool render_device_lost(const gfx::Device* device);

// The device and swap chain of the game window (or the render thread's
// wrapped pair) that every renderer of the scene draws with.
struct SharedDisplay {
    std::shared_ptr<gfx::Device> device;
    std::shared_ptr<gfx::SwapChain> swap_chain;
    std::string display_name;
    // A renderer of a private display cannot be released or reset.
    bool private_display = false;
};

// The level's collision geometry for the wireframe overlay: points and
// 24-byte triangle records whose first three values index the points.
struct SceneCollisionGeometry {
    std::vector<std::array<float, 3>> points;
    std::vector<std::array<std::uint32_t, 6>> triangles;
};

struct FogBlock {
    bool enabled = false;
    float r = 0.0f, g = 0.0f, b = 0.0f;
    float term_x = 0.0f, term_y = 0.0f;
    bool operator==(const FogBlock&) const = default;
};

// A run of overlay surfaces drawn with the console's per-draw alpha.
struct AlphaRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    std::uint8_t vertex_alpha = 0;  // RGBAQ alpha of the draw
    std::uint8_t reference = 0;     // alpha-test reference
};

struct ProjectorTexture {
    std::shared_ptr<gfx::Texture> texture;
    bool raw_alpha = false;  // the alpha channel holds the console's raw byte
};

// One item of the frame's draw order.
struct DrawPlanItem {
    static constexpr std::uint8_t kScene = 0;
    static constexpr std::uint8_t kOverlay = 1;
    static constexpr std::uint8_t kHook = 2;
    std::uint8_t kind = kScene;  // any value other than 0 and 2 draws overlay surfaces
    std::uint32_t first = 0;     // first surface, or the hook id
    std::uint32_t count = 0;
    bool no_depth = false;  // scene items only
};

// An orbit around a target, or the game's own camera when `explicit_camera`.
struct PreviewCamera {
    std::array<float, 3> target{};
    std::array<float, 3> eye{};
    std::array<float, 3> forward{1.0f, 0.0f, 0.0f};
    std::array<float, 3> up{0.0f, 0.0f, 1.0f};
    float half_fov = 0.5f;
    float near_plane = 0.1f;
    float far_plane = 1000.0f;
    bool explicit_camera = false;
    float radius = 1.0f;
    float distance = 2.8f;
    float yaw = -0.85f;
    float pitch = 0.65f;
};

// The orbit camera that shows a model's box; raises "Model bounds cannot
// define a finite preview camera" for a degenerate or huge box.
PreviewCamera preview_camera(float min_x, float min_y, float min_z, float max_x, float max_y,
                             float max_z);

struct DrawOptions {
    bool textured = true;
    bool wireframe = false;
    bool collision_overlay = false;
    bool tolerate_missing_textures = true;
    bool vertex_lighting_only = false;
    bool material_passes = true;
};

// The `Scene` constant block of the model programs (176 bytes).
struct SceneConstants {
    std::array<float, 16> mvp{};
    std::array<float, 4> options{};
    std::array<float, 4> eye{};
    std::array<float, 4> up{0.0f, 0.0f, 1.0f, 0.0f};
    std::array<float, 4> alpha_test{-1.0f, 0.0f, 0.0f, 0.0f};
    std::array<float, 4> uv_offset{};
    std::array<float, 4> fog_colour{};
    std::array<float, 4> fog_terms{};
};
static_assert(sizeof(SceneConstants) == 176);

// Layers of the shadow-buffer texture array.
inline constexpr std::uint32_t kShadowBufferCount = 32;

class SceneRenderer {
public:
    using DrawHook = std::function<void(std::uint32_t)>;

    SceneRenderer(const SharedDisplay& display, const Mesh& scene_mesh,
                  const SceneCollisionGeometry& collision, const std::vector<Texture>& textures);
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;

    void release_device();
    void reset_device(const SharedDisplay& display);
    void resize_viewport(std::uint32_t width, std::uint32_t height);
    bool present(std::uint32_t sync_interval, bool wait_when_occluded);
    void clear_frame();

    void set_overlay_mesh(const Mesh* mesh);
    void upload_overlay_mesh();
    void set_overlay_textures(const std::vector<Texture>& textures);
    void set_projector_textures(const std::vector<Texture>& textures);
    void set_untextured_materials(std::vector<bool> bits);
    void update_mesh_vertices(std::uint32_t first, std::uint32_t count);
    void reload_scene_mesh();
    void prepare_skinned_programs();

    // The shadow slots and receivers of the next draws (not owned; null for none).
    void set_shadow_frame(const ShadowDrawFrame* frame) { shadow_frame_ = frame; }

    void draw_plan(const PreviewCamera& camera, const DrawOptions& options);

    // Write the back buffer, or one layer of the shadow buffers, as a BMP
    // file. On a lost device nothing is written: the answer is false and one
    // line names the skipped file, and the frame loop goes on into the
    // device recovery.
    bool capture(const std::filesystem::path& path);
    bool capture_shadow_buffer(std::uint64_t index, const std::filesystem::path& path);

    // The last frame's camera (row vectors: clip = position x view x projection).
    const std::array<float, 16>& view() const { return view_; }
    const std::array<float, 16>& projection() const { return projection_; }

    // Frame targets for the renderers that draw after the scene.
    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    std::uint32_t target_width() const { return target_width_; }
    std::uint32_t target_height() const { return target_height_; }
    bool scaled_this_frame() const { return scaled_this_frame_; }
    gfx::Texture* back_buffer() const { return back_buffer_.get(); }
    gfx::Texture* scaled_scene_target() const { return scaled_target_.get(); }
    gfx::Texture* depth_buffer() const { return depth_buffer_.get(); }
    gfx::Texture* frame_alpha_target() const { return frame_alpha_.get(); }
    const std::shared_ptr<gfx::Device>& device() const { return device_; }
    gfx::Buffer* camera_buffer() const { return camera_buffer_.get(); }

    // Set by the play session between frames.
    float render_scale = 1.0f;
    DrawHook draw_hook;
    FogBlock scene_fog;
    FogBlock overlay_fog;
    std::uint64_t hidden_overlay_first = 0;
    std::uint64_t hidden_overlay_count = 0;
    AlphaRange override_alpha_range;
    bool override_alpha_active = false;
    std::vector<AlphaRange> alpha_ranges;
    std::vector<DrawPlanItem> plan;
    std::vector<std::uint32_t> current_frame;                   // per texture index
    std::vector<std::array<float, 2>> surface_texture_offsets;  // per scene surface
    // The display settings' aspect mode is "stretch": the projection keeps 4/3.
    bool stretch_aspect = false;
    // The frame's GPU-skinned replacement parts (not owned); overlay surface
    // GPU draw number n draws entry n - 1.
    const std::vector<gfx::GpuReplacementDraw>* gpu_skins = nullptr;

private:
    struct Impl;
    friend struct Impl;

    std::array<float, 16> view_{};
    std::array<float, 16> projection_{};
    const Mesh& scene_mesh_;
    bool private_display_ = false;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
    float applied_render_scale_ = 1.0f;
    std::uint32_t target_width_ = 0;
    std::uint32_t target_height_ = 0;
    std::shared_ptr<gfx::Texture> scaled_target_;
    bool scaled_this_frame_ = false;
    std::string display_name_;
    std::shared_ptr<gfx::Device> device_;
    std::shared_ptr<gfx::SwapChain> swap_chain_;
    gfx::CommandList list_;
    std::shared_ptr<gfx::Texture> back_buffer_;
    std::shared_ptr<gfx::Texture> depth_buffer_;
    std::shared_ptr<gfx::Texture> frame_alpha_;
    std::shared_ptr<gfx::Buffer> camera_buffer_;
    std::shared_ptr<gfx::Buffer> scene_vertices_;
    std::shared_ptr<gfx::Buffer> scene_indices_;
    std::shared_ptr<gfx::Buffer> collision_vertices_;
    std::shared_ptr<gfx::Buffer> collision_indices_;
    std::uint32_t collision_index_count_ = 0;
    const Mesh* overlay_mesh_ = nullptr;
    std::vector<bool> untextured_;
    std::vector<std::shared_ptr<gfx::Texture>> overlay_textures_;
    std::vector<ProjectorTexture> projector_textures_;
    std::shared_ptr<gfx::Buffer> overlay_vertices_;
    std::shared_ptr<gfx::Buffer> overlay_indices_;
    // GPU skinning: device copies of replacement models by address, one
    // constant buffer per skin, the skins whose palette this frame wrote.
    struct GpuSkinModel {
        std::weak_ptr<const gfx::ReplacementModel> model;
        std::shared_ptr<gfx::Buffer> vertices;
        std::shared_ptr<gfx::Buffer> indices;
        std::vector<std::array<std::uint32_t, 2>> level_ranges;  // first index, index count
    };
    struct SkinLevelCache {
        bool computed = false;
        bool bounds_valid = false;
        std::array<float, 3> min{};
        std::array<float, 3> max{};
        float largest_bone_scale = 0.0f;
    };
    std::map<const gfx::ReplacementModel*, GpuSkinModel> gpu_models_;
    std::vector<std::shared_ptr<gfx::Buffer>> skin_constants_;
    std::vector<bool> skins_written_;
    gfx::Buffer* current_skin_constants_ = nullptr;
    std::vector<SkinLevelCache> level_cache_;
    std::vector<float> skin_block_scratch_;
    bool skinned_programs_prepared_ = false;
    std::shared_ptr<gfx::RasterState> solid_raster_;
    std::shared_ptr<gfx::RasterState> wireframe_raster_;
    std::shared_ptr<gfx::DepthState> scene_depth_;
    std::shared_ptr<gfx::DepthState> overlay_depth_;
    std::shared_ptr<gfx::BlendState> preview_blend_;
    // Indexed by the console's blend selection, plus the raw-alpha variants.
    std::shared_ptr<gfx::BlendState> additive_blend_;
    std::shared_ptr<gfx::BlendState> subtractive_blend_;
    std::shared_ptr<gfx::BlendState> alpha_add_blend_;
    std::shared_ptr<gfx::BlendState> alpha_subtract_blend_;
    std::shared_ptr<gfx::BlendState> constant_blend_;
    std::shared_ptr<gfx::BlendState> premultiplied_add_blend_;
    std::shared_ptr<gfx::BlendState> premultiplied_subtract_blend_;
    std::vector<std::vector<std::shared_ptr<gfx::Texture>>> raw_alpha_textures_;
    std::shared_ptr<gfx::SamplerState> texture_sampler_;
    std::vector<std::shared_ptr<gfx::Texture>> material_textures_;
    std::vector<std::vector<std::shared_ptr<gfx::Texture>>> frame_textures_;
    // Shadow objects.
    const ShadowDrawFrame* shadow_frame_ = nullptr;
    std::shared_ptr<gfx::Texture> shadow_buffers_;
    std::shared_ptr<gfx::Buffer> shadow_constants_;
    std::shared_ptr<gfx::BlendState> opaque_blend_;
    std::shared_ptr<gfx::BlendState> shadow_blend_;
    std::shared_ptr<gfx::BlendState> reflection_blend_;
    std::shared_ptr<gfx::DepthState> shadow_depth_;
    std::shared_ptr<gfx::SamplerState> shadow_sampler_;
    // Sources retained for reset_device.
    const std::vector<Texture>* retained_scene_textures_ = nullptr;
    const std::vector<Texture>* retained_overlay_textures_ = nullptr;
    const std::vector<Texture>* retained_projector_textures_ = nullptr;
    std::vector<MeshVertex> retained_collision_vertices_;
    std::vector<std::uint32_t> retained_collision_indices_;
};

}  // namespace tovik

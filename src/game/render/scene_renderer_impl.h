#pragma once
// The scene renderer's inner steps, shared by the files that implement it.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "scene_renderer.h"

namespace tovik {

struct SceneRenderer::Impl {
    // What one draw_plan keeps between its items and surfaces.
    struct Frame {
        Frame(SceneRenderer& renderer, const DrawOptions& draw_options, gfx::CommandList& commands)
            : r(renderer), options(draw_options), list(commands) {}
        SceneRenderer& r;
        const DrawOptions& options;
        gfx::CommandList& list;
        SceneConstants block;
        gfx::Texture* colour_target = nullptr;
        std::uint32_t target_width = 0;
        std::uint32_t target_height = 0;
        FogBlock fog;
        gfx::DepthState* depth = nullptr;
        gfx::DepthState* failing_depth = nullptr;
        std::optional<gfx::Texture*> bound_texture;  // empty: unknown
        bool textured_present = false;
        bool overlay_mode = false;
        bool skinned_bound = false;
        gfx::Buffer* bound_skin_constants = nullptr;
        const GpuSkinModel* bound_model = nullptr;
        bool overlay_vertex_lighting = false;

        void write_block();
        void bind_texture(gfx::Texture* texture);
        // An indexed draw under the draw-merge rule.
        void draw(std::uint32_t count, std::uint32_t first);
        // Re-records the scene pass state and forgets the cached values.
        void restore_scene_state();
    };
    static void copy_fog_block(SceneConstants& block, const FogBlock& fog);
    // The state that reproduces console blend selection 0..5 ("Unknown RQ
    // blend" otherwise); `raw` picks the premultiplied form of 1 and 2.
    static gfx::BlendState* blend_state_for(SceneRenderer& r, std::uint32_t selection, bool raw);
    static void draw_material_pass(Frame& f, std::uint32_t surface);
    static void draw_overlay_surfaces(Frame& f, std::uint32_t first, std::uint32_t count);
    static const gfx::GpuReplacementDraw& gpu_skin_of(const SceneRenderer& r,
                                                      const MeshSurface& surface);
    // The device copy of the surface's model (null when it cannot be drawn
    // this frame), with the skin's palette written once per frame; leaves
    // the skin's constant buffer as the current one.
    static const GpuSkinModel* upload_gpu_skin(SceneRenderer& r, gfx::CommandList& list,
                                               const MeshSurface& surface);
    // The index range (count, first) to draw: a level of detail of the model
    // when the surface covers its full triangles.
    static std::array<std::uint32_t, 2> skin_level_of_detail(SceneRenderer& r,
                                                             const MeshSurface& surface,
                                                             const GpuSkinModel& model,
                                                             const std::array<float, 16>& mvp,
                                                             float half_width, float half_height);
    static void render_shadow_slots(Frame& f);
    static void draw_shadow_receivers(Frame& f, const std::array<float, 6>& viewport,
                                      std::uint32_t first, std::uint32_t count);
    static bool device_is_lost(const SceneRenderer& r);
    // A DeviceLost yields null; reset_device makes the buffer again.
    static std::shared_ptr<gfx::Buffer> create_mesh_buffer(SceneRenderer& r, const void* bytes,
                                                           std::uint64_t length,
                                                           std::uint32_t binding,
                                                           std::uint8_t usage);
    static void create_scene_buffers(SceneRenderer& r);
    static void create_collision_buffers(SceneRenderer& r, const std::vector<MeshVertex>& vertices,
                                         const std::vector<std::uint32_t>& indices);
    static std::shared_ptr<gfx::Texture> upload_model_texture(SceneRenderer& r,
                                                              const Texture& image);
    static std::shared_ptr<gfx::Texture> upload_raw_alpha_texture(SceneRenderer& r,
                                                                  const Texture& image);
    static void create_states(SceneRenderer& r, const SceneCollisionGeometry& collision,
                              const std::vector<Texture>& textures);
    static void create_shadow_states(SceneRenderer& r);
    static void create_frame_targets(SceneRenderer& r);
    static void acquire_back_buffer(SceneRenderer& r);
    static void ensure_back_buffer(SceneRenderer& r);
    static void release_targets(SceneRenderer& r);
    static std::shared_ptr<gfx::Buffer> write_dynamic_buffer(
        SceneRenderer& r, std::shared_ptr<gfx::Buffer> buffer, const void* bytes,
        std::uint64_t length, std::uint32_t binding, const char* label);
};

}  // namespace tovik

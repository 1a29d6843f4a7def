#pragma once
// Particle sprites drawn over the scene the way the console's rasterizer
// drew them: the particle microprograms hand over screen-space sprites (1/16
// pixel, 24-bit depth, perspective S, T, Q, colour with 0x80 = 1.0) and the
// batch's ALPHA_1 word; the renderer turns them into clip-space triangles
// (through the device-free draw list) and draws each batch with the blend
// that reproduces its console equation. Heat-haze sprites copy the pixels
// under them first and blend in their program.
//
// Game thread only, except that the draw list may be built elsewhere and
// handed to draw_prepared.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "hud_values.h"

#include "command_list.h"
#include "effect_pieces.h"
#include "gfx_resources.h"
#include "particle_draw_list.h"
#include "particle_sprite_batch.h"
#include "tdx_texture.h"

namespace tovik {

class SceneRenderer;

namespace gfx {
class Device;
}

// The tracer meshes the bullet draw takes are the HUD's own
// (`bullet_tracer_frame`); the ALPHA_1 word of their pass is their state's
// two words, the blend and (in bits 32 to 39) the fixed alpha.

// What draw_pieces takes: the device texture, the batch's RQ ALPHA_1 word and
// its vertices.
struct PieceBatch {
    gfx::Texture* texture = nullptr;
    std::uint64_t alpha_1 = 0;
    const std::vector<PieceVertex>& pieces;
};

// A 1x1 opaque white RGBA image.
Texture white_pixel_image();

// (Re)makes `buffer` when `capacity` is below `bytes` (at least `minimum`
// bytes, dynamic) and writes the bytes at its start. A device loss while
// creating leaves capacity 0 and writes nothing; one while writing is
// swallowed.
void ensure_vertex_buffer(gfx::Device& device, std::shared_ptr<gfx::Buffer>& buffer,
                          std::uint64_t& capacity, const void* data, std::uint64_t bytes,
                          std::uint64_t minimum, const char* name);

class ParticleRenderer {
public:
    static constexpr std::uint8_t kParticleProgram = 4;
    static constexpr std::uint8_t kShatterProgram = 5;
    static constexpr std::uint8_t kHeatHazeProgram = 6;
    static constexpr std::uint8_t kScreenFxCopyProgram = 7;
    static constexpr std::uint64_t kParticleBufferMinimum = 0x1b000;
    static constexpr std::uint64_t kHeatHazeBufferMinimum = 0x4200;
    static constexpr std::uint64_t kPieceBufferMinimum = 1536;  // vertices
    static constexpr std::uint32_t kPieceStride = 40;           // clip x y z w, u v, r g b a

    explicit ParticleRenderer(SceneRenderer& scene);
    ~ParticleRenderer();
    ParticleRenderer(const ParticleRenderer&) = delete;
    ParticleRenderer& operator=(const ParticleRenderer&) = delete;

    // Number of sprites drawn; 0 while the device is lost.
    std::uint64_t draw(const std::vector<particle::ParticleSpriteBatch>& batches);
    std::uint64_t draw_prepared(const ParticleDrawList& list);
    bool device_lost() const;
    ParticleFrame particle_frame(const std::array<float, 16>& world) const;
    // The scene's current drawing targets and their size, for a draw list
    // built away from the game thread (has_targets set, nothing else).
    ParticleDrawList target_snapshot() const;

    void set_definition_texture(const particle::ParticleDefinition* definition,
                                const Texture& image);
    gfx::Texture* definition_texture(const particle::ParticleDefinition* definition) const;
    // The image (kept alive by the caller) or null for a white pixel.
    gfx::Texture* texture_for_handle(std::int32_t handle, const Texture* image);
    // Whether texture_for_handle registered `handle`.
    bool has_handle_texture(std::int32_t handle) const { return handle_textures_.count(handle) != 0; }
    // Frees the handle's texture and forgets its image, which the caller may
    // then free too; a device reset no longer makes it. Nothing for a handle
    // never registered.
    void release_handle_texture(std::int32_t handle);
    void reset_device();
    // Copies the current colour target into the frame copy and downsamples it
    // into the 256x256 ScreenFxBuf that heat-haze sprites sample.
    void copy_screen_fx_buffer();

    // Textured triangles in model space (row-major matrix, row vectors),
    // transformed here and drawn with the shatter program. Each returns the
    // number of triangles drawn; 0 while the device is lost.
    std::uint64_t draw_pieces(const std::vector<PieceBatch>& batches,
                              const std::array<float, 16>& model, gfx::SamplerState* sampler,
                              const char* prefix);
    std::uint64_t draw_shatter(const std::vector<ShatterPieceBatch>& batches,
                               const std::array<float, 16>& model);
    std::uint64_t draw_bullet_tracers(const std::vector<BulletTracerMesh>& meshes);
    // Sprite fields and triangle pieces of weather effects, in list order;
    // returns the piece triangles and adds the sprites drawn to `sprites`.
    std::uint64_t draw_weather(const std::vector<WeatherPrimitive>& primitives,
                               const std::array<float, 16>& model,
                               std::uint64_t* sprites = nullptr);

    // Present once the ScreenFxBuf copy has been made for the frame.
    bool screen_fx_ready() const { return screen_fx_target_ != nullptr; }
    bool frame_copy_ready() const { return frame_copy_ != nullptr; }

private:
    void create_states();
    std::shared_ptr<gfx::Texture> make_texture(const Texture& image);
    std::uint64_t record_and_execute(const ParticleDrawList& list);
    void clear_list();
    gfx::Texture* loaded_handle_texture(std::int32_t handle, const char* missing) const;

    SceneRenderer& scene_;
    gfx::CommandList list_;
    std::shared_ptr<gfx::Buffer> particle_buffer_;
    std::uint64_t particle_capacity_ = 0;
    std::array<std::shared_ptr<gfx::BlendState>, 4> particle_blends_;
    std::shared_ptr<gfx::RasterState> raster_;
    std::shared_ptr<gfx::DepthState> particle_depth_;
    std::shared_ptr<gfx::SamplerState> particle_sampler_;
    std::shared_ptr<gfx::SamplerState> tracer_sampler_;
    std::map<const particle::ParticleDefinition*, std::shared_ptr<gfx::Texture>>
        definition_textures_;
    std::shared_ptr<gfx::Buffer> haze_buffer_;
    std::shared_ptr<gfx::Buffer> screen_fx_buffer_;
    std::uint64_t haze_capacity_ = 0;
    std::uint64_t screen_fx_capacity_ = 0;
    std::shared_ptr<gfx::BlendState> haze_blend_;
    std::shared_ptr<gfx::DepthState> screen_fx_depth_;
    std::shared_ptr<gfx::Texture> frame_copy_;
    std::shared_ptr<gfx::Texture> screen_fx_target_;
    std::shared_ptr<gfx::Buffer> piece_buffer_;
    std::uint64_t piece_capacity_ = 0;
    std::shared_ptr<gfx::BlendState> shatter_blend_;
    std::map<std::int32_t, std::shared_ptr<gfx::Texture>> handle_textures_;
    std::map<const particle::ParticleDefinition*, Texture> definition_images_;
    std::map<std::int32_t, const Texture*> handle_images_;
    ParticleDrawList draw_list_;
    std::vector<float> piece_vertices_;
};

}  // namespace tovik

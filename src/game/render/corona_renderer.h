#pragma once
// Coronas (light flares) drawn the way the console's corona routine drew
// them: each light is projected to the screen, a probe measures how much of a
// small square around it the scene leaves uncovered (through the frame-alpha
// target and the depth buffer), a reduction turns the probe into one
// visibility byte, and up to nine textured elements are added along the line
// through the screen centre, scaled by that visibility. Everything runs on
// the scene renderer's device and targets, inside one draw-plan hook.
//
// Game thread only. The effects drawing supplies the calls and element
// textures and asks for the visibility read-back only on the frames it needs.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "command_list.h"
#include "gfx_resources.h"
#include "tdx_texture.h"

namespace tovik {

class SceneRenderer;

// One light's flare as the effects code hands it over.
struct CoronaSpriteCall {
    std::array<float, 3> position{};  // world
    std::uint32_t element_count = 0;  // 0 to 9
    std::array<std::int64_t, 9> texture_keys{};
    std::array<std::array<float, 4>, 9> colours{};  // r, g, b, a; 1.0 is 128 on the byte scale
    std::array<float, 9> offsets{};                 // along the line through the centre
    std::array<float, 9> sizes{};
    bool glare = false;
    bool glare_band = false;
    float size_scale = 0.0f;
};
static_assert(sizeof(CoronaSpriteCall) == 312);

struct CoronaCamera {
    float near_depth = 0.0f;  // clip w range
    float far_depth = 0.0f;
    bool fog = false;
    float fog_start = 0.0f;  // clip w
    float fog_term_x = 0.0f;
    float fog_term_y = 0.0f;
};

// What became of one call, in call order.
struct CoronaDrawn {
    // Empty when drawn, else "no elements", "clipped in depth",
    // "clipped (1.5 squeeze)" or "fogged out".
    std::string status;
    std::int32_t screen_x = 0;  // console screen units
    std::int32_t screen_y = 0;
    std::int32_t probe_half_size = 0;
    float fog_factor = 1.0f;
    std::int32_t elements_drawn = 0;
    // Elements (and a glare band) left out: their texture is no PSMCT32
    // one, whose alpha takes the visibility; `left_out` names the last.
    std::int32_t elements_left_out = 0;
    std::string left_out{};
    std::int32_t glare = -1;
    std::int32_t visibility = -1;  // 0 to 255, set only when read back
};

// One call's probe.
struct CoronaProbe {
    std::uint64_t call = 0;
    std::uint32_t first_vertex = 0;
    std::int32_t screen_x = 0;
    std::int32_t screen_y = 0;
    std::int32_t clamped_x = 0;
    std::int32_t clamped_y = 0;
    std::int32_t half_size = 0;
};

// Device layout 5.
struct CoronaVertex {
    std::array<float, 4> position{};  // w = 1
    std::array<float, 2> uv{};
    std::array<float, 4> colour{};
    std::array<float, 4> parameters{};
};
static_assert(sizeof(CoronaVertex) == 56);

// The console's float-to-word conversion as the corona routine meets it:
// truncation, and "003781b0: cvt.w.s of a value out of range" for a NaN or a
// magnitude of 2^31 or more.
std::int32_t console_word(float value);

class CoronaRenderer {
public:
    // Built-in programs of the corona passes.
    static constexpr std::uint8_t kProbeProgram = 8;
    static constexpr std::uint8_t kReduceProgram = 9;
    static constexpr std::uint8_t kElementProgram = 10;

    explicit CoronaRenderer(SceneRenderer& scene);
    ~CoronaRenderer();
    CoronaRenderer(const CoronaRenderer&) = delete;
    CoronaRenderer& operator=(const CoronaRenderer&) = delete;

    std::vector<CoronaDrawn> draw(const std::vector<CoronaSpriteCall>& calls,
                                  const CoronaCamera& camera, bool read_back_visibility);
    // `mode` is the console's pixel storage mode, 0 for 32-bit colour.
    void set_element_texture(std::int64_t key, const Texture& image, std::int32_t mode);
    // Whether an element texture is registered under `key`.
    bool has_element_texture(std::int64_t key) const { return element_images_.count(key) != 0; }
    void reset_device();

    // The probes of the last draw (for the effects code's diagnostics).
    const std::vector<CoronaProbe>& probes() const { return probes_; }
    // The vertices of the last draw that reached the device: the probe
    // vertices, then the element vertices.
    const std::vector<CoronaVertex>& vertices() const { return probe_vertices_; }

private:
    struct ElementTexture {
        std::shared_ptr<gfx::Texture> texture;
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        std::int32_t mode = 0;
    };
    struct Impl;

    void create_states();
    void upload_element_texture(std::int64_t key);
    void ensure_reduce_target(std::uint32_t probe_count);

    SceneRenderer& scene_;
    gfx::CommandList list_;
    std::shared_ptr<gfx::Buffer> vertex_buffer_;
    std::uint64_t vertex_capacity_ = 0;
    std::shared_ptr<gfx::BlendState> blend_;
    std::shared_ptr<gfx::RasterState> raster_;
    std::shared_ptr<gfx::DepthState> probe_depth_;
    std::shared_ptr<gfx::DepthState> corona_depth_;
    std::shared_ptr<gfx::SamplerState> corona_sampler_;
    std::shared_ptr<gfx::SamplerState> element_sampler_;
    std::shared_ptr<gfx::Texture> reduce_target_;
    std::shared_ptr<gfx::Texture> read_back_;
    std::uint32_t reduce_width_ = 0;
    std::map<std::int64_t, ElementTexture> element_textures_;
    std::map<std::int64_t, Texture> element_images_;
    // Scratch kept between frames so a steady frame allocates nothing.
    std::vector<CoronaProbe> probes_;
    std::vector<CoronaVertex> probe_vertices_;
    std::vector<CoronaVertex> element_vertices_;
    struct Batch {
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        gfx::Texture* texture = nullptr;
    };
    std::vector<Batch> batches_;
    std::vector<gfx::Texture*> quad_textures_;  // per element quad
};

}  // namespace tovik

#pragma once
// Resources and fixed-function state objects of the graphics device, with the
// descriptions they are created from. Every renderer creates these through a
// `tovik::gfx::Device` and holds them by shared ownership; the device that
// made a resource decides when its platform object really goes.

#include <array>
#include <cstdint>

namespace tovik::gfx {

// Common base of everything a command record can point at, so that a back
// end can tell a buffer from a texture or a state before it trusts a record.
class Resource {
public:
    virtual ~Resource() = 0;
};

// Texture format codes; 0 and codes above 7 are invalid.
inline constexpr std::uint8_t format_rgba8 = 1;
inline constexpr std::uint8_t format_bgra8 = 2;
inline constexpr std::uint8_t format_r8 = 3;
inline constexpr std::uint8_t format_r32f = 4;
inline constexpr std::uint8_t format_d24s8 = 5;
inline constexpr std::uint8_t format_bc1 = 6;
inline constexpr std::uint8_t format_bc3 = 7;

// Usage codes of buffers and textures; any other value counts as default.
inline constexpr std::uint8_t usage_immutable = 0;
inline constexpr std::uint8_t usage_default = 1;
inline constexpr std::uint8_t usage_dynamic = 2;
inline constexpr std::uint8_t usage_staging = 3;

// Bind flags; other bits are ignored.
inline constexpr std::uint32_t bind_vertex = 0x01;
inline constexpr std::uint32_t bind_index = 0x02;
inline constexpr std::uint32_t bind_constant = 0x04;
inline constexpr std::uint32_t bind_sampled = 0x08;
inline constexpr std::uint32_t bind_render_target = 0x10;
inline constexpr std::uint32_t bind_depth = 0x20;

struct BufferDesc {
    std::uint64_t size = 0;
    std::uint8_t usage = usage_default;
    std::uint32_t bind = 0;
};

struct TextureDesc {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 1;
    std::uint32_t array_layers = 1;
    std::uint8_t format = format_rgba8;
    std::uint8_t usage = usage_default;
    std::uint32_t bind = 0;
    std::uint32_t samples = 1;
};

// The initial contents of one mip level.
struct SubresourceData {
    const void* data = nullptr;
    std::uint32_t row_pitch = 0;
};

// Step labels of texture creation. The creation label is also the texture's
// name; a null creation label names it "unnamed texture".
struct TextureLabels {
    const char* create = nullptr;
    const char* target_view = nullptr;
    const char* sampled_view = nullptr;
    const char* depth_view = nullptr;
};

// Blend factor codes; any other code counts as one.
inline constexpr std::uint8_t blend_zero = 0;
inline constexpr std::uint8_t blend_one = 1;
inline constexpr std::uint8_t blend_src_alpha = 2;
inline constexpr std::uint8_t blend_inv_src_alpha = 3;
inline constexpr std::uint8_t blend_factor = 4;
inline constexpr std::uint8_t blend_inv_factor = 5;
// Blend operation codes; any other code adds.
inline constexpr std::uint8_t blend_op_add = 0;
inline constexpr std::uint8_t blend_op_reverse_subtract = 1;

struct BlendTargetDesc {
    bool enable = false;
    std::uint8_t src_color = blend_one;
    std::uint8_t dst_color = blend_zero;
    std::uint8_t color_op = blend_op_add;
    std::uint8_t src_alpha = blend_one;
    std::uint8_t dst_alpha = blend_zero;
    std::uint8_t alpha_op = blend_op_add;
    std::uint8_t write_mask = 0x0F;  // bit 0 red, 1 green, 2 blue, 3 alpha
};

struct BlendDesc {
    // False: targets[0] applies to every colour target; true: targets[0] and
    // targets[1] apply to colour targets 0 and 1.
    bool two_targets = false;
    std::array<BlendTargetDesc, 2> targets{};
};

// Depth compare codes; anything above 2 compares "always".
inline constexpr std::uint8_t compare_never = 0;
inline constexpr std::uint8_t compare_less = 1;
inline constexpr std::uint8_t compare_less_equal = 2;
inline constexpr std::uint8_t compare_always = 3;

struct DepthDesc {
    bool test = true;
    bool write = true;
    std::uint8_t compare = compare_less;
};

// A created raster state never culls; the null state culls back faces.
struct RasterDesc {
    bool wireframe = false;
};

// Sampler filters; any other value filters linearly.
inline constexpr std::uint8_t filter_linear = 0;
inline constexpr std::uint8_t filter_point = 1;
inline constexpr std::uint8_t filter_point_min_linear_mag = 2;

struct SamplerDesc {
    std::uint8_t filter = filter_linear;
    bool clamp = false;  // false wraps all three coordinates
    float max_lod = 0.0f;
    bool compare_always = false;
};

struct Capabilities {
    bool gpu_skinning = false;     // the skinned programs 11 and 12 may be used
    bool block_compressed = false; // formats 6 and 7 may be created
};

class Buffer : public Resource {
public:
    explicit Buffer(const BufferDesc& desc) : desc_(desc) {}
    ~Buffer() override = 0;
    const BufferDesc& desc() const { return desc_; }

private:
    BufferDesc desc_;
};

class Texture : public Resource {
public:
    explicit Texture(const TextureDesc& desc) : desc_(desc) {}
    ~Texture() override = 0;
    const TextureDesc& desc() const { return desc_; }

private:
    TextureDesc desc_;
};

class BlendState : public Resource {
public:
    ~BlendState() override = 0;
};

class DepthState : public Resource {
public:
    ~DepthState() override = 0;
};

class RasterState : public Resource {
public:
    ~RasterState() override = 0;
};

class SamplerState : public Resource {
public:
    ~SamplerState() override = 0;
};

// How the texels of a format lie in memory: block-compressed formats keep
// 4 x 4 blocks, the others one texel per unit.
struct FormatLayout {
    std::uint32_t unit_bytes = 0;  // bytes of a texel or of a block
    std::uint32_t block = 1;       // 4 for block-compressed formats
};

// Throws "gfx: unknown texture format code N." for an invalid code.
FormatLayout format_layout(std::uint8_t format);
// Bytes of one row of texels (or of blocks) `width` texels wide.
std::uint64_t format_row_bytes(std::uint8_t format, std::uint32_t width);
// Rows of texels (or of blocks) of an image `height` texels high.
std::uint32_t format_rows(std::uint8_t format, std::uint32_t height);
// Width or height of mip level `mip` of an extent (never below 1).
std::uint32_t mip_extent(std::uint32_t extent, std::uint32_t mip);

}  // namespace tovik::gfx

#pragma once
// The built-in programs in SPIR-V 1.3 form for the Vulkan back end, indexed
// like the HLSL table, with the one descriptor set layout all of them share.
// Resources lie in descriptor set 0: constant buffer b<n> at binding n,
// texture t<n> at 16 + n, sampler s<n> at 32 + n.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovik::gfx {

struct SpirvStage {
    const std::uint32_t* words = nullptr;  // null for an absent stage
    std::size_t word_count = 0;
    const char* entry = nullptr;
};

struct SpirvInput {
    const char* semantic;  // "POSITION", "TEXCOORD", ...
    std::uint32_t semantic_index;
    std::uint32_t location;
};

struct SpirvProgram {
    SpirvStage vertex;
    SpirvStage geometry;  // only program 2 has one
    SpirvStage pixel;
    std::span<const SpirvInput> inputs;
};

enum class DescriptorKind : std::uint8_t { uniform_buffer, sampled_image, sampler };

inline constexpr std::uint8_t shader_stage_vertex = 0x01;
inline constexpr std::uint8_t shader_stage_geometry = 0x02;
inline constexpr std::uint8_t shader_stage_pixel = 0x04;

struct DescriptorBinding {
    std::uint32_t binding;
    DescriptorKind kind;
    std::uint8_t stages;  // shader_stage_* flags that may use it
};

inline constexpr std::uint32_t constant_buffer_binding_base = 0;
inline constexpr std::uint32_t texture_binding_base = 16;
inline constexpr std::uint32_t sampler_binding_base = 32;

// Entry n for n below 13; "gfx vulkan: no such shader program" otherwise.
const SpirvProgram& spirv_program(std::uint8_t program);
// The ten bindings of the shared descriptor set layout, in binding order.
std::span<const DescriptorBinding> descriptor_bindings();

}  // namespace tovik::gfx

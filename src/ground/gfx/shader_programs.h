#pragma once
// The thirteen built-in shader programs and seven vertex layouts every back
// end draws with, chosen by number in set_program. The HLSL texts are what
// the Direct3D 11 back end compiles at run time; spirv_programs.h holds the
// same programs compiled for Vulkan.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovik::gfx {

struct ShaderProgramDesc {
    const char* source;
    std::size_t source_length;
    const char* source_name;  // the name the source is compiled under
    const char* vertex_entry;
    const char* geometry_entry;  // null without a geometry stage
    const char* pixel_entry;
    const char* compile_label;
    const char* failure_prefix;  // put before the compiler's messages
    const char* vertex_label;
    const char* geometry_label;  // null without a geometry stage
    const char* pixel_label;
};

inline constexpr std::uint8_t vertex_layout_count = 7;

enum class VertexFormat : std::uint8_t {
    float2,
    float3,
    float4,
    ubyte4,  // four unsigned 8-bit integers (bone indices)
};

std::uint32_t vertex_format_size(VertexFormat format);

struct VertexElement {
    const char* semantic;  // "POSITION", "TEXCOORD", ...
    std::uint32_t semantic_index;
    VertexFormat format;
    std::uint32_t offset;  // bytes within a vertex, stream 0, per vertex
};

struct VertexLayout {
    const char* label;  // step label of creating the layout
    std::span<const VertexElement> elements;
    std::uint32_t stride;
};

// Entry n for n below 13; "gfx: no such shader program" otherwise.
const ShaderProgramDesc& shader_program(std::uint8_t program);
// Layout n for n below 7; "gfx: no such vertex layout" otherwise.
const VertexLayout& vertex_layout(std::uint8_t layout);
// The vertex layout a program reads (made once per device and shared).
std::uint8_t program_vertex_layout(std::uint8_t program);
// The program whose pixel stage a program shares and must be built first
// (0 for 11, 1 for 12); the program itself for the others.
std::uint8_t program_pixel_owner(std::uint8_t program);

}  // namespace tovik::gfx

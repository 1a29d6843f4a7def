/*
 * Serves shader program descriptions and vertex layouts from constant tables, looked up by small
 * numbers. A program number selects a row of the program table and, through a parallel table, the
 * number of the layout its vertex stage reads: program 5 leads to layout 3, whose stride is 40
 * bytes. The tables are tied together only by position, so a reordering must reach both of them
 * and the two special cases that name pixel owners. Numbers out of range throw std::runtime_error,
 * and returned references stay valid for the rest of the run.
 */
#include "shader_programs.h"

#include <array>
#include <stdexcept>

#include "builtin_shader_data.h"
#include "gfx_device.h"

namespace tovik::gfx {
namespace {

namespace b = builtin;

// Programs 0, 1, 2, 11 and 12 share this name, compile label and failure prefix, so those texts
// alone do not tell which of the five failed; the vertex entry differs in each.
constexpr const char* model_name = "native_preview_shader";
constexpr const char* model_compile = "Compile native preview shader";
constexpr const char* model_failure = "Native preview shader compilation failed: ";
constexpr const char* particle_compile = "Compile particle shader";
constexpr const char* particle_failure = "Particle shader compilation failed: ";
constexpr const char* corona_compile = "Compile corona shader";
constexpr const char* corona_failure = "Corona shader compilation failed: ";
constexpr const char* corona_vertex = "Create corona vertex shader";
constexpr const char* corona_pixel = "Create corona pixel shader";

// A row's position is its program number. std::array accepts fewer rows than program_count and
// zero-fills the rest, so raising the count without adding a row still compiles and leaves null
// source and entry pointers, while a surplus row is a compile error.
const std::array<ShaderProgramDesc, program_count>& programs() {
    static const std::array<ShaderProgramDesc, program_count> table = {{
        {b::model_source, b::model_source_length, model_name, "vertexMain", nullptr, "pixelMain",
         model_compile, model_failure, "Create vertex shader", nullptr, "Create pixel shader"},
        {b::shadow_source, b::shadow_source_length, model_name, "bufferVertex", nullptr,
         "bufferPixel", model_compile, model_failure, "Create shadow buffer vertex shader", nullptr,
         "Create shadow buffer pixel shader"},
        {b::shadow_source, b::shadow_source_length, model_name, "passVertex", "passGeometry",
         "passPixel", model_compile, model_failure, "Create shadow pass vertex shader",
         "Create shadow pass geometry shader", "Create shadow pass pixel shader"},
        {b::gui_source, b::gui_source_length, "gui_shader", "vs_main", nullptr, "ps_main",
         "Compile GUI shader", "GUI shader compilation failed: ", "Create GUI vertex shader",
         nullptr, "Create GUI pixel shader"},
        {b::particle_source, b::particle_source_length, "particle_shader", "vs_main", nullptr,
         "ps_main", particle_compile, particle_failure, "Create particle vertex shader", nullptr,
         "Create particle pixel shader"},
        {b::particle_source, b::particle_source_length, "particle_shader", "vs_clip", nullptr,
         "ps_main", particle_compile, particle_failure, "Create shatter vertex shader", nullptr,
         "Create particle pixel shader"},
        {b::particle_source, b::particle_source_length, "particle_shader", "vs_haze", nullptr,
         "ps_haze", particle_compile, particle_failure, "Create heat-haze vertex shader", nullptr,
         "Create heat-haze pixel shader"},
        {b::particle_source, b::particle_source_length, "particle_shader", "vs_main", nullptr,
         "ps_copy", particle_compile, particle_failure, "Create particle vertex shader", nullptr,
         "Create ScreenFxBuf copy shader"},
        {b::corona_source, b::corona_source_length, "corona_shader", "vs_main", nullptr,
         "ps_probe", corona_compile, corona_failure, corona_vertex, nullptr, corona_pixel},
        {b::corona_source, b::corona_source_length, "corona_shader", "vs_main", nullptr,
         "ps_reduce", corona_compile, corona_failure, corona_vertex, nullptr, corona_pixel},
        {b::corona_source, b::corona_source_length, "corona_shader", "vs_main", nullptr,
         "ps_element", corona_compile, corona_failure, corona_vertex, nullptr, corona_pixel},
        {b::model_skinned_source, b::model_skinned_source_length, model_name, "vertexSkinned",
         nullptr, "pixelMain", model_compile, model_failure, "Create skinned vertex shader",
         nullptr, "Create pixel shader"},
        {b::shadow_skinned_source, b::shadow_skinned_source_length, model_name, "bufferSkinned",
         nullptr, "bufferPixel", model_compile, model_failure,
         "Create skinned shadow buffer vertex shader", nullptr, "Create shadow buffer pixel shader"},
    }};
    return table;
}

// Offsets are running sums with no padding: 12 + 12 + 8 + 16 puts the last element at 48, and its
// 12 bytes end at the stride of 60. Changing a format moves every later offset and the stride.
constexpr VertexElement model_elements[] = {
    {"POSITION", 0, VertexFormat::float3, 0},  {"NORMAL", 0, VertexFormat::float3, 12},
    {"TEXCOORD", 0, VertexFormat::float2, 24}, {"COLOR", 0, VertexFormat::float4, 32},
    {"TEXCOORD", 1, VertexFormat::float3, 48},
};
constexpr VertexElement gui_elements[] = {
    {"POSITION", 0, VertexFormat::float2, 0},
    {"TEXCOORD", 0, VertexFormat::float2, 8},
    {"COLOR", 0, VertexFormat::float4, 16},
    {"TEXCOORD", 1, VertexFormat::float2, 32},
};
constexpr VertexElement particle_elements[] = {
    {"POSITION", 0, VertexFormat::float3, 0},
    {"TEXCOORD", 0, VertexFormat::float2, 12},
    {"COLOR", 0, VertexFormat::float4, 20},
};
// The semantics match the particle layout, but the four-component position pushes the later
// elements back by 4 bytes, so vertices packed for one layout cannot be read through the other.
constexpr VertexElement shatter_elements[] = {
    {"POSITION", 0, VertexFormat::float4, 0},
    {"TEXCOORD", 0, VertexFormat::float2, 16},
    {"COLOR", 0, VertexFormat::float4, 24},
};
// COLOR follows the second TEXCOORD here, at 28, whereas the GUI and corona layouts put COLOR
// first.
constexpr VertexElement haze_elements[] = {
    {"POSITION", 0, VertexFormat::float3, 0},
    {"TEXCOORD", 0, VertexFormat::float2, 12},
    {"TEXCOORD", 1, VertexFormat::float2, 20},
    {"COLOR", 0, VertexFormat::float4, 28},
};
constexpr VertexElement corona_elements[] = {
    {"POSITION", 0, VertexFormat::float4, 0},
    {"TEXCOORD", 0, VertexFormat::float2, 16},
    {"COLOR", 0, VertexFormat::float4, 24},
    {"TEXCOORD", 1, VertexFormat::float4, 40},
};
// Two sets of four indices and four weights give room for eight bone influences per vertex. A set
// of indices takes 4 bytes and a set of weights 16, so the weights start at 32 + 4 + 4 = 40.
constexpr VertexElement skinned_elements[] = {
    {"POSITION", 0, VertexFormat::float3, 0},      {"NORMAL", 0, VertexFormat::float3, 12},
    {"TEXCOORD", 0, VertexFormat::float2, 24},     {"BLENDINDICES", 0, VertexFormat::ubyte4, 32},
    {"BLENDINDICES", 1, VertexFormat::ubyte4, 36}, {"BLENDWEIGHT", 0, VertexFormat::float4, 40},
    {"BLENDWEIGHT", 1, VertexFormat::float4, 56},
};

// The index is the layout number used in program_layouts. Strides are written by hand and equal
// the end of the last element, such as 40 + 16 = 56 for corona.
const std::array<VertexLayout, vertex_layout_count> layouts = {{
    {"Create model vertex layout", model_elements, 60},
    {"Create GUI input layout", gui_elements, 40},
    {"Create particle input layout", particle_elements, 36},
    {"Create shatter input layout", shatter_elements, 40},
    {"Create heat-haze input layout", haze_elements, 44},
    {"Create corona input layout", corona_elements, 56},
    {"Create skinned model input layout", skinned_elements, 72},
}};

// Entry n belongs to program n. Program 7 reads layout 2 like program 4 because both run vs_main
// of the particle source. An omitted entry would silently become 0, the model layout.
constexpr std::array<std::uint8_t, program_count> program_layouts = {0, 0, 0, 1, 2, 3, 4,
                                                                     2, 5, 5, 5, 6, 6};

}  // namespace

std::uint32_t vertex_format_size(VertexFormat format) {
    switch (format) {
        case VertexFormat::float2:
            return 8;
        case VertexFormat::float3:
            return 12;
        case VertexFormat::float4:
            return 16;
        case VertexFormat::ubyte4:
            return 4;
    }
    // Reached only by a value outside the enumeration. With no default case above, compilers can
    // warn when a new format is left unhandled.
    return 0;
}

const ShaderProgramDesc& shader_program(std::uint8_t program) {
    // The number is unsigned, so an upper bound is enough; operator[] of std::array does no
    // checking that can be relied on.
    if (program >= program_count) throw std::runtime_error("gfx: no such shader program");
    return programs()[program];
}

const VertexLayout& vertex_layout(std::uint8_t layout) {
    if (layout >= vertex_layout_count) throw std::runtime_error("gfx: no such vertex layout");
    return layouts[layout];
}

std::uint8_t program_vertex_layout(std::uint8_t program) {
    if (program >= program_count) throw std::runtime_error("gfx: no such shader program");
    return program_layouts[program];
}

// Owners map to themselves, so one lookup finds the owner and there are no chains to follow.
// Program 5 names the same source and pixel entry as program 4 but still counts as its own owner.
std::uint8_t program_pixel_owner(std::uint8_t program) {
    if (program >= program_count) throw std::runtime_error("gfx: no such shader program");
    if (program == 11) return 0;
    if (program == 12) return 1;
    return program;
}

}  // namespace tovik::gfx

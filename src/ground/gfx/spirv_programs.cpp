/*
 * Holds the SPIR-V counterpart of the program table, with the same numbering as
 * shader_programs.cpp, plus the one descriptor binding list used for all programs. Each row joins
 * its stages with a list of vertex inputs identified by semantic and index, the same pair that
 * names elements in the vertex layouts. A program added, removed or moved in one table has to
 * change in the other too, since only the position links them.
 */
#include "spirv_programs.h"

#include <array>
#include <stdexcept>

#include "builtin_shader_data.h"
#include "gfx_device.h"

namespace tovik::gfx {
namespace {

// Builds a stage from pasted names: TOVIK_STAGE(gui, vs_main) yields builtin::spirv_gui_vs_main,
// its _words companion and the string "vs_main". A misspelt entry therefore fails to compile.
#define TOVIK_STAGE(source, entry) \
    SpirvStage { builtin::spirv_##source##_##entry, builtin::spirv_##source##_##entry##_words, #entry }

constexpr SpirvInput model_inputs[] = {
    {"POSITION", 0, 0}, {"NORMAL", 0, 1}, {"TEXCOORD", 0, 2}, {"COLOR", 0, 3}, {"TEXCOORD", 1, 4},
};
// Program 1 uses vertex layout 0 but leaves out NORMAL, so the numbers skip 1 and still agree with
// model_inputs.
constexpr SpirvInput buffer_inputs[] = {{"POSITION", 0, 0}, {"TEXCOORD", 0, 2}, {"COLOR", 0, 3}};
constexpr SpirvInput pass_inputs[] = {{"POSITION", 0, 0}, {"NORMAL", 0, 1}};
constexpr SpirvInput gui_inputs[] = {
    {"POSITION", 0, 0}, {"TEXCOORD", 0, 1}, {"COLOR", 0, 2}, {"TEXCOORD", 1, 3}};
// Serves programs 4, 5 and 7, although 5 reads a wider position; formats and offsets are not
// listed here.
constexpr SpirvInput particle_inputs[] = {{"POSITION", 0, 0}, {"TEXCOORD", 0, 1}, {"COLOR", 0, 2}};
constexpr SpirvInput haze_inputs[] = {
    {"POSITION", 0, 0}, {"TEXCOORD", 0, 1}, {"TEXCOORD", 1, 2}, {"COLOR", 0, 3}};
constexpr SpirvInput corona_inputs[] = {
    {"POSITION", 0, 0}, {"TEXCOORD", 0, 1}, {"COLOR", 0, 2}, {"TEXCOORD", 1, 3}};
constexpr SpirvInput skinned_inputs[] = {
    {"POSITION", 0, 0},     {"NORMAL", 0, 1},      {"TEXCOORD", 0, 2},   {"BLENDINDICES", 0, 3},
    {"BLENDINDICES", 1, 4}, {"BLENDWEIGHT", 0, 5}, {"BLENDWEIGHT", 1, 6},
};

// Empty braces stand for the absent geometry stage; only program 2 has one. Programs 11 and 12
// take their pixel stages from programs 0 and 1, in line with program_pixel_owner.
const std::array<SpirvProgram, program_count>& spirv_programs_programs() {
    // Programs that share a stage point at the same words.
    static const std::array<SpirvProgram, program_count> table = {{
        {TOVIK_STAGE(model, vertexMain), {}, TOVIK_STAGE(model, pixelMain), model_inputs},
        {TOVIK_STAGE(shadow, bufferVertex), {}, TOVIK_STAGE(shadow, bufferPixel), buffer_inputs},
        {TOVIK_STAGE(shadow, passVertex), TOVIK_STAGE(shadow, passGeometry),
         TOVIK_STAGE(shadow, passPixel), pass_inputs},
        {TOVIK_STAGE(gui, vs_main), {}, TOVIK_STAGE(gui, ps_main), gui_inputs},
        {TOVIK_STAGE(particle, vs_main), {}, TOVIK_STAGE(particle, ps_main), particle_inputs},
        {TOVIK_STAGE(particle, vs_clip), {}, TOVIK_STAGE(particle, ps_main), particle_inputs},
        {TOVIK_STAGE(particle, vs_haze), {}, TOVIK_STAGE(particle, ps_haze), haze_inputs},
        {TOVIK_STAGE(particle, vs_main), {}, TOVIK_STAGE(particle, ps_copy), particle_inputs},
        {TOVIK_STAGE(corona, vs_main), {}, TOVIK_STAGE(corona, ps_probe), corona_inputs},
        {TOVIK_STAGE(corona, vs_main), {}, TOVIK_STAGE(corona, ps_reduce), corona_inputs},
        {TOVIK_STAGE(corona, vs_main), {}, TOVIK_STAGE(corona, ps_element), corona_inputs},
        {TOVIK_STAGE(model_skinned, vertexSkinned), {}, TOVIK_STAGE(model, pixelMain),
         skinned_inputs},
        {TOVIK_STAGE(shadow_skinned, bufferSkinned), {}, TOVIK_STAGE(shadow, bufferPixel),
         skinned_inputs},
    }};
    return table;
}

#undef TOVIK_STAGE

constexpr std::uint8_t all_stages = shader_stage_vertex | shader_stage_geometry | shader_stage_pixel;

// Vulkan bindings in a set share one number space, so each kind gets its own range: buffers from
// 0, images from 16, samplers from 32. The third image is thus binding 18. Images and samplers are
// visible to the pixel stage only, so sampling in a vertex shader would need wider stage flags.
constexpr DescriptorBinding bindings[] = {
    {0, DescriptorKind::uniform_buffer, all_stages},
    {1, DescriptorKind::uniform_buffer, all_stages},
    {2, DescriptorKind::uniform_buffer, all_stages},
    {3, DescriptorKind::uniform_buffer, all_stages},
    {16, DescriptorKind::sampled_image, shader_stage_pixel},
    {17, DescriptorKind::sampled_image, shader_stage_pixel},
    {18, DescriptorKind::sampled_image, shader_stage_pixel},
    {19, DescriptorKind::sampled_image, shader_stage_pixel},
    {32, DescriptorKind::sampler, shader_stage_pixel},
    {33, DescriptorKind::sampler, shader_stage_pixel},
};

}  // namespace

const SpirvProgram& spirv_program(std::uint8_t program) {
    if (program >= program_count) throw std::runtime_error("gfx vulkan: no such shader program");
    return spirv_programs_programs()[program];
}

// The span views a static array, so callers may keep it.
std::span<const DescriptorBinding> descriptor_bindings() { return bindings; }

}  // namespace tovik::gfx

#pragma once
// Programs, pipelines and the state a draw needs: shader modules, the one
// descriptor set layout, the pipeline cache, render passes and the step
// that binds everything before a draw.

#include <cstdint>

#include "vulkan_core.h"

namespace tovik::gfx::vulkan {

// The push-descriptor set layout and the pipeline layout all programs share.
void create_layouts(Core& core);
VkShaderModule shader_module(Core& core, const std::uint32_t* words, std::size_t count);
// Builds the modules of a program once and marks it prepared.
void prepare_program(Core& core, std::uint8_t program);
VkPipeline pipeline_for(Core& core, std::uint8_t program);
// Begins dynamic rendering on the given targets; false without any target.
bool begin_pass(Core& core, const std::array<Bindings::Target, 2>& colour, std::uint32_t count,
                VkTex* depth);
// Binds what the draw needs; false when the draw is to be skipped.
bool prepare_draw(Core& core, bool indexed);

// Vulkan forms of the interface's codes.
VkBlendFactor blend_factor_of(std::uint8_t code);
VkCompareOp compare_of(std::uint8_t code);

}  // namespace tovik::gfx::vulkan

/*
 * Turns the bindings held in Core into Vulkan objects and commands: layouts and shader modules
 * first, then cached pipelines, render passes and the state of each draw. A draw enters through
 * prepare_draw, which first makes sure a pass is open on the current targets, then looks up a
 * pipeline, then records dynamic state, descriptors and vertex buffers. Two records in Core drive
 * this: core.bindings holds what is wanted, with dirty flags, and core.sent holds what was last
 * recorded, so a command is skipped when both agree. create_layouts has to run before the first
 * pipeline or draw, since both use core.pipeline_layout. Pipelines are cached by a key, so state
 * that is neither in that key nor dynamic must stay the same for all pipelines of a program.
 */
#include "vulkan_pipelines.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "shader_programs.h"
#include "spirv_programs.h"
#include "vulkan_resources.h"

namespace tovik::gfx::vulkan {
namespace {

// Translates bit by bit, so a set of stages stays a set: vertex and pixel together give VERTEX_BIT
// | FRAGMENT_BIT. Bits other than these three are dropped.
VkShaderStageFlags stages_of(std::uint8_t flags) {
    VkShaderStageFlags stages = 0;
    if (flags & shader_stage_vertex) stages |= VK_SHADER_STAGE_VERTEX_BIT;
    if (flags & shader_stage_geometry) stages |= VK_SHADER_STAGE_GEOMETRY_BIT;
    if (flags & shader_stage_pixel) stages |= VK_SHADER_STAGE_FRAGMENT_BIT;
    return stages;
}

VkFormat vertex_format_of(VertexFormat format) {
    switch (format) {
        case VertexFormat::float2: return VK_FORMAT_R32G32_SFLOAT;
        case VertexFormat::float3: return VK_FORMAT_R32G32B32_SFLOAT;
        case VertexFormat::float4: return VK_FORMAT_R32G32B32A32_SFLOAT;
        case VertexFormat::ubyte4: return VK_FORMAT_R8G8B8A8_UINT;
    }
    // Reached only for a value outside the cases above; a new VertexFormat needs its own case, or
    // its attribute gets an undefined format.
    return VK_FORMAT_UNDEFINED;
}

// Blend state of one colour attachment in Vulkan terms, used both for baking into a pipeline and
// for the dynamic blend commands. The defaults are what a draw gets with no blend state bound:
// blending off and all four channels written.
struct BlendTarget {
    VkBool32 enable = VK_FALSE;
    VkColorBlendEquationEXT equation{VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                                     VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD};
    VkColorComponentFlags write_mask = 0xF;
    bool uses_constant = false;
};

// Resolves the blend state for attachment `index`. Unless the description has two_targets set, its
// first entry serves both attachments, so index 1 then gives the same result as index 0.
BlendTarget blend_target(const VkBlend* blend, std::uint32_t index) {
    BlendTarget t;
    if (!blend) return t;
    const BlendDesc& d = blend->desc();
    const BlendTargetDesc& src = d.two_targets ? d.targets[index] : d.targets[0];
    // Every code other than reverse subtract becomes ADD.
    const auto op = [](std::uint8_t code) {
        return code == blend_op_reverse_subtract ? VK_BLEND_OP_REVERSE_SUBTRACT : VK_BLEND_OP_ADD;
    };
    t.enable = src.enable ? VK_TRUE : VK_FALSE;
    t.equation = {blend_factor_of(src.src_color), blend_factor_of(src.dst_color), op(src.color_op),
                  blend_factor_of(src.src_alpha), blend_factor_of(src.dst_alpha), op(src.alpha_op)};
    // The bits pass through untranslated, so the description must use Vulkan's order: red 1, green
    // 2, blue 4, alpha 8. A mask of 0x7 writes colour and leaves alpha alone; bits above the
    // fourth are cut off.
    t.write_mask = src.write_mask & 0xF;
    for (std::uint8_t f : {src.src_color, src.dst_color, src.src_alpha, src.dst_alpha}) {
        // The constant matters only while blending is on. With blending disabled this stays false
        // even if a factor names it, and prepare_draw then need not send the blend constants.
        if (f == blend_factor || f == blend_inv_factor) t.uses_constant = src.enable;
    }
    return t;
}

// A byte compare is enough because the struct is six 32-bit enums with no padding between them.
bool same_equation(const VkColorBlendEquationEXT& a, const VkColorBlendEquationEXT& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Collects the state that selects a pipeline from the current bindings. Whatever pipeline_for
// bakes in from the bindings must either appear here or be in its dynamic state list; otherwise a
// cached pipeline would be reused with the wrong state.
PipelineKey key_for(Core& core, std::uint8_t program) {
    const Bindings& b = core.bindings;
    PipelineKey key;
    key.program = program;
    key.colour_targets = static_cast<std::uint8_t>(b.colour_count);
    // Interned ids start at 1, so 0 is free to mean "no blend state". With dynamic blending the
    // state is recorded per draw, and a constant 0 keeps blend changes from multiplying pipelines.
    // Otherwise two blend objects with equal descriptions share an id and so a pipeline.
    key.blend = core.dynamic_blend || !b.blend ? 0 : b.blend->id();
    key.wireframe = b.raster && b.raster->desc().wireframe;
    if (b.colour_count > 0) key.colour_format0 = b.colour[0].texture->format;
    if (b.colour_count > 1) key.colour_format1 = b.colour[1].texture->format;
    if (b.depth) {
        key.depth_format = b.depth->format;
        key.depth_stencil = b.depth->has_stencil();
    }
    return key;
}

}  // namespace

// Serves colour and alpha factors alike: in an alpha equation Vulkan takes the alpha component of
// CONSTANT_COLOR. Codes not listed become ONE.
VkBlendFactor blend_factor_of(std::uint8_t code) {
    switch (code) {
        case blend_zero: return VK_BLEND_FACTOR_ZERO;
        case blend_src_alpha: return VK_BLEND_FACTOR_SRC_ALPHA;
        case blend_inv_src_alpha: return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case blend_factor: return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case blend_inv_factor: return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
        default: return VK_BLEND_FACTOR_ONE;
    }
}

// Codes not listed become ALWAYS, so such a depth test passes every fragment.
VkCompareOp compare_of(std::uint8_t code) {
    switch (code) {
        case compare_never: return VK_COMPARE_OP_NEVER;
        case compare_less: return VK_COMPARE_OP_LESS;
        case compare_less_equal: return VK_COMPARE_OP_LESS_OR_EQUAL;
        default: return VK_COMPARE_OP_ALWAYS;
    }
}

// Makes one set layout covering the bindings of all programs, and a pipeline layout with that set
// as set 0. Because every pipeline shares it, descriptors already pushed remain usable when
// another pipeline is bound.
void create_layouts(Core& core) {
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (const DescriptorBinding& d : descriptor_bindings()) {
        VkDescriptorSetLayoutBinding b{};
        // These numbers must agree with the binding bases that prepare_draw adds its slot numbers
        // to.
        b.binding = d.binding;
        b.descriptorCount = 1;
        b.descriptorType = d.kind == DescriptorKind::uniform_buffer ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                           : d.kind == DescriptorKind::sampled_image ? VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE
                                                                     : VK_DESCRIPTOR_TYPE_SAMPLER;
        b.stageFlags = stages_of(d.stages);
        bindings.push_back(b);
    }
    VkDescriptorSetLayoutCreateInfo set{};
    set.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    // Descriptors of this set are written straight into the command buffer by prepare_draw, so no
    // descriptor pool or allocated set is involved.
    set.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_PUSH_DESCRIPTOR_BIT_KHR;
    set.bindingCount = static_cast<std::uint32_t>(bindings.size());
    set.pBindings = bindings.data();
    core.check(core.fn.vkCreateDescriptorSetLayout(core.device, &set, nullptr, &core.set_layout),
               "Create the descriptor set layout");
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 1;
    // The set layout has to exist by now, as the pipeline layout is built from its handle.
    layout.pSetLayouts = &core.set_layout;
    core.check(core.fn.vkCreatePipelineLayout(core.device, &layout, nullptr, &core.pipeline_layout),
               "Create the pipeline layout");
}

// Returns the module for a block of SPIR-V, creating it on first use. The cache is keyed by the
// address of the words, not their content, so the words must stay in place, unchanged, for as long
// as core.modules is used. The cache holds the module; callers must not destroy it.
VkShaderModule shader_module(Core& core, const std::uint32_t* words, std::size_t count) {
    auto found = core.modules.find(words);
    if (found != core.modules.end()) return found->second;
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan wants the size in bytes, while `count` is in 32-bit words: 300 words give 1200.
    info.codeSize = count * sizeof(std::uint32_t);
    info.pCode = words;
    VkShaderModule module = VK_NULL_HANDLE;
    // The module is not in core.modules yet when the result is checked, so check_made is handed
    // the means to destroy it.
    core.check_made(core.fn.vkCreateShaderModule(core.device, &info, nullptr, &module),
                    "Create a shader module", module, [&core](VkShaderModule m) {
                        core.fn.vkDestroyShaderModule(core.device, m, nullptr);
                    });
    core.modules.emplace(words, module);
    return module;
}

void prepare_program(Core& core, std::uint8_t program) {
    core.enter("Prepare a program");
    const SpirvProgram& p = spirv_program(program);
    if (core.prepared[program]) return;
    shader_module(core, p.vertex.words, p.vertex.word_count);
    // The geometry stage is optional and marked absent by null words; the vertex and pixel stages
    // are taken as present.
    if (p.geometry.words) shader_module(core, p.geometry.words, p.geometry.word_count);
    shader_module(core, p.pixel.words, p.pixel.word_count);
    // Set last: if creating a module throws, the program stays unprepared, and a later call finds
    // the modules already made in the cache and goes on from there.
    core.prepared[program] = true;
}

// Returns the cached pipeline for the program and current bindings, or builds one. The build reads
// core.bindings again after the key is made, so the bindings must not change in between. The cache
// keeps the pipeline, and a program that was never prepared gets its modules here, at its first
// draw.
VkPipeline pipeline_for(Core& core, std::uint8_t program) {
    const PipelineKey key = key_for(core, program);
    ++core.counters.pipeline_lookups;
    auto found = core.pipelines.find(key);
    if (found != core.pipelines.end()) return found->second;

    const SpirvProgram& p = spirv_program(program);
    std::vector<VkPipelineShaderStageCreateInfo> stages;
    auto add_stage = [&](const SpirvStage& stage, VkShaderStageFlagBits bit) {
        if (!stage.words) return;
        VkPipelineShaderStageCreateInfo s{};
        s.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        s.stage = bit;
        // Goes through the module cache, so a prepared program costs no module creation here.
        s.module = shader_module(core, stage.words, stage.word_count);
        s.pName = stage.entry;
        stages.push_back(s);
    };
    add_stage(p.vertex, VK_SHADER_STAGE_VERTEX_BIT);
    add_stage(p.geometry, VK_SHADER_STAGE_GEOMETRY_BIT);
    add_stage(p.pixel, VK_SHADER_STAGE_FRAGMENT_BIT);

    const VertexLayout& layout = vertex_layout(program_vertex_layout(program));
    const VkVertexInputBindingDescription binding{0, layout.stride, VK_VERTEX_INPUT_RATE_VERTEX};
    std::vector<VkVertexInputAttributeDescription> attributes;
    // Matches each shader input to the layout element with the same semantic name and index, which
    // supplies format and offset; the shader supplies the location. Layout elements the shader
    // does not read are simply left out. The name compare is case-sensitive.
    for (const SpirvInput& input : p.inputs) {
        const VertexElement* element = nullptr;
        for (const VertexElement& e : layout.elements) {
            if (std::strcmp(e.semantic, input.semantic) == 0 &&
                e.semantic_index == input.semantic_index) {
                element = &e;
            }
        }
        // An input with no source ends the build before any pipeline is made or cached. For
        // semantic TEXCOORD with index 1 the message ends in "TEXCOORD1".
        if (!element) {
            throw std::runtime_error(std::string("gfx vulkan: the vertex layout has no ") +
                                     input.semantic + std::to_string(input.semantic_index));
        }
        attributes.push_back({input.location, 0, vertex_format_of(element->format), element->offset});
    }
    VkPipelineVertexInputStateCreateInfo vertex{};
    vertex.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    vertex.vertexBindingDescriptionCount = 1;
    vertex.pVertexBindingDescriptions = &binding;
    vertex.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(attributes.size());
    vertex.pVertexAttributeDescriptions = attributes.data();

    VkPipelineInputAssemblyStateCreateInfo assembly{};
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    VkPipelineViewportStateCreateInfo viewport{};
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // Only the counts are fixed here. The rectangles are dynamic: prepare_draw records the
    // viewport and begin_pass the scissor.
    viewport.viewportCount = 1;
    viewport.scissorCount = 1;
    VkPipelineRasterizationStateCreateInfo raster{};
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.polygonMode = key.wireframe ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    // Cull mode, front face and the depth values below are listed as dynamic, so prepare_draw's
    // commands decide them at draw time. That is why they can be read from the bindings without
    // being part of the key.
    raster.cullMode = core.bindings.raster ? VK_CULL_MODE_NONE : VK_CULL_MODE_BACK_BIT;
    raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
    raster.lineWidth = 1.0f;
    VkPipelineMultisampleStateCreateInfo multisample{};
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    const VkDepth* depth_state = core.bindings.depth_state;
    VkPipelineDepthStencilStateCreateInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = depth_state ? depth_state->desc().test : VK_TRUE;
    depth.depthWriteEnable = depth_state ? depth_state->desc().write : VK_TRUE;
    depth.depthCompareOp = depth_state ? compare_of(depth_state->desc().compare) : VK_COMPARE_OP_LESS;

    std::array<VkPipelineColorBlendAttachmentState, 2> attachments{};
    // Both arrays hold two entries, so the key must not name more than two colour targets. Without
    // dynamic blending these values are final, and the blend id in the key tells such pipelines
    // apart.
    for (std::uint32_t i = 0; i < key.colour_targets; ++i) {
        const BlendTarget t = blend_target(core.bindings.blend, i);
        attachments[i] = {t.enable,
                          t.equation.srcColorBlendFactor,
                          t.equation.dstColorBlendFactor,
                          t.equation.colorBlendOp,
                          t.equation.srcAlphaBlendFactor,
                          t.equation.dstAlphaBlendFactor,
                          t.equation.alphaBlendOp,
                          t.write_mask};
    }
    VkPipelineColorBlendStateCreateInfo blend{};
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.attachmentCount = key.colour_targets;
    blend.pAttachments = attachments.data();

    std::vector<VkDynamicState> dynamic{
        VK_DYNAMIC_STATE_VIEWPORT,          VK_DYNAMIC_STATE_SCISSOR,
        VK_DYNAMIC_STATE_BLEND_CONSTANTS,   VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE,
        VK_DYNAMIC_STATE_DEPTH_TEST_ENABLE, VK_DYNAMIC_STATE_DEPTH_WRITE_ENABLE,
        VK_DYNAMIC_STATE_DEPTH_COMPARE_OP,  VK_DYNAMIC_STATE_CULL_MODE,
        VK_DYNAMIC_STATE_FRONT_FACE};
    // These three go together with the zero blend id in key_for and the blend commands in
    // prepare_draw; all of them test the same flag and have to change together.
    if (core.dynamic_blend) {
        dynamic.push_back(VK_DYNAMIC_STATE_COLOR_BLEND_ENABLE_EXT);
        dynamic.push_back(VK_DYNAMIC_STATE_COLOR_BLEND_EQUATION_EXT);
        dynamic.push_back(VK_DYNAMIC_STATE_COLOR_WRITE_MASK_EXT);
    }
    VkPipelineDynamicStateCreateInfo dynamic_info{};
    dynamic_info.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic_info.dynamicStateCount = static_cast<std::uint32_t>(dynamic.size());
    dynamic_info.pDynamicStates = dynamic.data();

    const std::array<VkFormat, 2> formats{static_cast<VkFormat>(key.colour_format0),
                                          static_cast<VkFormat>(key.colour_format1)};
    // With dynamic rendering there is no render pass object, so the attachment formats are given
    // here and must match those of the pass the pipeline is used in.
    VkPipelineRenderingCreateInfo rendering{};
    rendering.sType = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
    rendering.colorAttachmentCount = key.colour_targets;
    rendering.pColorAttachmentFormats = formats.data();
    rendering.depthAttachmentFormat = static_cast<VkFormat>(key.depth_format);
    // A combined format is named twice, once per aspect. begin_pass uses the same has_stencil test
    // to attach the image as stencil, which keeps pipeline and pass in agreement.
    rendering.stencilAttachmentFormat =
        key.depth_stencil ? static_cast<VkFormat>(key.depth_format) : VK_FORMAT_UNDEFINED;

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.pNext = &rendering;
    info.stageCount = static_cast<std::uint32_t>(stages.size());
    info.pStages = stages.data();
    info.pVertexInputState = &vertex;
    info.pInputAssemblyState = &assembly;
    info.pViewportState = &viewport;
    info.pRasterizationState = &raster;
    info.pMultisampleState = &multisample;
    info.pDepthStencilState = &depth;
    info.pColorBlendState = &blend;
    info.pDynamicState = &dynamic_info;
    info.layout = core.pipeline_layout;
    VkPipeline pipeline = VK_NULL_HANDLE;
    // The create infos point into the locals above, so those vectors must neither grow after their
    // data() was taken nor go out of scope before this call.
    core.check_made(core.fn.vkCreateGraphicsPipelines(core.device, VK_NULL_HANDLE, 1, &info,
                                                      nullptr, &pipeline),
                    "Create a graphics pipeline", pipeline, [&core](VkPipeline made) {
                        core.fn.vkDestroyPipeline(core.device, made, nullptr);
                    });
    core.pipelines.emplace(key, pipeline);
    ++core.counters.pipelines_created;
    return pipeline;
}

// Opens a pass on the given targets and records it in core.bindings. Invalid targets throw before
// this function records a command, so a failure leaves no half-open pass behind.
bool begin_pass(Core& core, const std::array<Bindings::Target, 2>& colour, std::uint32_t count,
                VkTex* depth) {
    std::array<VkRenderingAttachmentInfo, 2> attachments{};
    // The largest value is the neutral start for the minimum taken over all targets. It never
    // reaches the render area, because a call without any target returns first.
    std::uint32_t width = UINT32_MAX;
    std::uint32_t height = UINT32_MAX;
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        VkTex* tex = colour[i].texture;
        if (!tex) continue;
        if (colour[i].layer >= tex->target_views.size()) {
            throw std::runtime_error("gfx vulkan: a texture without that render target");
        }
        VkRenderingAttachmentInfo& a = attachments[used++];
        a.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        a.imageView = tex->target_views[colour[i].layer];
        // prepare_draw names the same layout for sampled images, so a texture needs no layout
        // change between being drawn to and being sampled.
        a.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        // Earlier contents are kept, so a pass can be ended and later resumed on the same targets
        // without losing what was drawn.
        a.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        a.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // The area is the part common to all targets: a 1920 x 1080 colour target with a 1024 x
        // 1024 depth target gives 1024 x 1024.
        width = std::min(width, tex->mip_width(0));
        height = std::min(height, tex->mip_height(0));
    }
    VkRenderingAttachmentInfo depth_attachment{};
    if (depth) {
        if (!depth->depth_view) throw std::runtime_error("gfx vulkan: a texture without that render target");
        depth_attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        depth_attachment.imageView = depth->depth_view;
        depth_attachment.imageLayout = VK_IMAGE_LAYOUT_GENERAL;
        depth_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
        depth_attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        width = std::min(width, depth->mip_width(0));
        height = std::min(height, depth->mip_height(0));
    }
    // Returns ahead of the barrier, so an owed barrier stays owed until a pass really opens.
    if (used == 0 && !depth) return false;
    // Has to be recorded before rendering begins, since Vulkan restricts barriers inside a dynamic
    // rendering pass.
    if (core.barrier_owed) {
        core.memory_barrier(core.draw_commands());
        core.barrier_owed = false;
    }
    VkRenderingInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    info.renderArea = {{0, 0}, {width, height}};
    info.layerCount = 1;
    info.colorAttachmentCount = used;
    info.pColorAttachments = attachments.data();
    info.pDepthAttachment = depth ? &depth_attachment : nullptr;
    info.pStencilAttachment = depth && depth->has_stencil() ? &depth_attachment : nullptr;
    const VkCommandBuffer commands = core.draw_commands();
    core.fn.vkCmdBeginRendering(commands, &info);
    ++core.counters.passes;
    // prepare_draw sets no scissor, so draws in this pass rely on this one, which covers the whole
    // render area.
    const VkRect2D scissor{{0, 0}, {width, height}};
    core.fn.vkCmdSetScissor(commands, 0, 1, &scissor);
    Bindings& b = core.bindings;
    b.pass_open = true;
    b.pass_width = width;
    b.pass_height = height;
    // The target set is stored so that pass_for_draw can compare it with later bindings.
    b.pass_colour = colour;
    b.pass_colour_count = count;
    b.pass_depth = depth;
    b.targets_changed = false;
    // The pipeline names the attachment formats: a new pass may need
    // another one.
    b.pipeline_dirty = true;
    return true;
}

// A draw's render pass: the open one when the target set is still the
// same, else a new one on the current targets; false without any target.
static bool pass_for_draw(Core& core) {
    Bindings& b = core.bindings;
    StatTimer timing(core, core.counters.pass_ms);
    // A changed flag only says that targets were bound, not that they differ. Going from A to B
    // and back to A without a draw between them ends up equal here and keeps the pass open, saving
    // a store and reload of the targets.
    if (b.pass_open && b.targets_changed) {
        bool same = b.colour_count == b.pass_colour_count && b.depth == b.pass_depth;
        for (std::uint32_t i = 0; same && i < b.colour_count; ++i) {
            same = b.colour[i].texture == b.pass_colour[i].texture &&
                   b.colour[i].layer == b.pass_colour[i].layer;
        }
        if (same) {
            b.targets_changed = false;
        } else {
            core.end_pass();
        }
    }
    // Relies on end_pass having cleared pass_open; only then is a new pass begun on the current
    // targets.
    return b.pass_open || begin_pass(core, b.colour, b.colour_count, b.depth);
}

// Records only what differs between core.bindings and core.sent. The pass comes first because
// opening one marks the pipeline dirty, which the next step must see. Each dirty flag is cleared
// only after its step has finished, so an exception on the way leaves the work pending.
bool prepare_draw(Core& core, bool indexed) {
    Bindings& b = core.bindings;
    SentState& sent = core.sent;
    // Written as !(x > 0) so that a NaN viewport size is refused along with zero and negative
    // ones.
    if (!b.program_selected || !b.viewport_set || !(b.viewport[2] > 0.0f) ||
        !(b.viewport[3] > 0.0f) || !b.vertex_buffer || (indexed && !b.index_buffer)) {
        return false;
    }
    if (!pass_for_draw(core)) return false;
    const VkCommandBuffer commands = core.draw_commands();
    const DeviceFunctions& fn = core.fn;

    if (b.pipeline_dirty || !sent.pipeline) {
        StatTimer timing(core, core.counters.pipeline_ms);
        const VkPipeline pipeline = pipeline_for(core, b.program);
        // Dirty bindings can still lead to the same key, for example a new pass on targets of
        // equal formats; the bind is then skipped.
        if (pipeline != sent.pipeline) {
            fn.vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            sent.pipeline = pipeline;
            ++core.counters.pipeline_binds;
        }
        b.pipeline_dirty = false;
    }
    StatTimer dynamic_timing(core, core.counters.dynamic_ms);
    if (b.viewport_dirty) {
        // Vulkan's clip space has y pointing down. Starting at the bottom edge with a negative
        // height turns it up: y 0 and height 720 become y 720 and height -720.
        const VkViewport viewport{b.viewport[0], b.viewport[1] + b.viewport[3], b.viewport[2],
                                  -b.viewport[3], b.viewport[4], b.viewport[5]};
        fn.vkCmdSetViewport(commands, 0, 1, &viewport);
        ++core.counters.viewports;
        b.viewport_dirty = false;
    }
    if (b.dynamic_dirty || b.blend_factor_dirty || !sent.valid) {
        // With nothing valid in the command buffer, depth and cull values are forced out again by
        // dropping their flags. The front face never varies, so this is the only place that sends
        // it.
        if (!sent.valid) {
            fn.vkCmdSetFrontFace(commands, VK_FRONT_FACE_CLOCKWISE);
            sent.depth_valid = false;
            sent.cull_valid = false;
            sent.valid = true;
        }
        const VkDepth* d = b.depth_state;
        // Without a depth state the test and writes are on with LESS, the same defaults
        // pipeline_for uses.
        const bool test = d ? d->desc().test : true;
        const bool write = d ? d->desc().write : true;
        const VkCompareOp compare = d ? compare_of(d->desc().compare) : VK_COMPARE_OP_LESS;
        // One flag covers all three depth values. It must stay false until the last of them has
        // been compared, or the later ones could be skipped on the strength of stale records.
        if (!sent.depth_valid || sent.depth_test != test) {
            fn.vkCmdSetDepthTestEnable(commands, test);
            ++core.counters.dynamic_state_calls;
        }
        if (!sent.depth_valid || sent.depth_write != write) {
            fn.vkCmdSetDepthWriteEnable(commands, write);
            ++core.counters.dynamic_state_calls;
        }
        if (!sent.depth_valid || sent.depth_compare != compare) {
            fn.vkCmdSetDepthCompareOp(commands, compare);
            ++core.counters.dynamic_state_calls;
        }
        sent.depth_valid = true;
        sent.depth_test = test;
        sent.depth_write = write;
        sent.depth_compare = compare;
        // Binding any raster state turns culling off; with none bound, back faces are culled.
        const VkCullModeFlags cull = b.raster ? VK_CULL_MODE_NONE : VK_CULL_MODE_BACK_BIT;
        if (!sent.cull_valid || sent.cull != cull) {
            fn.vkCmdSetCullMode(commands, cull);
            ++core.counters.dynamic_state_calls;
            sent.cull = cull;
            sent.cull_valid = true;
        }
        std::array<BlendTarget, 2> targets{blend_target(b.blend, 0), blend_target(b.blend, 1)};
        const std::uint32_t count = b.pass_colour_count;
        if (core.dynamic_blend && count > 0) {
            // A different attachment count forces a resend, because the values recorded before
            // cover only the earlier number of attachments.
            bool changed = !sent.blend_valid || sent.blend_attachments != count;
            for (std::uint32_t i = 0; !changed && i < count; ++i) {
                changed = sent.blend_enable[i] != targets[i].enable ||
                          !same_equation(sent.blend_equation[i], targets[i].equation) ||
                          sent.write_mask[i] != targets[i].write_mask;
            }
            if (changed) {
                // The records are updated first, as their arrays are what the commands below read.
                // All attachments are sent even if only one differs.
                for (std::uint32_t i = 0; i < count; ++i) {
                    sent.blend_enable[i] = targets[i].enable;
                    sent.blend_equation[i] = targets[i].equation;
                    sent.write_mask[i] = targets[i].write_mask;
                }
                fn.vkCmdSetColorBlendEnableEXT(commands, 0, count, sent.blend_enable.data());
                fn.vkCmdSetColorBlendEquationEXT(commands, 0, count, sent.blend_equation.data());
                fn.vkCmdSetColorWriteMaskEXT(commands, 0, count, sent.write_mask.data());
                core.counters.dynamic_state_calls += 3;
                sent.blend_valid = true;
                sent.blend_attachments = count;
            }
        }
        bool constant = false;
        for (std::uint32_t i = 0; i < count; ++i) constant = constant || targets[i].uses_constant;
        // Compared with the factor last recorded, not with the dirty flag. A factor changed while
        // no target uses it is therefore not lost: the next time this block runs with a target
        // that does, the difference shows.
        if (constant && (!sent.blend_factor_valid || sent.blend_factor != b.blend_factor)) {
            fn.vkCmdSetBlendConstants(commands, b.blend_factor.data());
            sent.blend_factor = b.blend_factor;
            sent.blend_factor_valid = true;
            ++core.counters.blend_factors;
        }
        b.dynamic_dirty = false;
        b.blend_factor_dirty = false;
    }
    dynamic_timing.stop();
    // First resolves every slot to a concrete buffer, view or sampler, then writes the slots that
    // differ. Empty slots get default objects, so each binding in the layout has something valid
    // to point at.
    if (b.descriptors_dirty || !sent.descriptors_valid) {
        StatTimer wanting(core, core.counters.want_ms);
        std::array<VkDescriptorBufferInfo, 4> buffers{};
        std::array<VkImageView, 4> views{};
        std::array<VkSampler, 2> samplers{};
        const VkDeviceSize max_range = core.properties.limits.maxUniformBufferRange;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const VkBuf* buffer = b.constant_buffers[i];
            // Vulkan does not allow a range of 0, so an empty buffer is bound with 4 bytes. The
            // upper end is clipped to the device limit: 100000 bytes with a limit of 65536 bind
            // 65536.
            buffers[i] = buffer ? VkDescriptorBufferInfo{buffer->handle(), buffer->offset(),
                                                         std::min<VkDeviceSize>(buffer->desc().size ? buffer->desc().size : 4, max_range)}
                                : VkDescriptorBufferInfo{core.zero_buffer.buffer, 0, zero_buffer_size};
            const VkTex* tex = b.textures[i];
            if (tex && tex->sampled_view) {
                // The resolved view is compared below rather than the texture object, so two empty
                // slots with the same fallback count as equal.
                views[i] = tex->sampled_view;
            } else if (i == 1 && b.program == 2) {
                views[i] = static_cast<VkTex&>(*core.default_texture_array).sampled_view;
            } else {
                views[i] = static_cast<VkTex&>(*core.default_texture).sampled_view;
            }
        }
        for (std::uint32_t i = 0; i < 2; ++i) {
            samplers[i] = b.samplers[i] ? b.samplers[i]->handle() : core.default_sampler;
        }
        // Room for the worst case: 4 buffers, 4 textures and 2 samplers make 10 writes. Textures
        // use images 0 to 3 and samplers 4 and 5. The writes hold pointers into these arrays,
        // which therefore have to live until the push.
        std::array<VkWriteDescriptorSet, 10> writes{};
        std::array<VkDescriptorImageInfo, 6> images{};
        std::uint32_t count = 0;
        const bool all = !sent.descriptors_valid;
        for (std::uint32_t i = 0; i < 4; ++i) {
            // Comparing handle, offset and range catches a buffer that moved to another version
            // while the bound object stayed the same. The struct is three 64-bit values, so no
            // padding disturbs the byte compare.
            if (!all && std::memcmp(&buffers[i], &sent.buffers[i], sizeof buffers[i]) == 0) continue;
            VkWriteDescriptorSet& w = writes[count++];
            w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            w.dstBinding = constant_buffer_binding_base + i;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
            w.pBufferInfo = &buffers[i];
        }
        for (std::uint32_t i = 0; i < 4; ++i) {
            if (!all && views[i] == sent.views[i]) continue;
            images[i] = {VK_NULL_HANDLE, views[i], VK_IMAGE_LAYOUT_GENERAL};
            VkWriteDescriptorSet& w = writes[count++];
            w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            w.dstBinding = texture_binding_base + i;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            w.pImageInfo = &images[i];
        }
        for (std::uint32_t i = 0; i < 2; ++i) {
            if (!all && samplers[i] == sent.samplers[i]) continue;
            images[4 + i] = {samplers[i], VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
            VkWriteDescriptorSet& w = writes[count++];
            w.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            w.dstBinding = sampler_binding_base + i;
            w.descriptorCount = 1;
            w.descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
            w.pImageInfo = &images[4 + i];
        }
        wanting.stop();
        // Slots left out keep what was pushed earlier, which is why a partial list is enough. An
        // empty list is not pushed, as Vulkan requires at least one write.
        if (count > 0) {
            StatTimer pushing(core, core.counters.push_ms);
            fn.vkCmdPushDescriptorSetKHR(commands, VK_PIPELINE_BIND_POINT_GRAPHICS,
                                         core.pipeline_layout, 0, count, writes.data());
            ++core.counters.descriptor_pushes;
        }
        sent.buffers = buffers;
        sent.views = views;
        sent.samplers = samplers;
        sent.descriptors_valid = true;
        b.descriptors_dirty = false;
    }
    // The index test stands apart so that an indexed draw following only non-indexed ones still
    // binds its index buffer, even when the vertex state is current.
    if (b.vertex_dirty || !sent.vertex_valid || (indexed && !sent.index_valid)) {
        StatTimer timing(core, core.counters.bind_ms);
        const VkBuffer vertex = b.vertex_buffer->handle();
        // Adds the place of the current version to the caller's offset: a version at 4096 with a
        // vertex offset of 256 binds at 4352.
        const VkDeviceSize offset = b.vertex_buffer->offset() + b.vertex_offset;
        const VkDeviceSize stride = b.vertex_stride;
        if (!sent.vertex_valid || sent.vertex_buffer != vertex || sent.vertex_offset != offset ||
            sent.vertex_stride != stride) {
            // The stride given here replaces the one in the pipeline, where it is dynamic state,
            // so a change of stride needs no new pipeline.
            fn.vkCmdBindVertexBuffers2(commands, 0, 1, &vertex, &offset, nullptr, &stride);
            sent.vertex_buffer = vertex;
            sent.vertex_offset = offset;
            sent.vertex_stride = stride;
            sent.vertex_valid = true;
        }
        if (indexed) {
            const VkBuffer index = b.index_buffer->handle();
            const VkDeviceSize index_offset = b.index_buffer->offset();
            if (!sent.index_valid || sent.index_buffer != index || sent.index_offset != index_offset) {
                fn.vkCmdBindIndexBuffer(commands, index, index_offset, VK_INDEX_TYPE_UINT32);
                sent.index_buffer = index;
                sent.index_offset = index_offset;
                sent.index_valid = true;
            }
        }
        b.vertex_dirty = false;
    }
    return true;
}

}  // namespace tovik::gfx::vulkan

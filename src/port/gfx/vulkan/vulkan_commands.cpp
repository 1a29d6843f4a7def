// Command-list execution: state commands store values and set dirty flags;
// clears, copies and uploads record at once on the frame's draw command
// buffer, ordered by full memory barriers.

#include "vulkan_commands.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "command_checks.h"
#include "gfx_device.h"
#include "vulkan_core.h"
#include "vulkan_pipelines.h"
#include "vulkan_resources.h"

namespace tovik::gfx::vulkan {
namespace {

// Limits on one frame's recorded work, tested after each list in execute_list: 16384 commands
// pass, 16385 cause a submit.
constexpr std::uint64_t part_submit_commands = 16384;
constexpr std::uint64_t part_submit_upload_bytes = 64ull << 20;

// A null resource throws as well, since the cast yields null; commands for which null means
// unbinding test for it before calling.
VkTex& own_texture(Core& core, Resource* resource) {
    auto* texture = dynamic_cast<VkTex*>(resource);
    if (!texture || texture->core() != &core) {
        throw std::runtime_error("gfx vulkan: a texture of another device");
    }
    return *texture;
}

template <class T>
T* own_or_null(Core& core, Resource* resource, const char* what) {
    // Null passes through and unbinds the state; a resource of a different type throws.
    if (!resource) return nullptr;
    auto* typed = dynamic_cast<T*>(resource);
    if (!typed) throw std::runtime_error(std::string("gfx vulkan: a ") + what + " of another device");
    (void)core;
    return typed;
}

[[noreturn]] void no_target() {
    throw std::runtime_error("gfx vulkan: a texture without that render target");
}

// Where texel (x, y) of a subresource lies in a staging texture's buffer,
// and the row length (in texels) a copy uses there.
std::uint64_t staging_offset(const VkTex& tex, std::uint32_t subresource, std::uint32_t x,
                             std::uint32_t y) {
    // Block formats are addressed in whole 4 by 4 blocks. With 8-byte blocks, texel (8, 4) lies
    // one row pitch plus 16 bytes into its subresource; with 4-byte texels and a pitch of 256,
    // texel (10, 3) lies 768 + 40 = 808 bytes in. The row index is widened first so that the
    // product is computed in 64 bits.
    const std::uint32_t block = tex.compressed ? 4 : 1;
    return tex.subresource_offsets.at(subresource) +
           std::uint64_t{y / block} * tex.staging_row_pitch(subresource) +
           std::uint64_t{x / block} * tex.unit_bytes;
}

std::uint32_t staging_row_length(const VkTex& tex, std::uint32_t subresource) {
    return tex.mip_width(subresource % tex.desc().mip_levels) * (tex.compressed ? 4 : 1);
}

// Copies a rectangle of an image subresource into a texture: at (x, y) of
// a subresource of an image, or into a staging texture's buffer.
void copy_rect(Core& core, VkTex& dst, std::uint32_t dst_sub, std::uint32_t x, std::uint32_t y,
               VkTex& src, std::uint32_t src_sub, const TextureBox& box) {
    // The caller has to run prepare_transfer first: this function records the copy without ending
    // a pass or paying an owed barrier.
    if (src.staging) throw std::runtime_error("gfx vulkan: a copy out of a staging texture");
    // Subresources count through the mips of one layer before the next layer, so with 3 mips
    // number 7 is mip 1 of layer 2.
    const std::uint32_t src_mip = src_sub % src.desc().mip_levels;
    const std::uint32_t src_layer = src_sub / src.desc().mip_levels;
    const VkImageSubresourceLayers from{src.aspect, src_mip, src_layer, 1};
    const VkExtent3D extent{box.right - box.left, box.bottom - box.top, 1};
    const VkCommandBuffer commands = core.draw_commands();
    if (dst.staging) {
        if (src.aspect != VK_IMAGE_ASPECT_COLOR_BIT) {
            throw std::runtime_error("gfx vulkan: a depth texture cannot be read back");
        }
        VkBufferImageCopy copy{};
        copy.bufferOffset = staging_offset(dst, dst_sub, x, y);
        copy.bufferRowLength = staging_row_length(dst, dst_sub);
        copy.imageSubresource = from;
        copy.imageOffset = {static_cast<std::int32_t>(box.left), static_cast<std::int32_t>(box.top), 0};
        copy.imageExtent = extent;
        core.fn.vkCmdCopyImageToBuffer(commands, src.image, VK_IMAGE_LAYOUT_GENERAL,
                                       dst.staging_buffer.buffer, 1, &copy);
    } else {
        VkImageCopy copy{};
        copy.srcSubresource = from;
        copy.srcOffset = {static_cast<std::int32_t>(box.left), static_cast<std::int32_t>(box.top), 0};
        copy.dstSubresource = {dst.aspect, dst_sub % dst.desc().mip_levels,
                               dst_sub / dst.desc().mip_levels, 1};
        copy.dstOffset = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0};
        copy.extent = extent;
        core.fn.vkCmdCopyImage(commands, src.image, VK_IMAGE_LAYOUT_GENERAL, dst.image,
                               VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    }
    ++core.counters.image_transfers;
    // The barrier is left to whatever is recorded next, so that work which needs none does not pay
    // for it.
    core.barrier_owed = true;
}

// Clears attachments of the open pass over its whole render area, or the
// given rectangles of it.
void clear_in_pass(Core& core, const VkClearAttachment& attachment,
                   const std::vector<VkClearRect>& rects) {
    // This command is valid only inside a pass. It neither ends the pass nor owes a barrier, which
    // makes it the cheaper of the two ways to clear.
    core.fn.vkCmdClearAttachments(core.draw_commands(), 1, &attachment,
                                  static_cast<std::uint32_t>(rects.size()), rects.data());
    ++core.counters.clears;
}

VkClearRect whole_area(const Core& core) {
    return {{{0, 0}, {core.bindings.pass_width, core.bindings.pass_height}}, 0, 1};
}

// The pass can take a clear of its own attachments while its target set is
// the one it began with.
bool pass_is_current(const Core& core) {
    return core.bindings.pass_open && !core.bindings.targets_changed;
}

// Clears through the open pass when this texture and layer are attached to it, and otherwise ends
// the pass and clears the image as a transfer. Both ways touch mip 0 of the one layer only.
void clear_colour(Core& core, VkTex& tex, std::uint32_t layer, const std::array<float, 4>& colour) {
    if (tex.staging || tex.compressed || tex.aspect != VK_IMAGE_ASPECT_COLOR_BIT) no_target();
    if (pass_is_current(core)) {
        const Bindings& b = core.bindings;
        for (std::uint32_t i = 0; i < b.pass_colour_count; ++i) {
            // The layer has to match too: with layer 1 attached, a clear of layer 0 takes the
            // transfer path. The attachment is named by its slot in the pass, not by the image.
            if (b.pass_colour[i].texture == &tex && b.pass_colour[i].layer == layer) {
                VkClearAttachment attachment{};
                attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
                attachment.colorAttachment = i;
                std::memcpy(attachment.clearValue.color.float32, colour.data(), 16);
                clear_in_pass(core, attachment, {whole_area(core)});
                return;
            }
        }
    }
    // vkCmdClearColorImage is not allowed inside a pass, so the pass ends here, and earlier writes
    // to the image are made to finish first.
    core.prepare_transfer();
    VkClearColorValue value{};
    std::memcpy(value.float32, colour.data(), sizeof value.float32);
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, layer, 1};
    core.fn.vkCmdClearColorImage(core.draw_commands(), tex.image, VK_IMAGE_LAYOUT_GENERAL, &value, 1,
                                 &range);
    core.barrier_owed = true;
    ++core.counters.clears;
}

void clear_depth(Core& core, VkTex& tex, std::uint8_t flags, float depth, std::uint8_t stencil) {
    if (tex.staging || !(tex.aspect & VK_IMAGE_ASPECT_DEPTH_BIT)) no_target();
    VkImageAspectFlags aspects = 0;
    if (flags & clear_depth_flag) aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
    // A stencil clear of a format without stencil is dropped, and if no aspect remains the whole
    // command does nothing.
    if ((flags & clear_stencil_flag) && tex.has_stencil()) aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
    if (!aspects) return;
    // Vulkan takes depth clear values from 0 to 1, so 1.5 becomes 1.0.
    const VkClearDepthStencilValue value{std::clamp(depth, 0.0f, 1.0f), stencil};
    // Only the texture is compared, since a depth binding carries no layer; the transfer path
    // below clears mip 0 of layer 0.
    if (pass_is_current(core) && core.bindings.pass_depth == &tex) {
        VkClearAttachment attachment{};
        attachment.aspectMask = aspects;
        attachment.clearValue.depthStencil = value;
        clear_in_pass(core, attachment, {whole_area(core)});
        return;
    }
    core.prepare_transfer();
    const VkImageSubresourceRange range{aspects, 0, 1, 0, 1};
    core.fn.vkCmdClearDepthStencilImage(core.draw_commands(), tex.image, VK_IMAGE_LAYOUT_GENERAL,
                                        &value, 1, &range);
    core.barrier_owed = true;
    ++core.counters.clears;
}

void upload_box(Core& core, VkTex& tex, const TextureUpdate& update) {
    const TextureBox& box = update.box;
    // An empty box returns before the pass is touched, so it costs neither a pass restart nor a
    // barrier.
    if (!(box.left < box.right && box.top < box.bottom) || update.rows == 0) return;
    if (tex.staging) throw std::runtime_error("gfx vulkan: a texture box upload into a staging texture");
    const std::uint32_t block = tex.compressed ? 4 : 1;
    // An edge may fall inside a block only where the image itself ends: if mip_width(0) is 10, a
    // right edge of 10 passes although 10 % 4 is 2, while 6 throws.
    if (tex.compressed && ((box.right % block && box.right != tex.mip_width(0)) ||
                           (box.bottom % block && box.bottom != tex.mip_height(0)))) {
        throw std::runtime_error("gfx vulkan: a texture box that cuts through blocks");
    }
    std::uint32_t row_length = 0;  // tightly packed
    // A single row whose pitch is below its byte count is taken as tightly packed, since the pitch
    // does not matter there.
    if (update.rows > 1 || update.row_pitch >= update.row_bytes) {
        if (update.row_pitch % tex.unit_bytes != 0) {
            throw std::runtime_error(
                "gfx vulkan: a texture row pitch shorter than a row or not a whole number of texels");
        }
        // Vulkan counts the row length in texels even for block formats: a pitch of 256 with
        // 4-byte texels gives 64, and a pitch of 64 with 8-byte blocks gives 8 * 4 = 32.
        row_length = update.row_pitch / tex.unit_bytes * block;
    }
    core.prepare_transfer();
    const UploadSpace space = core.upload_space(update.texels.size(), 16, "Upload a texture box");
    std::memcpy(space.mapped, update.texels.data(), update.texels.size());
    VkBufferImageCopy copy{};
    copy.bufferOffset = space.offset;
    copy.bufferRowLength = row_length;
    // Uploads go to mip 0 of layer 0; the box cannot name another subresource.
    copy.imageSubresource = {tex.aspect, 0, 0, 1};
    copy.imageOffset = {static_cast<std::int32_t>(box.left), static_cast<std::int32_t>(box.top), 0};
    copy.imageExtent = {box.right - box.left, box.bottom - box.top, 1};
    core.fn.vkCmdCopyBufferToImage(core.draw_commands(), space.buffer, tex.image,
                                   VK_IMAGE_LAYOUT_GENERAL, 1, &copy);
    ++core.counters.image_transfers;
    core.barrier_owed = true;
}

// Checks one command and carries it out. State commands change only the bindings and their dirty
// flags, which prepare_draw turns into Vulkan state at the next draw, so a run of state changes
// without a draw records little or nothing.
void run_command(Core& core, const Command& c, const CommandList& list) {
    check_command(c, list);
    Bindings& b = core.bindings;
    switch (c.kind) {
        case CommandKind::set_targets: {
            const std::uint32_t count = std::min<std::uint32_t>(c.count, 2);
            // Both slots are emptied first, so that going from two targets to one leaves no stale
            // second target.
            b.colour = {};
            for (std::uint32_t i = 0; i < count; ++i) {
                b.colour[i] = {&own_texture(core, c.resources[i]), c.layers[i]};
            }
            b.colour_count = count;
            b.depth = c.resources[2] ? &own_texture(core, c.resources[2]) : nullptr;
            // A texture cannot be sampled while it is a target, so the new targets are taken out
            // of the texture slots. A slot emptied here stays empty until set_textures fills it
            // again.
            for (auto& slot : b.textures) {
                for (std::uint32_t i = 0; i < count; ++i) {
                    if (slot == b.colour[i].texture) slot = nullptr;
                }
                if (slot && slot == b.depth) slot = nullptr;
            }
            b.descriptors_dirty = true;
            // The pass is left open here. The flag makes pass_is_current false, so clears stop
            // using the old pass.
            b.targets_changed = true;
            return;
        }
        case CommandKind::set_viewport:
            b.viewport = {c.values[0], c.values[1], c.values[2], c.values[3], c.min_depth, c.max_depth};
            b.viewport_set = true;
            b.viewport_dirty = true;
            return;
        case CommandKind::clear_color:
            clear_colour(core, own_texture(core, c.resources[0]), c.layers[0], c.values);
            return;
        case CommandKind::clear_depth:
            // The stencil value is the low byte of c.b.
            clear_depth(core, own_texture(core, c.resources[0]), c.flags, c.values[0],
                        static_cast<std::uint8_t>(c.b));
            return;
        case CommandKind::clear_rects: {
            VkTex& tex = own_texture(core, c.resources[0]);
            const ClearRects given = clear_rects_of(c, list);
            // The rectangles are cleared in a short pass of their own, with this texture at layer
            // 0 as the only attachment, whatever targets the list has bound.
            core.end_pass();
            const std::array<Bindings::Target, 2> alone{Bindings::Target{&tex, 0}, {}};
            if (!begin_pass(core, alone, 1, nullptr)) return;
            // Marked changed so that the next draw compares against the
            // command list's own targets.
            core.bindings.targets_changed = true;
            std::vector<VkClearRect> rects;
            const auto w = static_cast<std::int32_t>(core.bindings.pass_width);
            const auto h = static_cast<std::int32_t>(core.bindings.pass_height);
            for (std::uint8_t i = 0; i < given.count; ++i) {
                const ClearRect& r = given.rects[i];
                // Clear rectangles must lie within the render area. In a pass 100 wide, a span
                // from -10 to 20 becomes 0 to 20, and one from 120 to 150 collapses to 100 to 100
                // and is skipped.
                const std::int32_t left = std::clamp(r.left, 0, w);
                const std::int32_t top = std::clamp(r.top, 0, h);
                const std::int32_t right = std::clamp(r.right, 0, w);
                const std::int32_t bottom = std::clamp(r.bottom, 0, h);
                if (left >= right || top >= bottom) continue;
                rects.push_back({{{left, top},
                                  {static_cast<std::uint32_t>(right - left),
                                   static_cast<std::uint32_t>(bottom - top)}},
                                 0,
                                 1});
            }
            // No rectangles at all means the whole area, while rectangles that were all clipped
            // away clear nothing; the test is therefore on given.count and not on rects.
            if (given.count == 0) rects.push_back(whole_area(core));
            if (!rects.empty()) {
                VkClearAttachment attachment{};
                attachment.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
                std::memcpy(attachment.clearValue.color.float32, c.values.data(), 16);
                clear_in_pass(core, attachment, rects);
            }
            core.end_pass();
            return;
        }
        case CommandKind::set_raster: {
            auto* raster = own_or_null<VkRaster>(core, c.resources[0], "raster state");
            const bool was = b.raster && b.raster->desc().wireframe;
            const bool now = raster && raster->desc().wireframe;
            // Fill or wireframe is part of the pipeline, and the other raster settings go through
            // dynamic_dirty. A null raster state counts as filled, so going from null to a filled
            // state keeps the pipeline.
            if (was != now) b.pipeline_dirty = true;
            b.raster = raster;
            b.dynamic_dirty = true;
            return;
        }
        case CommandKind::set_depth:
            b.depth_state = own_or_null<VkDepth>(core, c.resources[0], "depth state");
            b.dynamic_dirty = true;
            return;
        case CommandKind::set_blend: {
            auto* blend = own_or_null<VkBlend>(core, c.resources[0], "blend state");
            // Without dynamic blending the blend state is built into the pipeline, so a different
            // state object needs another pipeline; with it, dynamic_dirty is enough.
            if (!core.dynamic_blend && blend != b.blend) b.pipeline_dirty = true;
            b.blend = blend;
            std::array<float, 4> factor{1.0f, 1.0f, 1.0f, 1.0f};
            // Without the flag the factor returns to ones instead of keeping the previous value,
            // and it is marked for sending only when it differs from the stored one.
            if (c.flags & blend_factor_flag) factor = c.values;
            if (factor != b.blend_factor) {
                b.blend_factor = factor;
                b.blend_factor_dirty = true;
            }
            b.dynamic_dirty = true;
            return;
        }
        case CommandKind::set_program:
            if (!core.prepared[c.program]) {
                throw std::runtime_error("gfx vulkan: a program used before prepare()");
            }
            // program_selected covers the first selection, when the stored program number could
            // equal the requested one without ever having been chosen.
            if (!b.program_selected || b.program != c.program) b.pipeline_dirty = true;
            b.program = c.program;
            b.program_selected = true;
            return;
        case CommandKind::set_vertex_buffer:
            b.vertex_buffer = c.resources[0] ? &own_buffer(core, c.resources[0]) : nullptr;
            b.vertex_stride = c.b;
            b.vertex_offset = c.c;
            b.vertex_dirty = true;
            return;
        case CommandKind::set_index_buffer:
            b.index_buffer = c.resources[0] ? &own_buffer(core, c.resources[0]) : nullptr;
            // Index and vertex buffers share one dirty flag, so a change to either has both looked
            // at again.
            b.vertex_dirty = true;
            return;
        case CommandKind::set_constant_buffers:
            // Slots from 4 up are ignored: a command starting at slot 3 with a count of 3 sets
            // slot 3 alone.
            for (std::uint32_t i = 0; i < c.count && c.a + i < 4; ++i) {
                b.constant_buffers[c.a + i] =
                    c.resources[i] ? &own_buffer(core, c.resources[i]) : nullptr;
            }
            b.descriptors_dirty = true;
            return;
        case CommandKind::set_textures:
            for (std::uint32_t i = 0; i < c.count && c.a + i < 4; ++i) {
                VkTex* tex = c.resources[i] ? &own_texture(core, c.resources[i]) : nullptr;
                // The counterpart of the check in set_targets: whichever command comes first, a
                // texture that is a current target ends up unbound for sampling.
                for (std::uint32_t t = 0; t < b.colour_count; ++t) {
                    if (tex && tex == b.colour[t].texture) tex = nullptr;
                }
                if (tex && tex == b.depth) tex = nullptr;
                b.textures[c.a + i] = tex;
            }
            b.descriptors_dirty = true;
            return;
        case CommandKind::set_sampler:
            // A sampler slot above 1 changes no binding.
            if (c.a < 2) b.samplers[c.a] = own_or_null<VkSamp>(core, c.resources[0], "sampler");
            b.descriptors_dirty = true;
            return;
        case CommandKind::update_buffer: {
            const BufferUpdate update = buffer_update_of(c, list);
            VkBuf& buffer = own_buffer(core, update.buffer);
            // Without the flag the offset is ignored and the write counts as a replacement of the
            // contents from byte 0.
            buffer.write(update.bytes.data(), update.bytes.size(), update.offset,
                         (c.flags & update_at_offset_flag) != 0);
            // A versioned buffer has just moved to another place in memory, so bindings already
            // sent still point at the old version and must be sent again.
            mark_buffer_written(core, buffer);
            ++core.counters.updates;
            return;
        }
        case CommandKind::update_texture: {
            const TextureUpdate update = texture_update_of(c, list);
            upload_box(core, own_texture(core, update.texture), update);
            return;
        }
        case CommandKind::draw:
            // The count is tested first, so an empty draw does not even open a pass; prepare_draw
            // can also decline, and then nothing is recorded or counted.
            if (c.b > 0 && prepare_draw(core, false)) {
                core.fn.vkCmdDraw(core.draw_commands(), c.b, 1, c.c, 0);
                ++core.counters.draws;
            }
            return;
        case CommandKind::draw_indexed:
            if (c.b > 0 && prepare_draw(core, true)) {
                core.fn.vkCmdDrawIndexed(core.draw_commands(), c.b, 1, c.c, 0, 0);
                ++core.counters.draws;
            }
            return;
        case CommandKind::copy_texture: {
            VkTex& dst = own_texture(core, c.resources[0]);
            VkTex& src = own_texture(core, c.resources[1]);
            // Only the layers and mips that both textures have are copied.
            const std::uint32_t layers = std::min(dst.desc().array_layers, src.desc().array_layers);
            const std::uint32_t mips = std::min(dst.desc().mip_levels, src.desc().mip_levels);
            for (std::uint32_t layer = 0; layer < layers; ++layer) {
                for (std::uint32_t mip = 0; mip < mips; ++mip) {
                    // Inside the loop because each copy leaves a barrier owed: the first round
                    // ends an open pass, and later rounds put a barrier between one copy and the
                    // next.
                    core.prepare_transfer();
                    const TextureBox whole{0, 0, 0, src.mip_width(mip), src.mip_height(mip), 1};
                    // The two subresource numbers are computed apart since mip counts may differ:
                    // with 1 mip in the destination and 4 in the source, layer 1 is number 1 there
                    // and number 4 here.
                    copy_rect(core, dst, layer * dst.desc().mip_levels + mip, 0, 0, src,
                              layer * src.desc().mip_levels + mip, whole);
                }
            }
            return;
        }
        case CommandKind::copy_region: {
            const RegionCopy region = region_copy_of(c, list);
            // An empty box is dropped before prepare_transfer would end the pass for nothing.
            if (region.box.left >= region.box.right || region.box.top >= region.box.bottom) return;
            core.prepare_transfer();
            copy_rect(core, own_texture(core, region.destination), region.destination_subresource,
                      region.x, region.y, own_texture(core, region.source),
                      region.source_subresource, region.box);
            return;
        }
        case CommandKind::flush:
            // With nothing recorded there is no submit, so repeated flushes do not use up frame
            // slots. A submit begins a new frame, and the commands after it in the list go there.
            if (core.frame().draws || core.frame().uploads) {
                core.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
            }
            return;
        case CommandKind::clear_state:
            core.reset_state();
            return;
    }
}

}  // namespace

// Null throws here as well, so callers that allow an unbound slot test the pointer first.
VkBuf& own_buffer(Core& core, Resource* resource) {
    auto* buffer = dynamic_cast<VkBuf*>(resource);
    if (!buffer || buffer->core() != &core) {
        throw std::runtime_error("gfx vulkan: a buffer of another device");
    }
    return *buffer;
}

void mark_buffer_written(Core& core, const VkBuf& buffer) {
    Bindings& b = core.bindings;
    // A write to a buffer that is bound nowhere sets no flag, so it causes no extra work at the
    // next draw.
    for (const VkBuf* slot : b.constant_buffers) {
        if (slot == &buffer) b.descriptors_dirty = true;
    }
    if (b.vertex_buffer == &buffer || b.index_buffer == &buffer) b.vertex_dirty = true;
}

// The list is empty on every way out, a thrown error included, so a command that failed is not run
// a second time with the next list.
void execute_list(Core& core, CommandList& list) {
    if (core.lost) {
        list.commands.clear();
        list.payload.clear();
        return;
    }
    // The whole list is counted before it runs; begin_frame sets the count back to zero, also when
    // a flush inside the list submits.
    core.frame_commands += list.commands.size();
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = core.timing ? Clock::now() : Clock::time_point{};
    try {
        for (const Command& command : list.commands) {
            // The mask keeps the index of the statistics below 32.
            const auto kind = static_cast<std::size_t>(command.kind) & 31;
            ++core.counters.kind_counts[kind];
            // The clock is read around each command only when statistics are on, so the usual path
            // pays nothing for them.
            if (!core.timing) {
                run_command(core, command, list);
                continue;
            }
            const Clock::time_point before = Clock::now();
            run_command(core, command, list);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
            core.counters.kind_ms[kind] += ms;
            if (command.kind == CommandKind::update_buffer) core.counters.update_ms += ms;
        }
    } catch (...) {
        list.commands.clear();
        list.payload.clear();
        throw;
    }
    list.commands.clear();
    list.payload.clear();
    if (core.timing) {
        core.counters.execute_ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    // Submitting long frames in parts lets the GPU start early and bounds the upload space one
    // frame holds. The limits are tested between lists, so a single large list may pass them.
    if (core.frame_commands > part_submit_commands ||
        core.frame_upload_bytes > part_submit_upload_bytes) {
        core.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
        // Polls the fences without waiting, so that finished frames give back their memory now and
        // not only when their slot comes round again.
        core.retire_completed();
        ++core.counters.part_submits;
        report_stats(core, "part submit");
    }
}

}  // namespace tovik::gfx::vulkan

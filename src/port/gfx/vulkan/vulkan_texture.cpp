// Textures: images in the general layout for their whole life, their views,
// their initial contents, and staging textures that live in host memory for
// read-back.

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "vulkan_resources.h"

namespace tovik::gfx::vulkan {
namespace {

// Integer division does the rounding, so any non-zero multiple works, not only powers of two: 60
// to a multiple of 16 gives 75 / 16 = 4, times 16 = 64, and 64 stays 64.
std::uint64_t vulkan_texture_round_up(std::uint64_t value, std::uint64_t multiple) {
    return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

// Looks up the Vulkan format, the bytes in one unit, and whether the format is block-compressed or
// depth. A unit is one texel for plain formats and one block of 4 x 4 texels for the BC formats;
// pitch arithmetic further down depends on that difference. An unknown code throws before any
// Vulkan object exists.
TextureFormat texture_format(std::uint8_t code, VkFormat depth_format) {
    switch (code) {
        case format_rgba8: return {VK_FORMAT_R8G8B8A8_UNORM, 4, false, false};
        case format_bgra8: return {VK_FORMAT_B8G8R8A8_UNORM, 4, false, false};
        case format_r8: return {VK_FORMAT_R8_UNORM, 1, false, false};
        case format_r32f: return {VK_FORMAT_R32_SFLOAT, 4, false, false};
        // The caller supplies the depth format, because Vulkan does not oblige a device to support
        // one particular depth-stencil format.
        case format_d24s8: return {depth_format, 4, false, true};
        case format_bc1: return {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8, true, false};
        case format_bc3: return {VK_FORMAT_BC3_UNORM_BLOCK, 16, true, false};
        default: throw std::runtime_error("gfx vulkan: a texture of an unknown format");
    }
}

// Makes no Vulkan object; create does that on the finished object. keep_ holds a shared reference
// to a Core, while the methods work through the plain pointer, which the destructor still needs.
VkTex::VkTex(Core* core, std::shared_ptr<Core> keep, const TextureDesc& desc)
    : Texture(desc), core_(core), keep_(std::move(keep)) {}

// Subresources are numbered mip by mip within a layer, so the remainder is the mip: with 3 mips,
// subresource 4 is mip 1 of layer 1. The pitch is in bytes and without padding. For a BC texture
// it is still texel width times block bytes: 64 wide in BC1 gives 512.
std::uint32_t VkTex::staging_row_pitch(std::uint32_t subresource) const {
    return mip_width(subresource % desc().mip_levels) * unit_bytes;
}

// Checks the description first, then makes either a staging buffer or an image with its views and
// first contents. A throw part of the way leaves the handles made so far in the fields, where the
// destructor finds them. The image commands are only recorded here, into the Core's upload command
// buffer.
void VkTex::create(const SubresourceData* initial, const TextureLabels& labels) {
    Core& core = *core_;
    const TextureDesc& d = desc();
    const TextureFormat f = texture_format(d.format, core.depth_format);
    if (d.samples != 1) {
        throw std::runtime_error("gfx vulkan: multisampled textures are not supported");
    }
    if (f.compressed && !core.bc) {
        throw std::runtime_error("gfx vulkan: block-compressed textures are not supported by this device");
    }
    if (d.width == 0 || d.height == 0) {
        throw std::runtime_error("gfx vulkan: a texture without texels");
    }
    format = f.format;
    unit_bytes = f.unit_bytes;
    compressed = f.compressed;
    aspect = f.depth ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
                     : VK_IMAGE_ASPECT_COLOR_BIT;
    // A count of 0 is taken as 1, since an image needs at least one mip and one layer.
    const std::uint32_t mips = std::max<std::uint32_t>(1, d.mip_levels);
    const std::uint32_t layers = std::max<std::uint32_t>(1, d.array_layers);

    if (d.usage == usage_staging) {
        // Laid out layer by layer, mip by mip, as if uncompressed, so that a
        // row of blocks sits at the same pitch as a row of texels would.
        staging = true;
        // Each offset is the running total before its subresource is added, and sizes are rounded
        // up to 16. In RGBA8, a 5 x 3 mip takes 60 bytes, rounded to 64, so a 2 x 1 mip after it
        // starts at 64 and the total becomes 80.
        std::uint64_t total = 0;
        for (std::uint32_t layer = 0; layer < layers; ++layer) {
            for (std::uint32_t mip = 0; mip < mips; ++mip) {
                subresource_offsets.push_back(total);
                total += vulkan_texture_round_up(
                    std::uint64_t{mip_width(mip)} * unit_bytes * mip_height(mip), 16);
            }
        }
        staging_buffer = core.create_vk_buffer(std::max<std::uint64_t>(total, 16),
                                               VK_BUFFER_USAGE_TRANSFER_DST_BIT, true, labels.create);
        // A staging texture has no image, so the views, the layout change and the initial data
        // below do not apply to it.
        return;
    }

    // Depth images are reached through their own view, and block-compressed formats cannot be
    // colour attachments, so the render target flag is ignored for both.
    const bool target = !f.depth && !f.compressed && (d.bind & bind_render_target);
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {d.width, d.height, 1};
    info.mipLevels = mips;
    info.arrayLayers = layers;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Each image can be a copy's source or destination. The destination bit is needed here
    // already, for the clears and uploads below.
    info.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (f.depth) {
        info.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    } else {
        info.usage |= VK_IMAGE_USAGE_SAMPLED_BIT;
        if (target) info.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The first barrier has to name this same layout as its old one.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    core.check(core.fn.vkCreateImage(core.device, &info, nullptr, &image), labels.create);
    VkMemoryRequirements requirements{};
    core.fn.vkGetImageMemoryRequirements(core.device, image, &requirements);
    image_memory = core.allocate_memory(requirements, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, false,
                                        labels.create);
    const VkResult bound = core.fn.vkBindImageMemory(core.device, image, image_memory.block->memory,
                                                     image_memory.offset);
    // Negative results are Vulkan's errors. The memory goes back at once and the field is emptied
    // so that queue_release does not return it a second time; the image handle stays for the
    // destructor to destroy.
    if (bound < 0) {
        core.release_memory(image_memory);
        image_memory = {};
    }
    core.check(bound, labels.create);

    // Makes one view of the bound image, starting at mip 0. It reads the image and format fields,
    // so it can only be used once the image has its memory.
    auto make_view = [&](VkImageViewType type, VkImageAspectFlags view_aspect, std::uint32_t mip_count,
                         std::uint32_t first_layer, std::uint32_t layer_count, const char* label) {
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image;
        view.viewType = type;
        view.format = format;
        view.subresourceRange = {view_aspect, 0, mip_count, first_layer, layer_count};
        VkImageView made = VK_NULL_HANDLE;
        core.check_made(core.fn.vkCreateImageView(core.device, &view, nullptr, &made), label, made,
                        [&core](VkImageView v) { core.fn.vkDestroyImageView(core.device, v, nullptr); });
        return made;
    };
    // The depth view covers mip 0 of layer 0, with depth and stencil together.
    if (f.depth) {
        depth_view = make_view(VK_IMAGE_VIEW_TYPE_2D, aspect, 1, 0, 1, labels.depth_view);
    } else {
        // The view type follows the layer count, and a shader has to declare its texture to match:
        // an array for two layers or more, a plain 2D texture for one.
        sampled_view = make_view(layers > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D,
                                 aspect, mips, 0, layers, labels.sampled_view);
        if (target) {
            for (std::uint32_t layer = 0; layer < layers; ++layer) {
                // The position in target_views is the layer number. Each view is stored as soon as
                // it is made, so if a later one fails the earlier ones are still released.
                target_views.push_back(
                    make_view(VK_IMAGE_VIEW_TYPE_2D, aspect, 1, layer, 1, labels.target_view));
            }
        }
    }

    const VkCommandBuffer upload = core.upload_commands();
    // A new image has no earlier access to wait for, hence no source access mask and the top of
    // the pipe. The transfer stage waits, because the next commands are a clear or a copy. All
    // mips and layers change layout together.
    VkImageMemoryBarrier to_general{};
    to_general.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    to_general.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    to_general.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    to_general.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    to_general.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_general.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    to_general.image = image;
    to_general.subresourceRange = {aspect, 0, mips, 0, layers};
    core.fn.vkCmdPipelineBarrier(upload, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                 VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                 &to_general);

    // Depth and stencil start at zero, not at the far value 1. Initial data given for a depth
    // texture is not used.
    if (f.depth) {
        const VkClearDepthStencilValue zero{0.0f, 0};
        const VkImageSubresourceRange range{aspect, 0, mips, 0, layers};
        core.fn.vkCmdClearDepthStencilImage(upload, image, VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
    } else if (!f.compressed && (!initial || layers > 1)) {
        const VkClearColorValue black{};
        const VkImageSubresourceRange range{aspect, 0, mips, 0, layers};
        core.fn.vkCmdClearColorImage(upload, image, VK_IMAGE_LAYOUT_GENERAL, &black, 1, &range);
    }
    if (initial && !f.depth) {
        // Records that a barrier is still owed between the clear and the first copy. One is
        // enough, as the copies write different mips and do not overlap.
        bool cleared_first = !f.compressed && layers > 1;
        for (std::uint32_t mip = 0; mip < mips; ++mip) {
            // The array is indexed by mip alone, so it must hold an entry for each mip, with null
            // data for one that has nothing to upload.
            const SubresourceData& data = initial[mip];
            if (!data.data) continue;
            const std::uint32_t width = mip_width(mip);
            const std::uint32_t height = mip_height(mip);
            const std::uint64_t row_bytes = format_row_bytes(d.format, width);
            const std::uint32_t rows = format_rows(d.format, height);
            // Pitch 0 means tightly packed rows. A pitch that cuts a row short
            // or splits a texel cannot be described to the copy.
            const std::uint64_t pitch = data.row_pitch ? data.row_pitch : row_bytes;
            if (pitch < row_bytes || pitch % unit_bytes != 0) {
                throw std::runtime_error(
                    "gfx vulkan: a texture row pitch shorter than a row or not a whole number of "
                    "texels");
            }
            if (cleared_first) {
                // The clear of the other layers must land before the copy.
                core.memory_barrier(upload);
                cleared_first = false;
            }
            // The last row is read only as far as it holds texels, never past
            // the caller's data.
            const std::uint64_t bytes = (rows - 1) * pitch + row_bytes;
            // Three rows of 200 bytes at pitch 256 need 2 x 256 + 200 = 712 bytes, not 768. Vulkan
            // wants the buffer offset to be a multiple of the unit; 16 is the largest unit in
            // texture_format and a multiple of the others.
            const UploadSpace space = core.upload_space(bytes, 16, labels.create);
            std::memcpy(space.mapped, data.data, static_cast<std::size_t>(bytes));
            VkBufferImageCopy copy{};
            copy.bufferOffset = space.offset;
            // Vulkan counts the row length in texels, not bytes. An RGBA8 pitch of 1024 gives 1024
            // / 4 = 256; a BC1 pitch of 512 gives 64 blocks, times 4 texels = 256.
            copy.bufferRowLength =
                static_cast<std::uint32_t>(pitch / unit_bytes) * (f.compressed ? 4 : 1);
            copy.imageSubresource = {aspect, mip, 0, 1};
            // The extent is in texels for compressed formats too. A mip smaller than a block, such
            // as 2 x 2, is allowed because it reaches the edge of its mip.
            copy.imageExtent = {width, height, 1};
            core.fn.vkCmdCopyBufferToImage(upload, space.buffer, image, VK_IMAGE_LAYOUT_GENERAL, 1,
                                           &copy);
        }
    }
    // Commands recorded later must find the clears and copies finished.
    core.memory_barrier(upload);
}

// Copies the handles into a job for the Core to run later, as the texture itself is gone by then.
// The job holds the plain Core pointer, so it does not keep the Core alive.
void VkTex::queue_release() {
    Core* c = core_;
    std::vector<VkImageView> views = target_views;
    if (sampled_view) views.push_back(sampled_view);
    if (depth_view) views.push_back(depth_view);
    const VkImage img = image;
    const Allocation memory = image_memory;
    const Core::BufferAndMemory stage = staging_buffer;
    // Nothing was made, as when create rejected the description.
    if (views.empty() && !img && !memory.block && !stage.buffer) return;
    c->release_later([c, views, img, memory, stage] {
        // Views go before their image, and the image and buffer before the memory they are bound
        // to. A texture has either an image or a staging buffer, so at least one of the two
        // allocations is empty.
        for (VkImageView view : views) c->fn.vkDestroyImageView(c->device, view, nullptr);
        if (img) c->fn.vkDestroyImage(c->device, img, nullptr);
        if (stage.buffer) c->fn.vkDestroyBuffer(c->device, stage.buffer, nullptr);
        c->release_memory(memory);
        c->release_memory(stage.memory);
    });
}

// The Core's mutex covers both steps. The lock ends with this body, before the members are
// destroyed, so if keep_ was the last reference the Core does not go while its own mutex is held.
VkTex::~VkTex() {
    std::lock_guard lock(core_->mutex);
    core_->forget_resource(this);
    queue_release();
}

std::shared_ptr<Texture> create_vulkan_texture(Core* core, std::shared_ptr<Core> keep,
                                               const TextureDesc& desc,
                                               const SubresourceData* initial,
                                               const TextureLabels& labels) {
    // The object is complete before create runs, so when create throws, the destructor runs and
    // queues whatever had been made.
    auto texture = std::make_shared<VkTex>(core, std::move(keep), desc);
    texture->create(initial, labels);
    return texture;
}

}  // namespace tovik::gfx::vulkan

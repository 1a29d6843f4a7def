#pragma once
// The Vulkan forms of the device's resources. Each keeps its core alive; its
// Vulkan objects go through the core's release queue when the last
// reference is dropped, so the GPU never reads a destroyed object.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "gfx_resources.h"
#include "vulkan_core.h"

namespace tovik::gfx::vulkan {

class VkBuf final : public Buffer {
public:
    struct Version {
        VkBuffer buffer = VK_NULL_HANDLE;
        std::uint64_t offset = 0;
        std::uint8_t* mapped = nullptr;
        std::uint64_t retire_serial = 0;
    };

    VkBuf(std::shared_ptr<Core> core, const BufferDesc& desc);
    ~VkBuf() override;

    Core* core() const { return core_.get(); }
    bool versioned() const { return versioned_; }
    // The buffer and offset draws read: the device-local buffer at 0, or the
    // current version.
    VkBuffer handle() const { return versioned_ ? current_.buffer : local_.buffer; }
    std::uint64_t offset() const { return versioned_ ? current_.offset : 0; }
    const Version& current_version() const { return current_; }
    std::uint64_t stride() const { return stride_; }
    std::uint64_t total_versions() const { return total_versions_; }
    std::uint64_t local_size() const { return local_size_; }
    const Allocation& local_memory() const { return local_.memory; }
    std::uint64_t option = 0;

    // Writes `count` bytes (clipped to the buffer) from the start, or at
    // `offset` when `partial`.
    void write(const void* data, std::uint64_t count, std::uint64_t offset, bool partial);
    void create(const void* initial, const char* label);

private:
    void take_version();
    void queue_release();

    std::shared_ptr<Core> core_;
    bool versioned_ = false;
    Core::BufferAndMemory local_;
    std::uint64_t local_size_ = 0;
    std::uint64_t stride_ = 0;
    std::vector<Core::BufferAndMemory> chunks_;
    std::deque<Version> free_;  // retired, oldest first; the GPU may still read them
    // Versions the GPU has finished with, the most recently finished last.
    // Taking the last reuses the pages the last frames wrote: a buffer
    // written many times a frame keeps in memory only what one frame's
    // writes need, not every version it ever made (taking the oldest would
    // walk through all of them and, as a level plays, bring them all in).
    std::vector<Version> ready_;
    Version current_{};
    bool has_current_ = false;
    std::uint64_t total_versions_ = 0;
    std::vector<std::uint8_t> shadow_;
    bool shadow_stale_ = true;
};

class VkTex final : public Texture {
public:
    // `core` is kept alive through `keep` (null for the core's own default
    // textures, which must not keep their core alive).
    VkTex(Core* core, std::shared_ptr<Core> keep, const TextureDesc& desc);
    ~VkTex() override;

    Core* core() const { return core_; }
    VkImage image = VK_NULL_HANDLE;
    Allocation image_memory;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    std::uint32_t unit_bytes = 0;  // per texel, or per 4 x 4 block
    bool compressed = false;
    VkImageView sampled_view = VK_NULL_HANDLE;
    std::vector<VkImageView> target_views;  // one per layer
    VkImageView depth_view = VK_NULL_HANDLE;
    bool staging = false;
    Core::BufferAndMemory staging_buffer;
    std::vector<std::uint64_t> subresource_offsets;

    bool has_stencil() const { return (aspect & VK_IMAGE_ASPECT_STENCIL_BIT) != 0; }
    std::uint32_t mip_width(std::uint32_t mip) const { return mip_extent(desc().width, mip); }
    std::uint32_t mip_height(std::uint32_t mip) const { return mip_extent(desc().height, mip); }
    // Row pitch of a subresource of a staging texture.
    std::uint32_t staging_row_pitch(std::uint32_t subresource) const;
    void create(const SubresourceData* initial, const TextureLabels& labels);

private:
    void queue_release();
    Core* core_;
    std::shared_ptr<Core> keep_;
};

class VkSamp final : public SamplerState {
public:
    VkSamp(std::shared_ptr<Core> core, VkSampler sampler);
    ~VkSamp() override;
    VkSampler handle() const { return sampler_; }

private:
    std::shared_ptr<Core> core_;
    VkSampler sampler_;
};

// Blend, depth and raster states: a copy of the description and the id its
// bytes were interned under. They own no Vulkan object.
template <class Base, class Desc>
class VkState final : public Base {
public:
    VkState(std::shared_ptr<Core> core, const Desc& desc, std::uint32_t id)
        : core_(std::move(core)), desc_(desc), id_(id) {}
    ~VkState() override;
    const Desc& desc() const { return desc_; }
    std::uint32_t id() const { return id_; }

private:
    std::shared_ptr<Core> core_;
    Desc desc_;
    std::uint32_t id_;
};

std::shared_ptr<Buffer> create_vulkan_buffer(const std::shared_ptr<Core>& core,
                                             const BufferDesc& desc, const void* initial,
                                             const char* label);
std::shared_ptr<Texture> create_vulkan_texture(Core* core, std::shared_ptr<Core> keep,
                                               const TextureDesc& desc,
                                               const SubresourceData* initial,
                                               const TextureLabels& labels);
std::shared_ptr<SamplerState> create_vulkan_sampler(const std::shared_ptr<Core>& core,
                                                    const SamplerDesc& desc, const char* label);
// Interns the description bytes; ids count from 1 in order of first sight.
std::uint32_t intern_state(Core& core, const std::string& key);
std::shared_ptr<VkBlend> create_vulkan_blend(const std::shared_ptr<Core>& core, const BlendDesc& desc);
std::shared_ptr<VkDepth> create_vulkan_depth(const std::shared_ptr<Core>& core, const DepthDesc& desc);
std::shared_ptr<VkRaster> create_vulkan_raster(const std::shared_ptr<Core>& core,
                                               const RasterDesc& desc);

// Vulkan format and bytes per unit of a format code; throws for unknown
// codes.
struct TextureFormat {
    VkFormat format = VK_FORMAT_UNDEFINED;
    std::uint32_t unit_bytes = 0;
    bool compressed = false;
    bool depth = false;
};
TextureFormat texture_format(std::uint8_t code, VkFormat depth_format);

}  // namespace tovik::gfx::vulkan

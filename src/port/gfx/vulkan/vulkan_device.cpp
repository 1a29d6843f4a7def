/*
 * Puts the general Device interface on top of one shared Core. Calls that work on the core's
 * changing state take its recursive mutex first, and resource creation, buffer updates and texture
 * reads then pass the loss check before doing anything else. The real work is done by the core and
 * by the back end's free functions, so the device itself keeps nothing but its reference to the
 * core. wrap_core turns a core into a device, and core_of finds the core again from the general
 * interface.
 */
#include "vulkan_device.h"

#include <stdexcept>

#include "device_lost.h"
#include "vulkan_commands.h"
#include "vulkan_core.h"
#include "vulkan_loader.h"
#include "vulkan_pipelines.h"
#include "vulkan_resources.h"

namespace tovik::gfx::vulkan {
namespace {

class VulkanDevice final : public Device {
public:
    explicit VulkanDevice(std::shared_ptr<Core> core) : core_(std::move(core)) {}

    // Resources may still hold the core after this, so the device only unbinds state and drains
    // the GPU. The lock is a local of the body and is released before core_ is destroyed; this
    // matters because dropping the last reference destroys the mutex too.
    ~VulkanDevice() override {
        std::lock_guard lock(core_->mutex);
        core_->reset_state();
        if (!core_->lost) {
            try {
                core_->finish_frame();
            } catch (const std::exception&) {
                // A destructor cannot report; the core's own teardown waits
                // for the device to go idle.
            }
        }
    }

    Core& core() { return *core_; }

    const std::string& name() const override { return core_->display_name; }

    Capabilities capabilities() const override { return {true, core_->bc}; }

    std::shared_ptr<Buffer> create_buffer(const BufferDesc& desc, const void* initial,
                                          const char* label) override {
        std::lock_guard lock(core_->mutex);
        core_->enter(label);
        return create_vulkan_buffer(core_, desc, initial, label);
    }

    std::shared_ptr<Texture> create_texture(const TextureDesc& desc, const SubresourceData* initial,
                                            const TextureLabels& labels) override {
        std::lock_guard lock(core_->mutex);
        core_->enter(labels.create);
        return create_vulkan_texture(core_.get(), core_, desc, initial, labels);
    }

    std::shared_ptr<BlendState> create_blend_state(const BlendDesc& desc, const char* label) override {
        std::lock_guard lock(core_->mutex);
        core_->enter(label);
        return create_vulkan_blend(core_, desc);
    }

    std::shared_ptr<DepthState> create_depth_state(const DepthDesc& desc, const char* label) override {
        std::lock_guard lock(core_->mutex);
        core_->enter(label);
        return create_vulkan_depth(core_, desc);
    }

    std::shared_ptr<RasterState> create_raster_state(const RasterDesc& desc,
                                                     const char* label) override {
        std::lock_guard lock(core_->mutex);
        core_->enter(label);
        return create_vulkan_raster(core_, desc);
    }

    std::shared_ptr<SamplerState> create_sampler_state(const SamplerDesc& desc,
                                                       const char* label) override {
        std::lock_guard lock(core_->mutex);
        core_->enter(label);
        return create_vulkan_sampler(core_, desc, label);
    }

    void prepare(std::uint8_t program) override {
        std::lock_guard lock(core_->mutex);
        prepare_program(*core_, program);
    }

    void execute(CommandList& list) override {
        std::lock_guard lock(core_->mutex);
        execute_list(*core_, list);
    }

    void update_buffer(Buffer& buffer, const void* data, std::uint64_t size,
                       const char* label) override {
        std::lock_guard lock(core_->mutex);
        core_->enter(label);
        VkBuf& target = own_buffer(*core_, &buffer);
        target.write(data, size, 0, false);
        // Reached only when the write did not throw, so a failed update leaves the buffer
        // unmarked.
        mark_buffer_written(*core_, target);
    }

    // Blocks until the GPU has caught up, then lends the reader a pointer straight into mapped
    // memory. The reader runs with the lock held, so a slow one holds up other threads that use
    // this core.
    void read_texture(const Texture& texture, std::uint32_t subresource, const TextureReader& reader,
                      const char* label) override {
        std::lock_guard lock(core_->mutex);
        core_->enter(label);
        // The cast gives null for a texture of another back end; the core comparison then rejects
        // one made by a different Vulkan device.
        const auto* tex = dynamic_cast<const VkTex*>(&texture);
        if (!tex || tex->core() != core_.get()) {
            throw std::runtime_error("gfx vulkan: a texture of another device");
        }
        if (!tex->staging) {
            throw std::runtime_error("gfx vulkan: a read of a texture that is not a staging texture");
        }
        ++core_->counters.read_backs;
        // Copies into the staging buffer may still be only recorded, so the frame must be
        // submitted and completed before its bytes are read.
        core_->finish_frame();
        // An index out of range throws here. With the allocation at 65536 in its block and a
        // subresource offset of 4096, the reader starts at block byte 69632, as mapped() already
        // adds the first part.
        const std::uint64_t offset = tex->subresource_offsets.at(subresource);
        reader(tex->staging_buffer.memory.mapped() + offset, tex->staging_row_pitch(subresource));
    }

    // Under the lock: the render thread may be marking a loss right now.
    bool device_lost() const override {
        std::lock_guard lock(core_->mutex);
        return core_->lost;
    }

    // Returns true or throws; failure is never reported as false.
    bool wait_idle() override {
        std::lock_guard lock(core_->mutex);
        if (core_->lost) core_->raise_lost("Wait for the GPU");
        core_->finish_frame();
        return true;
    }

    void set_option(Buffer& buffer, std::uint64_t value) override {
        std::lock_guard lock(core_->mutex);
        own_buffer(*core_, &buffer).option = value;
    }

private:
    std::shared_ptr<Core> core_;
};

}  // namespace

// The result does not own the core, so it is valid only while the device or another holder keeps
// the core alive.
Core* core_of(Device& device) {
    auto* vulkan = dynamic_cast<VulkanDevice*>(&device);
    return vulkan ? &vulkan->core() : nullptr;
}

// The core must not be null, since the device uses it unchecked, even in its destructor.
std::shared_ptr<Device> wrap_core(std::shared_ptr<Core> core) {
    return std::make_shared<VulkanDevice>(std::move(core));
}

std::shared_ptr<Device> create_offscreen_device() { return wrap_core(create_core(load_vulkan(), VK_NULL_HANDLE)); }

}  // namespace tovik::gfx::vulkan

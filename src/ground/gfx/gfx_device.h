#pragma once
// The abstract graphics device and presentation surface every renderer draws
// through. Back ends (Direct3D 11, Vulkan, the render-thread queue) implement
// them; users see only these interfaces and the factories that make them.
//
// Calling order: create resources; prepare every program before the first
// command list that selects it; record a list; execute it; present; repeat.
// Once the device is lost (device_lost() turns true, `tovik::DeviceLost` was
// raised or present returned `present_lost`), the owner drops the device, its
// swap chain and every resource made from it and makes a new device.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "command_list.h"
#include "gfx_resources.h"

namespace tovik::gfx {

// Called with the first row of a readable subresource and its row pitch; the
// pointer is valid only during the call.
using TextureReader = std::function<void(const std::uint8_t* rows, std::uint32_t row_pitch)>;

inline constexpr std::uint8_t program_count = 13;

class Device {
public:
    virtual ~Device();

    virtual const std::string& name() const = 0;
    virtual Capabilities capabilities() const = 0;

    // Initial data, when given, holds desc.size bytes; an immutable buffer
    // needs it.
    virtual std::shared_ptr<Buffer> create_buffer(const BufferDesc& desc, const void* initial,
                                                  const char* label) = 0;
    // Initial data, when given, has one entry per mip level of layer 0.
    virtual std::shared_ptr<Texture> create_texture(const TextureDesc& desc,
                                                    const SubresourceData* initial,
                                                    const TextureLabels& labels) = 0;
    virtual std::shared_ptr<BlendState> create_blend_state(const BlendDesc& desc,
                                                           const char* label) = 0;
    virtual std::shared_ptr<DepthState> create_depth_state(const DepthDesc& desc,
                                                           const char* label) = 0;
    virtual std::shared_ptr<RasterState> create_raster_state(const RasterDesc& desc,
                                                             const char* label) = 0;
    virtual std::shared_ptr<SamplerState> create_sampler_state(const SamplerDesc& desc,
                                                               const char* label) = 0;

    // Builds built-in program `program` on its first request; later requests
    // return at once. Numbers of 13 and above fail.
    virtual void prepare(std::uint8_t program) = 0;

    // Runs every command in order. On return the list holds no commands and,
    // when it held any, no payload, also when the device was lost.
    virtual void execute(CommandList& list) = 0;

    // Executes one clear of the target's first layer to the colour (red,
    // green, blue, alpha).
    void clear_target(Texture& target, const std::array<float, 4>& colour);

    // Replaces the contents of a dynamic buffer from its start, ordered with
    // execute calls; `size` must not exceed the buffer's size.
    virtual void update_buffer(Buffer& buffer, const void* data, std::uint64_t size,
                               const char* label) = 0;

    // Reads subresource (mip + layer x mip_levels) of a staging texture after
    // every earlier execute has written it.
    virtual void read_texture(const Texture& texture, std::uint32_t subresource,
                              const TextureReader& reader, const char* label) = 0;

    virtual bool device_lost() const = 0;
    // Returns when the GPU has finished all submitted work; false when the
    // device could not wait.
    virtual bool wait_idle() = 0;
    // Keeps a value with a buffer (the scene renderer passes the address of
    // the CPU-side array a buffer was filled from); no back end acts on it.
    virtual void set_option(Buffer& buffer, std::uint64_t value) = 0;
};

// Results of SwapChain::present.
inline constexpr std::uint8_t present_shown = 0;
inline constexpr std::uint8_t present_occluded = 1;
inline constexpr std::uint8_t present_lost = 2;
// Sync intervals above this count as this.
inline constexpr std::uint32_t max_sync_interval = 4;

class SwapChain {
public:
    virtual ~SwapChain();

    virtual void size(std::uint32_t& width, std::uint32_t& height, const char* label) = 0;
    // The current back buffer as a texture (named by `label`, "swap-chain
    // buffer" when null); with_target also makes its render-target view.
    virtual std::shared_ptr<Texture> back_buffer(bool with_target, const char* label,
                                                 const char* target_label) = 0;
    // References to the old back buffer must be dropped first.
    virtual void resize(std::uint32_t width, std::uint32_t height, const char* label) = 0;
    // Shows the back buffer after `interval` vertical blanks; returns
    // present_shown, present_occluded or present_lost. Other failures raise.
    virtual std::uint8_t present(std::uint32_t interval, const char* label) = 0;
};

// A device with its swap chain as the window hands them to renderers.
struct Display {
    std::shared_ptr<Device> device;
    std::shared_ptr<SwapChain> swap_chain;  // null for a device without a window
    std::string description;
    std::uint64_t private_display = 0;      // 0 for the game window's shared display
};

}  // namespace tovik::gfx

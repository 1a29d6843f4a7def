#pragma once
// A recording device made safe to share between the game thread and the
// render thread, with what the render-thread tests need to watch: which
// resources are still alive when a command uses them, on which thread they
// went, a gate that holds execute back, and a planted failure.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "gfx_device.h"
#include "recording_device.h"

namespace tovik::gfx::testing_support {

struct DeviceWatch {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<const Resource*> live;
    std::vector<std::string> destroyed;  // names, in order
    std::vector<std::string> used_dead;  // commands that named a dead resource
    std::thread::id execute_thread;
    std::thread::id last_destroy_thread;
    bool gate_open = true;
    std::uint32_t executes_started = 0;
    std::uint32_t executes_passed = 0;  // past the gate
    std::string fail_execute;           // non-empty: execute throws this
    bool lose_on_execute = false;       // execute marks the device lost
    // Run on the executing thread after each execute.
    std::function<void()> after_execute;

    void open_gate();
    void close_gate();
    // Waits until `count` executes have started (at the gate).
    void wait_for_executes(std::uint32_t count);
    // Waits until `count` executes have passed the gate.
    void wait_for_passed(std::uint32_t count);
    bool alive(const std::string& name);
};

class GuardedDevice final : public Device {
public:
    explicit GuardedDevice(std::shared_ptr<DeviceWatch> watch);
    ~GuardedDevice() override;

    RecordingDevice& recording() { return *inner_; }
    const std::shared_ptr<RecordingDevice>& recording_ptr() { return inner_; }
    std::mutex& mutex() { return mutex_; }

    const std::string& name() const override;
    Capabilities capabilities() const override;
    std::shared_ptr<Buffer> create_buffer(const BufferDesc& desc, const void* initial,
                                          const char* label) override;
    std::shared_ptr<Texture> create_texture(const TextureDesc& desc, const SubresourceData* initial,
                                            const TextureLabels& labels) override;
    std::shared_ptr<BlendState> create_blend_state(const BlendDesc& desc,
                                                   const char* label) override;
    std::shared_ptr<DepthState> create_depth_state(const DepthDesc& desc,
                                                   const char* label) override;
    std::shared_ptr<RasterState> create_raster_state(const RasterDesc& desc,
                                                     const char* label) override;
    std::shared_ptr<SamplerState> create_sampler_state(const SamplerDesc& desc,
                                                       const char* label) override;
    void prepare(std::uint8_t program) override;
    void execute(CommandList& list) override;
    void update_buffer(Buffer& buffer, const void* data, std::uint64_t size,
                       const char* label) override;
    void read_texture(const Texture& texture, std::uint32_t subresource,
                      const TextureReader& reader, const char* label) override;
    bool device_lost() const override;
    bool wait_idle() override;
    void set_option(Buffer& buffer, std::uint64_t value) override;

private:
    template <class T>
    std::shared_ptr<T> watched(std::shared_ptr<T> inner, const std::string& name);

    std::shared_ptr<DeviceWatch> watch_;
    std::shared_ptr<RecordingDevice> inner_;
    mutable std::mutex mutex_;
};

class GuardedSwapChain final : public SwapChain {
public:
    GuardedSwapChain(std::shared_ptr<GuardedDevice> device, std::uint32_t width,
                     std::uint32_t height);
    RecordingSwapChain& recording() { return *inner_; }

    void size(std::uint32_t& width, std::uint32_t& height, const char* label) override;
    std::shared_ptr<Texture> back_buffer(bool with_target, const char* label,
                                         const char* target_label) override;
    void resize(std::uint32_t width, std::uint32_t height, const char* label) override;
    std::uint8_t present(std::uint32_t interval, const char* label) override;

private:
    std::shared_ptr<GuardedDevice> device_;
    std::shared_ptr<RecordingSwapChain> inner_;
};

}  // namespace tovik::gfx::testing_support

/*
 * Puts one mutex around a RecordingDevice and its swap chain, and reports to a DeviceWatch what
 * happens to the resources. Created resources go through watched(), which lists them in live until
 * their last reference goes. execute() counts itself in, waits at the gate, checks the list's
 * resources against live and then runs, fails or loses the device as the watch asks. Create calls
 * take the device's mutex and then the watch's, so execute() must let go of the watch's before it
 * takes the device's, or the two could deadlock.
 */
#include "guarded_device.h"

#include <stdexcept>

#include "command_checks.h"

namespace tovik::gfx::testing_support {

void DeviceWatch::open_gate() {
    {
        std::lock_guard lock(mutex);
        gate_open = true;
    }
    changed.notify_all();
}

void DeviceWatch::close_gate() {
    std::lock_guard lock(mutex);
    gate_open = false;
}

// The count is a total since the watch was made, not since the last wait, so a second execute is
// awaited with 2.
void DeviceWatch::wait_for_executes(std::uint32_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return executes_started >= count; });
}

// The count rises before the list reaches the recording device, so a return from here does not
// mean that the commands have run.
void DeviceWatch::wait_for_passed(std::uint32_t count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return executes_passed >= count; });
}

// True also for a name that was never created. Once a resource of this name has gone the answer
// stays false, even if a later one has the same name, so tests need distinct names.
bool DeviceWatch::alive(const std::string& name) {
    std::lock_guard lock(mutex);
    for (const std::string& gone : destroyed) {
        if (gone == name) return false;
    }
    return true;
}

GuardedDevice::GuardedDevice(std::shared_ptr<DeviceWatch> watch)
    : watch_(std::move(watch)),
      inner_(std::make_shared<RecordingDevice>("guarded recording device")) {}

GuardedDevice::~GuardedDevice() = default;

// Returns a second shared_ptr to the same object, whose deleter holds the inner one. Callers can
// thus still cast to the recording device's own types, and the deleter notes on which thread the
// last outer reference went.
template <class T>
std::shared_ptr<T> GuardedDevice::watched(std::shared_ptr<T> inner, const std::string& name) {
    T* object = inner.get();
    {
        std::lock_guard lock(watch_->mutex);
        watch_->live.insert(object);
    }
    return std::shared_ptr<T>(object,
                              [watch = watch_, inner = std::move(inner), name](T* gone) mutable {
                                  {
                                      std::lock_guard lock(watch->mutex);
                                      // Taken off the list before the object can be freed:
                                      // afterwards the allocator may give its address to a new
                                      // resource, and a late erase would remove that one's entry.
                                      watch->live.erase(gone);
                                      watch->destroyed.push_back(name);
                                      watch->last_destroy_thread = std::this_thread::get_id();
                                  }
                                  inner.reset();
                              });
}

const std::string& GuardedDevice::name() const {
    return inner_->name();
}
Capabilities GuardedDevice::capabilities() const {
    return inner_->capabilities();
}

std::shared_ptr<Buffer> GuardedDevice::create_buffer(const BufferDesc& desc, const void* initial,
                                                     const char* label) {
    std::lock_guard lock(mutex_);
    // The label doubles as the name that alive() looks for; a null one is filed as an empty name.
    return watched(inner_->create_buffer(desc, initial, label), label ? label : "");
}

std::shared_ptr<Texture> GuardedDevice::create_texture(const TextureDesc& desc,
                                                       const SubresourceData* initial,
                                                       const TextureLabels& labels) {
    std::lock_guard lock(mutex_);
    return watched(inner_->create_texture(desc, initial, labels),
                   labels.create ? labels.create : "");
}

std::shared_ptr<BlendState> GuardedDevice::create_blend_state(const BlendDesc& desc,
                                                              const char* label) {
    std::lock_guard lock(mutex_);
    return watched(inner_->create_blend_state(desc, label), label);
}

std::shared_ptr<DepthState> GuardedDevice::create_depth_state(const DepthDesc& desc,
                                                              const char* label) {
    std::lock_guard lock(mutex_);
    return watched(inner_->create_depth_state(desc, label), label);
}

std::shared_ptr<RasterState> GuardedDevice::create_raster_state(const RasterDesc& desc,
                                                                const char* label) {
    std::lock_guard lock(mutex_);
    return watched(inner_->create_raster_state(desc, label), label);
}

std::shared_ptr<SamplerState> GuardedDevice::create_sampler_state(const SamplerDesc& desc,
                                                                  const char* label) {
    std::lock_guard lock(mutex_);
    return watched(inner_->create_sampler_state(desc, label), label);
}

void GuardedDevice::prepare(std::uint8_t program) {
    std::lock_guard lock(mutex_);
    inner_->prepare(program);
}

void GuardedDevice::execute(CommandList& list) {
    std::string failure;
    bool lose = false;
    std::function<void()> after;
    {
        std::unique_lock lock(watch_->mutex);
        ++watch_->executes_started;
        watch_->execute_thread = std::this_thread::get_id();
        watch_->changed.notify_all();
        // The wait releases the watch's mutex, so a test can still plant a failure or drop a
        // resource while the list is held here.
        watch_->changed.wait(lock, [&] { return watch_->gate_open; });
        ++watch_->executes_passed;
        watch_->changed.notify_all();
        // Checked after the gate, so a resource released while the list was held shows up in
        // used_dead. Null entries are skipped.
        for (const Command& command : list.commands) {
            for (const Resource* resource : command.resources) {
                if (resource && !watch_->live.count(resource)) {
                    watch_->used_dead.push_back(command_kind_name(command.kind));
                }
            }
        }
        failure = watch_->fail_execute;
        lose = watch_->lose_on_execute;
        after = watch_->after_execute;
    }
    std::lock_guard lock(mutex_);
    if (!failure.empty()) {
        // Emptied before the throw, so the caller gets back a list without commands; the recording
        // device has not seen it.
        list.commands.clear();
        list.payload.clear();
        throw std::runtime_error(failure);
    }
    if (lose) inner_->lose();
    inner_->execute(list);
    // Runs with mutex_ still held, so the callback must not call this device or its swap chain: a
    // std::mutex cannot be locked twice by one thread. A planted failure leaves before this point.
    if (after) after();
}

void GuardedDevice::update_buffer(Buffer& buffer, const void* data, std::uint64_t size,
                                  const char* label) {
    std::lock_guard lock(mutex_);
    inner_->update_buffer(buffer, data, size, label);
}

void GuardedDevice::read_texture(const Texture& texture, std::uint32_t subresource,
                                 const TextureReader& reader, const char* label) {
    std::lock_guard lock(mutex_);
    inner_->read_texture(texture, subresource, reader, label);
}

bool GuardedDevice::device_lost() const {
    std::lock_guard lock(mutex_);
    return inner_->device_lost();
}

bool GuardedDevice::wait_idle() {
    std::lock_guard lock(mutex_);
    return inner_->wait_idle();
}

void GuardedDevice::set_option(Buffer& buffer, std::uint64_t value) {
    std::lock_guard lock(mutex_);
    inner_->set_option(buffer, value);
}

// The chain locks the device's own mutex, so a present cannot overlap the recording device's
// execute.
GuardedSwapChain::GuardedSwapChain(std::shared_ptr<GuardedDevice> device, std::uint32_t width,
                                   std::uint32_t height)
    : device_(device),
      inner_(std::make_shared<RecordingSwapChain>(device->recording_ptr(), width, height)) {}

void GuardedSwapChain::size(std::uint32_t& width, std::uint32_t& height, const char* label) {
    std::lock_guard lock(device_->mutex());
    inner_->size(width, height, label);
}

std::shared_ptr<Texture> GuardedSwapChain::back_buffer(bool with_target, const char* label,
                                                       const char* target_label) {
    std::lock_guard lock(device_->mutex());
    // Not passed through watched(), so this call adds nothing to live.
    return inner_->back_buffer(with_target, label, target_label);
}

void GuardedSwapChain::resize(std::uint32_t width, std::uint32_t height, const char* label) {
    std::lock_guard lock(device_->mutex());
    inner_->resize(width, height, label);
}

std::uint8_t GuardedSwapChain::present(std::uint32_t interval, const char* label) {
    std::lock_guard lock(device_->mutex());
    return inner_->present(interval, label);
}

}  // namespace tovik::gfx::testing_support

/*
 * Puts a recording layer in front of a device and its swap chain. In queued mode, command lists,
 * buffer updates and presents become commands for the render thread's core; otherwise the core is
 * flushed and the call goes straight through. Calls that must see finished work, such as reads,
 * size queries and resizes, flush in both modes. Commands hold raw pointers to the real objects,
 * so the wrappers flush on destruction and resources are released late.
 */
#include "queued_device.h"

#include <utility>

#include "render_thread.h"
#include "render_thread_core.h"

namespace tovik::gfx {
namespace {

using Core = RenderThread::Core;

// The last user's reference to a wrapped resource ends here: the real object
// goes once the batch being recorded has run.
template <class T>
std::shared_ptr<T> wrap_resource(const std::shared_ptr<Core>& core, std::shared_ptr<T> inner) {
    // Null stays null, so no deleter is set up for an absent object.
    if (!inner) return inner;
    // Taken before inner is moved into the deleter. The new pointer has the address of the real
    // object, so the inner device receives its own type and can cast it as usual.
    T* object = inner.get();
    // The deleter owns the inner reference and ignores its argument. It also holds the core, which
    // therefore outlives each wrapped resource.
    return std::shared_ptr<T>(object, [core, inner = std::move(inner)](T*) mutable {
        core->defer_release(std::move(inner));
    });
}

void flush_quietly(Core& core) {
    try {
        core.flush();
    } catch (...) {
        // A destructor has nobody to report to; the owner reports errors
        // through end_frame and flush before it lets go.
    }
}

class QueuedDevice final : public Device {
public:
    QueuedDevice(std::shared_ptr<Core> core, std::shared_ptr<Device> inner)
        : core_(std::move(core)), inner_(std::move(inner)) {}

    // Recorded commands name the inner device by raw pointer, so they must run before inner_ is
    // released.
    ~QueuedDevice() override { flush_quietly(*core_); }

    const std::string& name() const override { return inner_->name(); }
    Capabilities capabilities() const override { return inner_->capabilities(); }

    // Creation is not recorded in either mode: it runs at once on the calling thread, so the
    // caller gets the object or the error directly. The same holds for the other create methods
    // and for prepare.
    std::shared_ptr<Buffer> create_buffer(const BufferDesc& desc, const void* initial,
                                          const char* label) override {
        return wrap_resource(core_, inner_->create_buffer(desc, initial, label));
    }
    std::shared_ptr<Texture> create_texture(const TextureDesc& desc, const SubresourceData* initial,
                                            const TextureLabels& labels) override {
        return wrap_resource(core_, inner_->create_texture(desc, initial, labels));
    }
    std::shared_ptr<BlendState> create_blend_state(const BlendDesc& desc,
                                                   const char* label) override {
        return wrap_resource(core_, inner_->create_blend_state(desc, label));
    }
    std::shared_ptr<DepthState> create_depth_state(const DepthDesc& desc,
                                                   const char* label) override {
        return wrap_resource(core_, inner_->create_depth_state(desc, label));
    }
    std::shared_ptr<RasterState> create_raster_state(const RasterDesc& desc,
                                                     const char* label) override {
        return wrap_resource(core_, inner_->create_raster_state(desc, label));
    }
    std::shared_ptr<SamplerState> create_sampler_state(const SamplerDesc& desc,
                                                       const char* label) override {
        return wrap_resource(core_, inner_->create_sampler_state(desc, label));
    }

    void prepare(std::uint8_t program) override { inner_->prepare(program); }

    void execute(CommandList& list) override {
        if (!core_->queued_mode()) {
            // Flushing first keeps the order, so work recorded earlier runs before this list.
            core_->flush();
            inner_->execute(list);
            return;
        }
        // In queued mode an empty list leaves no command behind.
        if (list.commands.empty()) return;
        RenderCommand command;
        command.kind = RenderCommandKind::execute;
        command.device = inner_.get();
        command.list = core_->take_list();
        // After the swap the command holds what the caller recorded, and the caller holds the list
        // from take_list. That one is cleared next, so the caller can go on recording into the
        // same variable.
        std::swap(command.list, list);
        list.commands.clear();
        list.payload.clear();
        core_->recording_target().push_back(std::move(command));
    }

    void update_buffer(Buffer& buffer, const void* data, std::uint64_t size,
                       const char* label) override {
        if (!core_->queued_mode()) {
            core_->flush();
            inner_->update_buffer(buffer, data, size, label);
            return;
        }
        RenderCommand command;
        command.kind = RenderCommandKind::update_buffer;
        command.device = inner_.get();
        // A raw pointer is enough, because dropping the last wrapped reference only defers the
        // release until the recorded batch has run.
        command.buffer = &buffer;
        // The command carries what take_upload returns and does not keep the caller's data
        // pointer.
        command.bytes = core_->take_upload(data, size);
        command.label = label;
        core_->recording_target().push_back(std::move(command));
    }

    void read_texture(const Texture& texture, std::uint32_t subresource,
                      const TextureReader& reader, const char* label) override {
        // Recorded commands may still write to this texture, so they run before it is read,
        // whatever the mode. The read itself is never queued.
        core_->flush();
        inner_->read_texture(texture, subresource, reader, label);
    }

    // Asks the inner device without a flush, so recorded commands that have not run yet cannot
    // affect the answer.
    bool device_lost() const override { return inner_->device_lost(); }

    bool wait_idle() override {
        core_->flush();
        return inner_->wait_idle();
    }

    // The option is ignored here and not passed to the inner device.
    void set_option(Buffer&, std::uint64_t) override {}

private:
    std::shared_ptr<Core> core_;
    std::shared_ptr<Device> inner_;
};

class QueuedSwapChain final : public SwapChain {
public:
    QueuedSwapChain(std::shared_ptr<Core> core, std::shared_ptr<SwapChain> inner)
        : core_(std::move(core)), inner_(std::move(inner)) {}

    // Queued presents hold the inner swap chain by raw pointer, so they must run before it goes.
    ~QueuedSwapChain() override { flush_quietly(*core_); }

    void size(std::uint32_t& width, std::uint32_t& height, const char* label) override {
        core_->flush();
        inner_->size(width, height, label);
    }

    std::shared_ptr<Texture> back_buffer(bool with_target, const char* label,
                                         const char* target_label) override {
        core_->flush();
        // The buffer is wrapped like any other resource, so letting go of it in queued mode waits
        // for the batch that may still draw to it.
        return wrap_resource(core_, inner_->back_buffer(with_target, label, target_label));
    }

    void resize(std::uint32_t width, std::uint32_t height, const char* label) override {
        // Recorded commands may still use the old buffers, so they have to run before the size
        // changes.
        core_->flush();
        inner_->resize(width, height, label);
    }

    std::uint8_t present(std::uint32_t interval, const char* label) override {
        if (!core_->queued_mode()) {
            core_->flush();
            return inner_->present(interval, label);
        }
        RenderCommand command;
        command.kind = RenderCommandKind::present;
        command.swap_chain = inner_.get();
        command.interval = interval;
        command.label = label;
        // Presents are appended to pending itself, whereas execute and update_buffer append to the
        // list that recording_target returns.
        core_->pending.push_back(std::move(command));
        // The frame has only been recorded at this point, so the answer is the core's current
        // occlusion state and not this frame's result. This branch never returns present_lost.
        return core_->occluded() ? present_occluded : present_shown;
    }

private:
    std::shared_ptr<Core> core_;
    std::shared_ptr<SwapChain> inner_;
};

}  // namespace

Display make_queued_device(RenderThread& thread, const Display& display) {
    // Starts as a copy, so a missing device or swap chain stays missing and the other fields carry
    // over. Both wrappers share the thread's one core, so a flush through either runs the work
    // recorded by both.
    Display queued = display;
    if (display.device)
        queued.device = std::make_shared<QueuedDevice>(thread.core(), display.device);
    if (display.swap_chain) {
        queued.swap_chain = std::make_shared<QueuedSwapChain>(thread.core(), display.swap_chain);
    }
    return queued;
}

}  // namespace tovik::gfx

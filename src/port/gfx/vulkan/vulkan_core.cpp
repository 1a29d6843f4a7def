/*
 * Sets up the Vulkan device and moves recording through a ring of frame slots, each with an upload
 * buffer, a draw buffer and a fence. submit sends the current slot, steps to the next and calls
 * begin_frame, which waits if the GPU still uses that slot. Each frame gets a rising serial, and
 * completed_serial tells which queued releases and buffer versions are out of use. barrier_owed
 * and the open pass are shared state: end_pass and prepare_transfer settle them before work that
 * cannot run in a pass. A lost device is remembered in lost and raised from the entry points and
 * waits.
 */
#include "vulkan_core.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "device_lost.h"
#include "vulkan_device_choice.h"
#include "vulkan_loader.h"
#include "vulkan_pipelines.h"
#include "vulkan_resources.h"
#include "vulkan_result.h"

namespace tovik::gfx::vulkan {
void Core::check(VkResult result, const char* label) {
    // Every checked call passes the process-wide loss checks, so that a test
    // can turn any of them into a loss. An injected loss is raised as a loss
    // whatever the call returned, failures included: the record is marked by
    // then, and the caller must see the loss it records.
    if (static_cast<std::uint32_t>(inject_device_loss(result, label)) == device_removed_result) {
        raise_lost(label);
    }
    check_vk(result, label, &lost);
}

void Core::raise_lost(const char* label) {
    raise_device_lost(label, &lost);
}

// Refuses work on a lost core, then passes a success code through the loss check, so that only an
// injected loss can throw there.
void Core::enter(const char* label) {
    if (lost) raise_lost(label);
    try {
        check_device_hresult(0, label);
    } catch (const DeviceLost&) {
        lost = true;  // an injected loss is a loss of this core too
        throw;
    }
}

VkCommandBuffer Core::draw_commands() {
    // Taking the buffer marks the frame as holding work, which the flush command tests; commands
    // recorded straight on the slot would go unnoticed there.
    frame().draws = true;
    return frame().draw;
}

VkCommandBuffer Core::upload_commands() {
    // submit leaves the upload buffer out unless this mark is set, so commands recorded on it
    // without passing through here would not run.
    frame().uploads = true;
    return frame().upload;
}

void Core::memory_barrier(VkCommandBuffer commands) {
    // One global barrier covers every buffer and image: earlier writes of any stage finish and
    // become visible before later reads and writes. It changes no layout, which suits images kept
    // in the general layout.
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    fn.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                            VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier, 0, nullptr, 0,
                            nullptr);
    ++counters.barriers;
}

void Core::end_pass() {
    // Harmless when no pass is open, so callers need not test first.
    if (!bindings.pass_open) return;
    fn.vkCmdEndRendering(frame().draw);
    bindings.pass_open = false;
    // The pass may have written its attachments, and whatever reads them next has to wait for
    // that.
    barrier_owed = true;
}

void Core::prepare_transfer() {
    // The pass ends before barrier_owed is tested, because ending it sets the flag; in the other
    // order the pass's writes would miss this barrier.
    end_pass();
    if (barrier_owed) {
        memory_barrier(draw_commands());
        barrier_owed = false;
    }
}

void Core::reset_state() {
    // pass_open is part of the bindings, so the pass must end before they are replaced; otherwise
    // its end would not be recorded.
    end_pass();
    bindings = Bindings{};
    bindings.mark_all_dirty();
    // The record of what was sent no longer matches the emptied bindings, so the next draw has to
    // send everything again.
    sent.descriptors_valid = false;
    sent.vertex_valid = false;
    sent.index_valid = false;
}

// Removes a resource from all bindings. Only its address is compared and nothing is read through
// the pointer, so a destructor may call this, as that of VkBuf does.
void Core::forget_resource(const void* resource) {
    Bindings& b = bindings;
    bool attachment = false;
    for (std::uint32_t i = 0; i < b.pass_colour_count; ++i) {
        if (b.pass_colour[i].texture == resource) attachment = true;
    }
    if (b.pass_depth == resource) attachment = true;
    // An open pass that draws into the resource is closed while its attachments are still
    // recorded, before the slots below are emptied.
    if (attachment) end_pass();
    for (auto& target : b.colour) {
        if (target.texture == resource) target = {};
    }
    for (auto& target : b.pass_colour) {
        if (target.texture == resource) target = {};
    }
    if (b.depth == resource) b.depth = nullptr;
    if (b.pass_depth == resource) b.pass_depth = nullptr;
    for (auto& slot : b.textures) {
        if (slot == resource) slot = nullptr;
    }
    for (auto& slot : b.constant_buffers) {
        if (slot == resource) slot = nullptr;
    }
    for (auto& slot : b.samplers) {
        if (slot == resource) slot = nullptr;
    }
    if (b.vertex_buffer == resource) b.vertex_buffer = nullptr;
    if (b.index_buffer == resource) b.index_buffer = nullptr;
    if (b.blend == resource) b.blend = nullptr;
    if (b.depth_state == resource) b.depth_state = nullptr;
    if (b.raster == resource) b.raster = nullptr;
    // Marked even when nothing matched, which costs some resending but cannot leave a stale
    // binding in use.
    b.mark_all_dirty();
}

// Makes the current slot ready for recording. Its fence must have signalled before the pool is
// reset, because Vulkan forbids resetting command buffers that are still executing.
void Core::begin_frame() {
    FrameSlot& slot = frame();
    if (slot.pending) {
        const VkResult waited = fn.vkWaitForFences(device, 1, &slot.fence, VK_TRUE, UINT64_MAX);
        if (waited == VK_ERROR_DEVICE_LOST) {
            // A loss is only noted here and recording goes on; a later check or wait raises it.
            lost = true;
        } else if (waited < 0) {
            throw std::runtime_error(vk_failure_message("Wait for the GPU", waited));
        }
        slot.pending = false;
        completed_serial = std::max(completed_serial, slot.serial);
    }
    // These follow the update of completed_serial, since that value decides which queued releases
    // may run.
    retire_slot(slot);
    run_releases();
    check(fn.vkResetFences(device, 1, &slot.fence), "Reset a fence");
    check(fn.vkResetCommandPool(device, slot.pool, 0), "Reset a command pool");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check(fn.vkBeginCommandBuffer(slot.upload, &begin), "Begin a command buffer");
    check(fn.vkBeginCommandBuffer(slot.draw, &begin), "Begin a command buffer");
    // Serials start with the first frame and rise by one per frame, so next_serial is at all times
    // the serial of the frame being recorded.
    slot.serial = ++next_serial;
    slot.uploads = false;
    slot.draws = false;
    frame_commands = 0;
    frame_upload_bytes = 0;
    bindings.pass_open = false;
    // A new command buffer inherits no state from the one before, so pipeline, descriptors and
    // dynamic state must all be set again.
    bindings.mark_all_dirty();
    sent = SentState{};
    // The first work of this frame may read what earlier submissions wrote; a barrier also reaches
    // back to commands submitted before it on the same queue.
    barrier_owed = true;
}

// Ends and submits the current frame, begins the next one and returns the serial of the submitted
// frame, which wait_for_serial accepts.
std::uint64_t Core::submit(VkSemaphore wait, VkPipelineStageFlags wait_stage, VkSemaphore signal) {
    end_pass();
    FrameSlot& slot = frame();
    check(fn.vkEndCommandBuffer(slot.upload), "End a command buffer");
    check(fn.vkEndCommandBuffer(slot.draw), "End a command buffer");
    // Uploads come first, so resources created during the frame are filled before its draws use
    // them, even if they were created after earlier draws were recorded.
    const VkCommandBuffer both[2] = {slot.upload, slot.draw};
    VkSubmitInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    if (wait != VK_NULL_HANDLE) {
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &wait;
        info.pWaitDstStageMask = &wait_stage;
    }
    info.commandBufferCount = slot.uploads ? 2 : 1;
    info.pCommandBuffers = slot.uploads ? both : both + 1;
    if (signal != VK_NULL_HANDLE) {
        info.signalSemaphoreCount = 1;
        info.pSignalSemaphores = &signal;
    }
    const VkResult result = fn.vkQueueSubmit(queue, 1, &info, slot.fence);
    // After a failed submit the fence will never signal, so the slot must not be marked pending;
    // begin_frame would wait on it without end.
    if (result >= 0) slot.pending = true;
    ++counters.submits;
    const std::uint64_t serial = slot.serial;
    current = (current + 1) % frame_slot_count;
    begin_frame();
    // Checked only after the next frame has begun, so that a caller catching the error finds the
    // core in a recording state and not between two frames.
    check(result, "Submit to the GPU");
    return serial;
}

// Waits until the frame with this serial, and every frame before it, has finished on the GPU.
void Core::wait_for_serial(std::uint64_t serial) {
    std::array<FrameSlot*, frame_slot_count> order{};
    for (std::uint32_t i = 0; i < frame_slot_count; ++i) order[i] = &slots[i];
    // The slots form a ring, so their array order is not their age; sorted by serial, they retire
    // oldest first.
    std::sort(order.begin(), order.end(),
              [](const FrameSlot* a, const FrameSlot* b) { return a->serial < b->serial; });
    for (FrameSlot* slot : order) {
        if (!slot->pending || slot->serial > serial) continue;
        StatTimer waiting(*this, counters.wait_ms);
        const VkResult waited = fn.vkWaitForFences(device, 1, &slot->fence, VK_TRUE, UINT64_MAX);
        waiting.stop();
        ++counters.waits;
        if (waited == VK_ERROR_DEVICE_LOST) {
            // A loss ends the wait as if the frame had finished: a lost device does no more work,
            // so its slots can be retired.
            lost = true;
        } else if (waited < 0) {
            throw std::runtime_error(vk_failure_message("Wait for the GPU", waited));
        }
        slot->pending = false;
        completed_serial = std::max(completed_serial, slot->serial);
        retire_slot(*slot);
    }
    // Also covers a serial whose slot was retired earlier. The cap keeps the frame being recorded
    // from counting as complete: if that is frame 9, a wait for 9 gives 8.
    completed_serial = std::max(completed_serial, std::min(serial, next_serial - 1));
    run_releases();
    // Raised last, so the slots are retired and releases have run before the caller sees the loss.
    if (lost) raise_lost("Wait for the GPU");
}

// The form of wait_for_serial that does not block: it retires what has finished and stops at the
// first frame still running. A loss is noted, not thrown.
void Core::retire_completed() {
    std::array<FrameSlot*, frame_slot_count> order{};
    for (std::uint32_t i = 0; i < frame_slot_count; ++i) order[i] = &slots[i];
    std::sort(order.begin(), order.end(),
              [](const FrameSlot* a, const FrameSlot* b) { return a->serial < b->serial; });
    for (FrameSlot* slot : order) {
        if (!slot->pending) continue;
        const VkResult status = fn.vkGetFenceStatus(device, slot->fence);
        if (status == VK_ERROR_DEVICE_LOST) {
            lost = true;
            return;
        }
        if (status != VK_SUCCESS) break;  // later frames finish after this one
        slot->pending = false;
        completed_serial = std::max(completed_serial, slot->serial);
        retire_slot(*slot);
    }
    run_releases();
}

void Core::finish_frame() {
    // submit has already moved on to a new frame, so this waits for the one just ended and leaves
    // the core recording.
    wait_for_serial(submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE));
}

Core::~Core() {
    if (device == VK_NULL_HANDLE) return;
    if (!fn.vkDeviceWaitIdle || !fn.vkFreeMemory || !fn.vkDestroyCommandPool) {
        // Made only partly: nothing but the device exists yet.
        fn.vkDestroyDevice(device, nullptr);
        return;
    }
    // Nothing may be destroyed while the GPU uses it, and this wait covers all slots at once,
    // whatever their fences say.
    fn.vkDeviceWaitIdle(device);
    for (FrameSlot& slot : slots) {
        for (UploadChunk& chunk : slot.chunks) {
            chunk.used = 0;
            // Chunks held by frames join the free ones, so that the one loop further down destroys
            // them all.
            free_chunks.push_back(chunk);
        }
        slot.chunks.clear();
        slot.pending = false;
    }
    // Counts even the frame being recorded as done, since it will never be submitted; releases
    // tagged with its serial run as well.
    completed_serial = next_serial;
    run_releases();
    default_texture.reset();
    default_texture_array.reset();
    run_releases();  // what the default textures queued just now
    for (UploadChunk& chunk : free_chunks) destroy_chunk(chunk);
    free_chunks.clear();
    for (auto& [key, pipeline] : pipelines) fn.vkDestroyPipeline(device, pipeline, nullptr);
    for (auto& [words, module] : modules) fn.vkDestroyShaderModule(device, module, nullptr);
    if (default_sampler) fn.vkDestroySampler(device, default_sampler, nullptr);
    if (zero_buffer.buffer) fn.vkDestroyBuffer(device, zero_buffer.buffer, nullptr);
    for (FrameSlot& slot : slots) {
        if (slot.fence) fn.vkDestroyFence(device, slot.fence, nullptr);
        if (slot.semaphore) fn.vkDestroySemaphore(device, slot.semaphore, nullptr);
        // Destroying the pool also frees the two command buffers allocated from it.
        if (slot.pool) fn.vkDestroyCommandPool(device, slot.pool, nullptr);
    }
    if (pipeline_layout) fn.vkDestroyPipelineLayout(device, pipeline_layout, nullptr);
    if (set_layout) fn.vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
    // Memory goes after the buffers and images placed in it, and the device goes last because
    // every other handle belongs to it.
    for (auto& block : blocks) fn.vkFreeMemory(device, block->memory, nullptr);
    blocks.clear();
    fn.vkDestroyDevice(device, nullptr);
}

std::shared_ptr<Core> create_core(std::shared_ptr<Instance> instance, VkSurfaceKHR surface) {
    const DeviceChoice choice = pick_physical_device(*instance, surface);
    auto core = std::make_shared<Core>();
    Core& c = *core;
    const InstanceFunctions& ifn = instance->fn;
    c.instance = instance;
    c.physical = choice.device;
    c.properties = choice.properties;
    c.queue_family = choice.queue_family;
    c.bc = choice.bc;
    c.display_name = std::string("Vulkan (") + choice.properties.deviceName + ")";
    // The variable's presence is what counts; its value is not read.
    c.timing = std::getenv("TOVIK_VK_STATS") != nullptr;
    ifn.vkGetPhysicalDeviceMemoryProperties(c.physical, &c.memory_properties);

    const std::vector<VkExtensionProperties> extensions = device_extensions(*instance, c.physical);

    VkPhysicalDeviceExtendedDynamicState3FeaturesEXT dynamic3{};
    dynamic3.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_3_FEATURES_EXT;
    // The feature structure may only be queried where the extension is listed; otherwise its
    // fields stay zero and dynamic_blend is not set here.
    if (lists_extension(extensions, VK_EXT_EXTENDED_DYNAMIC_STATE_3_EXTENSION_NAME)) {
        VkPhysicalDeviceFeatures2 query{};
        query.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        query.pNext = &dynamic3;
        ifn.vkGetPhysicalDeviceFeatures2(c.physical, &query);
        // All three are needed together; with any missing, set_blend marks the pipeline dirty for
        // a new blend state instead.
        c.dynamic_blend = dynamic3.extendedDynamicState3ColorBlendEnable &&
                          dynamic3.extendedDynamicState3ColorBlendEquation &&
                          dynamic3.extendedDynamicState3ColorWriteMask;
    }

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{};
    queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue_info.queueFamilyIndex = c.queue_family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;

    // A second structure, so that only the three features in use are enabled and not everything
    // the query reported.
    VkPhysicalDeviceExtendedDynamicState3FeaturesEXT enable3{};
    enable3.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTENDED_DYNAMIC_STATE_3_FEATURES_EXT;
    enable3.extendedDynamicState3ColorBlendEnable = VK_TRUE;
    enable3.extendedDynamicState3ColorBlendEquation = VK_TRUE;
    enable3.extendedDynamicState3ColorWriteMask = VK_TRUE;
    VkPhysicalDeviceVulkan13Features v13{};
    v13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    v13.dynamicRendering = VK_TRUE;
    if (c.dynamic_blend) v13.pNext = &enable3;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &v13;
    // Requested without a test, as is dynamic rendering above, so device creation fails where one
    // is missing; only block compression depends on the chosen device.
    features.features.independentBlend = VK_TRUE;
    features.features.geometryShader = VK_TRUE;
    features.features.fillModeNonSolid = VK_TRUE;
    features.features.textureCompressionBC = c.bc ? VK_TRUE : VK_FALSE;

    std::vector<const char*> enabled{VK_KHR_PUSH_DESCRIPTOR_EXTENSION_NAME};
    if (c.dynamic_blend) enabled.push_back(VK_EXT_EXTENDED_DYNAMIC_STATE_3_EXTENSION_NAME);
    // The swapchain is optional, so a device without it can still render without presenting;
    // swapchain_enabled records which case holds.
    if (lists_extension(extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
        enabled.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        c.swapchain_enabled = true;
    }
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.pNext = &features;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue_info;
    info.enabledExtensionCount = static_cast<std::uint32_t>(enabled.size());
    info.ppEnabledExtensionNames = enabled.data();
    const VkResult created = ifn.vkCreateDevice(c.physical, &info, nullptr, &c.device);
    // Errors are the negative results. Clearing the handle makes the core's destructor return at
    // once.
    if (created < 0) {
        c.device = VK_NULL_HANDLE;
        throw std::runtime_error(vk_failure_message("vkCreateDevice", created));
    }

    const VkDevice device = c.device;
    DeviceFunctions& f = c.fn;
    f.vkDestroyDevice =
        reinterpret_cast<PFN_vkDestroyDevice>(ifn.vkGetDeviceProcAddr(device, "vkDestroyDevice"));
    if (!f.vkDestroyDevice) {
        throw std::runtime_error(std::string(platform_vulkan().library_name) +
                                 " has no vkDestroyDevice");
    }
    // From here the core's destructor cleans up whatever was made.
#define TOVIK_VK_FETCH(name, required)                                                            \
    f.name = reinterpret_cast<PFN_##name>(ifn.vkGetDeviceProcAddr(device, #name));                \
    if (required && !f.name) {                                                                    \
        throw std::runtime_error(std::string(platform_vulkan().library_name) + " has no " #name); \
    }
    TOVIK_VK_DEVICE_FUNCTIONS(TOVIK_VK_FETCH)
#undef TOVIK_VK_FETCH
    f.vkGetDeviceQueue(device, c.queue_family, 0, &c.queue);

    VkFormatProperties depth{};
    ifn.vkGetPhysicalDeviceFormatProperties(c.physical, VK_FORMAT_D24_UNORM_S8_UINT, &depth);
    // Not every device can use the 24-bit format as a depth attachment, so the 32-bit float one
    // with stencil takes its place there.
    if (!(depth.optimalTilingFeatures & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)) {
        c.depth_format = VK_FORMAT_D32_SFLOAT_S8_UINT;
    }

    for (FrameSlot& slot : c.slots) {
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        // Without the flag for resetting single buffers, they can only be reset through the pool,
        // as begin_frame does.
        pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pool.queueFamilyIndex = c.queue_family;
        c.check(f.vkCreateCommandPool(device, &pool, nullptr, &slot.pool), "Create a command pool");
        VkCommandBufferAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = slot.pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 2;
        VkCommandBuffer buffers[2] = {};
        c.check(f.vkAllocateCommandBuffers(device, &allocate, buffers), "Allocate command buffers");
        slot.upload = buffers[0];
        slot.draw = buffers[1];
        // The fences start unsignalled, which is fine because begin_frame waits only on a slot
        // that is pending.
        VkFenceCreateInfo fence{};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        c.check(f.vkCreateFence(device, &fence, nullptr, &slot.fence), "Create a fence");
        VkSemaphoreCreateInfo semaphore{};
        semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        c.check(f.vkCreateSemaphore(device, &semaphore, nullptr, &slot.semaphore),
                "Create a semaphore");
    }

    create_layouts(c);

    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler.magFilter = VK_FILTER_LINEAR;
    sampler.minFilter = VK_FILTER_LINEAR;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.maxLod = 1000.0f;
    c.check(f.vkCreateSampler(device, &sampler, nullptr, &c.default_sampler),
            "Create the default sampler");

    // From here on the upload buffer accepts commands; the zero buffer and default textures below
    // depend on that, and this call needs the pools and fences made above.
    c.begin_frame();

    c.zero_buffer = c.create_vk_buffer(
        zero_buffer_size, VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
        false, "Create the zero buffer");
    const VkCommandBuffer upload = c.upload_commands();
    f.vkCmdFillBuffer(upload, c.zero_buffer.buffer, 0, VK_WHOLE_SIZE, 0);

    const TextureLabels labels{"Create texture", "Create render target view",
                               "Create shader resource view", "Create depth view"};
    TextureDesc single;
    single.width = 1;
    single.height = 1;
    single.format = format_rgba8;
    single.bind = bind_sampled;
    const std::uint8_t transparent[4] = {0, 0, 0, 0};
    const SubresourceData pixel{transparent, 4};
    // The textures get a plain pointer to the core: the core owns them, so a shared pointer back
    // would keep it alive forever.
    c.default_texture = create_vulkan_texture(&c, nullptr, single, &pixel, labels);
    TextureDesc layered = single;
    layered.array_layers = 2;
    c.default_texture_array = create_vulkan_texture(&c, nullptr, layered, nullptr, labels);
    // Creation already cleared both layers; the clear here says what the
    // shadow pass relies on.
    auto& array = static_cast<VkTex&>(*c.default_texture_array);
    const VkClearColorValue black{};
    VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 2};
    f.vkCmdClearColorImage(upload, array.image, VK_IMAGE_LAYOUT_GENERAL, &black, 1, &range);
    // This one barrier covers both the fill of the zero buffer and the clear, so the first draws
    // can read either.
    c.memory_barrier(upload);
    return core;
}

}  // namespace tovik::gfx::vulkan

// The window's swap chain: command lists draw into an ordinary back buffer,
// and every present copies (or stretches) it into the next swap-chain image.

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "device_lost.h"
#include "vulkan_core.h"
#include "vulkan_device.h"
#include "vulkan_loader.h"
#include "vulkan_resources.h"
#include "vulkan_result.h"
#include "vulkan_surface.h"

namespace tovik::gfx::vulkan {
namespace {

// Makes the image that command lists draw into, and records a clear because a new image's contents
// are undefined. The callers hold the core's mutex, as the clear goes into the shared upload
// commands.
std::shared_ptr<Texture> make_back_buffer(const std::shared_ptr<Core>& core, std::uint32_t width,
                                          std::uint32_t height, const char* label) {
    TextureDesc desc;
    // Vulkan allows no zero extent, so a request of 0 by 600 makes a 1 by 600 image.
    desc.width = std::max<std::uint32_t>(1, width);
    desc.height = std::max<std::uint32_t>(1, height);
    desc.format = format_bgra8;
    desc.bind = bind_render_target;
    auto texture = create_vulkan_texture(core.get(), core, desc, nullptr,
                                         {label, "Create render target view",
                                          "Create shader resource view", "Create depth view"});
    auto& tex = static_cast<VkTex&>(*texture);
    const VkCommandBuffer upload = core->upload_commands();
    const VkClearColorValue black{};
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    core->fn.vkCmdClearColorImage(upload, tex.image, VK_IMAGE_LAYOUT_GENERAL, &black, 1, &range);
    // Orders the clear before later commands that use the image.
    core->memory_barrier(upload);
    return texture;
}

// Owns the surface, the Vulkan swap chain with its semaphores, and the back buffer. The chain is
// made in present(), not at construction, and remade when the window's size, the present mode or
// the out-of-date flag calls for it; resize() replaces just the back buffer. The public methods
// and the destructor take the core's mutex, and the private methods expect it to be held.
class VulkanSwapChain final : public SwapChain {
public:
    VulkanSwapChain(std::shared_ptr<Core> core, NativeWindow window, VkSurfaceKHR surface,
                    std::uint32_t latency)
        : core_(std::move(core)), window_(window), surface_(surface),
          latency_(std::max<std::uint32_t>(1, latency)) {}

    ~VulkanSwapChain() override {
        Core& c = *core_;
        std::lock_guard lock(c.mutex);
        // The GPU may still be using the chain's images and semaphores, so it has to go idle
        // before they are destroyed. The surface goes last, since Vulkan requires its swap chains
        // to be gone first. The lock is released before core_, which holds the mutex, is dropped.
        c.fn.vkDeviceWaitIdle(c.device);
        destroy_chain(swapchain_);
        back_buffer_.reset();
        c.instance->fn.vkDestroySurfaceKHR(c.instance->handle, surface_, nullptr);
    }

    void make_back_buffer_now(std::uint32_t width, std::uint32_t height, const char* label) {
        std::lock_guard lock(core_->mutex);
        back_buffer_ = make_back_buffer(core_, width, height, label);
    }

    void size(std::uint32_t& width, std::uint32_t& height, const char*) override {
        std::lock_guard lock(core_->mutex);
        // Without a back buffer the size reads 0 by 0.
        width = back_buffer_ ? back_buffer_->desc().width : 0;
        height = back_buffer_ ? back_buffer_->desc().height : 0;
    }

    std::shared_ptr<Texture> back_buffer(bool, const char*, const char*) override {
        std::lock_guard lock(core_->mutex);
        // The caller shares ownership: a texture kept across resize() stays alive, but it is no
        // longer the one presented.
        return back_buffer_;
    }

    void resize(std::uint32_t width, std::uint32_t height, const char* label) override {
        std::lock_guard lock(core_->mutex);
        // Dropping the old texture first lets its release start before the new one is allocated.
        back_buffer_.reset();
        back_buffer_ = make_back_buffer(core_, width, height, label);
    }

    std::uint8_t present(std::uint32_t interval, const char* label) override {
        Core& c = *core_;
        std::lock_guard lock(c.mutex);
        try {
            return present_locked(interval, label);
        } catch (const DeviceLost&) {
            return present_lost;
        }
    }

private:
    // Ends the open pass, finds out whether the window can show anything, remakes the chain if
    // needed, then copies and presents. The paths that return normally submit the recorded work,
    // even when nothing is shown, and then go through the same latency limit and clean-up.
    std::uint8_t present_locked(std::uint32_t interval, const char* label) {
        Core& c = *core_;
        c.enter(label);
        // Copies, blits and clears of whole images may not be recorded inside a render pass.
        c.end_pass();
        const WindowState state = window_state(window_);
        std::uint8_t result = present_shown;
        if (state.minimised || !state.visible) {
            // Nothing is acquired for a hidden window, so there are no semaphores to wait on or
            // signal, but the frame's commands still have to run. A minimised window reports
            // occluded; one that is merely not visible reports shown.
            c.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
            result = state.minimised ? present_occluded : present_shown;
        } else {
            const InstanceFunctions& ifn = c.instance->fn;
            std::uint32_t count = 0;
            c.check(ifn.vkGetPhysicalDeviceSurfacePresentModesKHR(c.physical, surface_, &count, nullptr),
                    label);
            std::vector<VkPresentModeKHR> modes(count);
            c.check(ifn.vkGetPhysicalDeviceSurfacePresentModesKHR(c.physical, surface_, &count,
                                                                  modes.data()),
                    label);
            const auto offered = [&](VkPresentModeKHR m) {
                return std::find(modes.begin(), modes.end(), m) != modes.end();
            };
            // FIFO is the one mode that Vulkan requires of every surface, so it needs no lookup.
            // Interval 0 asks for no wait on the display: immediate is tried first, then mailbox,
            // and FIFO remains if neither is offered.
            VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
            if (interval == 0) {
                if (offered(VK_PRESENT_MODE_IMMEDIATE_KHR)) {
                    mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
                } else if (offered(VK_PRESENT_MODE_MAILBOX_KHR)) {
                    mode = VK_PRESENT_MODE_MAILBOX_KHR;
                }
            }
            VkSurfaceCapabilitiesKHR caps{};
            c.check(ifn.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(c.physical, surface_, &caps), label);
            // A swap chain cannot have a zero extent, so this frame is submitted without being
            // shown.
            if (caps.currentExtent.width == 0 || caps.currentExtent.height == 0) {
                c.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
                result = present_occluded;
            } else {
                // The extent is compared with the surface, not with the back buffer: when the
                // window alone changes size, the chain follows it and present_once stretches the
                // picture.
                if (!swapchain_ || out_of_date_ || extent_.width != caps.currentExtent.width ||
                    extent_.height != caps.currentExtent.height || present_mode_ != mode) {
                    make_chain(caps, mode, label);
                }
                // An interval above 1 is made by presenting the same back buffer repeatedly in
                // FIFO order: interval 2 presents twice, so the picture stays for two refreshes.
                // Larger values are capped at max_sync_interval.
                const std::uint32_t times = interval == 0 ? 1 : std::min(interval, max_sync_interval);
                bool submitted = false;
                for (std::uint32_t i = 0; i < times && swapchain_; ++i) {
                    // present_once stands on the left so that it still runs once `submitted` is
                    // true; the other way round, the repeats would be skipped.
                    submitted = present_once(label) || submitted;
                }
                // Reached when no image could be acquired; the frame's commands are sent off
                // without a present.
                if (!submitted) c.submit(VK_NULL_HANDLE, 0, VK_NULL_HANDLE);
            }
        }
        // Remembers the serial before the next one as the mark of this present. With a latency of
        // 2, the third present leaves three entries and waits for the first, so at most two
        // presents stay queued on return.
        latency_queue_.push_back(c.next_serial - 1);
        while (latency_queue_.size() > latency_) {
            const std::uint64_t oldest = latency_queue_.front();
            latency_queue_.erase(latency_queue_.begin());
            c.wait_for_serial(oldest);
        }
        // Comes after the wait, so that work which has just finished is retired before the
        // statistics are printed.
        c.retire_completed();
        report_stats(c, "present");
        return result;
    }

    void make_chain(const VkSurfaceCapabilitiesKHR& caps, VkPresentModeKHR mode, const char* label) {
        Core& c = *core_;
        // The old images and semaphores may be in use by earlier frames. Recorded work is finished
        // and the device goes idle before destroy_chain removes them.
        c.finish_frame();
        c.fn.vkDeviceWaitIdle(c.device);
        const InstanceFunctions& ifn = c.instance->fn;
        std::uint32_t count = 0;
        c.check(ifn.vkGetPhysicalDeviceSurfaceFormatsKHR(c.physical, surface_, &count, nullptr), label);
        std::vector<VkSurfaceFormatKHR> formats(count);
        c.check(ifn.vkGetPhysicalDeviceSurfaceFormatsKHR(c.physical, surface_, &count, formats.data()),
                label);
        // Used as it stands if the surface lists no formats. Otherwise the first listed format is
        // the fallback, and the loops look for a better one.
        VkSurfaceFormatKHR chosen{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
        if (!formats.empty()) {
            chosen = formats[0];
            bool found = false;
            // The order of this list outranks the surface's: if the surface names RGBA before
            // BGRA, BGRA still wins. A chain in the back buffer's own format lets present_once
            // copy without conversion.
            for (VkFormat wanted : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM}) {
                for (const VkSurfaceFormatKHR& f : formats) {
                    if (!found && f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
                        chosen = f;
                        found = true;
                    }
                }
            }
        }
        std::uint32_t images = std::max<std::uint32_t>(2, caps.minImageCount);
        // A maximum of 0 means no limit: a minimum of 3 with maximum 0 gives 3, and a minimum of 1
        // with maximum 1 gives 1.
        if (caps.maxImageCount != 0) images = std::min(images, caps.maxImageCount);
        VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
        if (!(caps.supportedCompositeAlpha & alpha)) {
            // Without opaque support, takes the lowest supported bit of 1, 2, 4 and 8, since the
            // chosen mode must be one that the surface offers.
            for (std::uint32_t bit = 1; bit != 0 && bit <= 8; bit <<= 1) {
                if (caps.supportedCompositeAlpha & bit) {
                    alpha = static_cast<VkCompositeAlphaFlagBitsKHR>(bit);
                    break;
                }
            }
        }
        VkSwapchainCreateInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
        info.surface = surface_;
        info.minImageCount = images;
        info.imageFormat = chosen.format;
        info.imageColorSpace = chosen.colorSpace;
        info.imageExtent = caps.currentExtent;
        info.imageArrayLayers = 1;
        // The images are written by copy or blit and never drawn into, so transfer is the usage
        // asked for.
        info.imageUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
        info.preTransform = caps.currentTransform;
        info.compositeAlpha = alpha;
        info.presentMode = mode;
        info.clipped = VK_TRUE;
        info.oldSwapchain = swapchain_;
        VkSwapchainKHR made = VK_NULL_HANDLE;
        const VkResult result = c.fn.vkCreateSwapchainKHR(c.device, &info, nullptr, &made);
        // Handing over the old chain retires it even when the creation fails, so it is destroyed
        // before the result is checked. If the check throws, swapchain_ is null and the next
        // present tries again.
        destroy_chain(swapchain_);
        c.check(result, label);
        swapchain_ = made;
        format_ = chosen.format;
        extent_ = caps.currentExtent;
        present_mode_ = mode;
        out_of_date_ = false;
        count = 0;
        c.check(c.fn.vkGetSwapchainImagesKHR(c.device, swapchain_, &count, nullptr), label);
        images_.resize(count);
        c.check(c.fn.vkGetSwapchainImagesKHR(c.device, swapchain_, &count, images_.data()), label);
        // There is one semaphore an image, not one a frame: a present may hold its semaphore until
        // the same image is acquired again, so the image index tells which one is free.
        for (std::uint32_t i = 0; i < count; ++i) {
            VkSemaphoreCreateInfo semaphore{};
            semaphore.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
            VkSemaphore s = VK_NULL_HANDLE;
            c.check_made(c.fn.vkCreateSemaphore(c.device, &semaphore, nullptr, &s), label, s,
                         [&c](VkSemaphore gone) { c.fn.vkDestroySemaphore(c.device, gone, nullptr); });
            semaphores_.push_back(s);
        }
    }

    // Needs an idle device. The images belong to the chain and are forgotten, not destroyed. A
    // null chain is accepted, as at the first make_chain, and the handle is nulled through the
    // reference.
    void destroy_chain(VkSwapchainKHR& chain) {
        Core& c = *core_;
        for (VkSemaphore s : semaphores_) c.fn.vkDestroySemaphore(c.device, s, nullptr);
        semaphores_.clear();
        images_.clear();
        if (chain) c.fn.vkDestroySwapchainKHR(c.device, chain, nullptr);
        chain = VK_NULL_HANDLE;
    }

    // Records a layout change for the one mip and layer of a swap-chain image, with no change of
    // queue ownership.
    void image_barrier(VkImage image, VkImageLayout from, VkImageLayout to, VkPipelineStageFlags src,
                       VkPipelineStageFlags dst, VkAccessFlags src_access, VkAccessFlags dst_access) {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = src_access;
        barrier.dstAccessMask = dst_access;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        core_->fn.vkCmdPipelineBarrier(core_->draw_commands(), src, dst, 0, 0, nullptr, 0, nullptr, 1,
                                       &barrier);
    }

    // Returns whether a submission was made.
    bool present_once(const char* label) {
        Core& c = *core_;
        const VkSemaphore acquired = c.frame().semaphore;
        std::uint32_t index = 0;
        const VkResult got =
            c.fn.vkAcquireNextImageKHR(c.device, swapchain_, UINT64_MAX, acquired, VK_NULL_HANDLE, &index);
        // No image was acquired and the semaphore will not be signalled, so a submission must not
        // wait on it. The flag has the next present remake the chain.
        if (got == VK_ERROR_OUT_OF_DATE_KHR) {
            out_of_date_ = true;
            return false;
        }
        c.check(got, label);
        // Here the image was acquired and the semaphore will be signalled, so the frame goes on
        // and the chain is remade later.
        if (got == VK_SUBOPTIMAL_KHR) out_of_date_ = true;
        c.prepare_transfer();
        const VkImage image = images_[index];
        // The undefined old layout discards the previous contents, which is fine as the whole
        // image is overwritten. The source stage matches the stage at which the submission waits
        // for `acquired`, so the layout changes after the image is available.
        image_barrier(image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                      VK_ACCESS_TRANSFER_WRITE_BIT);
        auto& back = static_cast<VkTex&>(*back_buffer_);
        const VkImageSubresourceLayers layers{VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        // A copy neither scales nor converts, so it needs equal size and format. Otherwise the
        // blit does both: a back buffer of 800 by 600 fills a window of 1600 by 1200 with linear
        // filtering.
        if (back.desc().width == extent_.width && back.desc().height == extent_.height &&
            back.format == format_) {
            VkImageCopy copy{};
            copy.srcSubresource = layers;
            copy.dstSubresource = layers;
            copy.extent = {extent_.width, extent_.height, 1};
            c.fn.vkCmdCopyImage(c.draw_commands(), back.image, VK_IMAGE_LAYOUT_GENERAL, image,
                                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        } else {
            VkImageBlit blit{};
            blit.srcSubresource = layers;
            // Offset 0 of both regions stays at the zero origin, so the whole back buffer maps
            // onto the whole image.
            blit.srcOffsets[1] = {static_cast<std::int32_t>(back.desc().width),
                                  static_cast<std::int32_t>(back.desc().height), 1};
            blit.dstSubresource = layers;
            blit.dstOffsets[1] = {static_cast<std::int32_t>(extent_.width),
                                  static_cast<std::int32_t>(extent_.height), 1};
            c.fn.vkCmdBlitImage(c.draw_commands(), back.image, VK_IMAGE_LAYOUT_GENERAL, image,
                                VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
        }
        ++c.counters.image_transfers;
        // Presentation requires this layout. No destination access is named because the semaphore
        // makes the writes visible to the present.
        image_barrier(image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                      VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT,
                      VK_ACCESS_TRANSFER_WRITE_BIT, 0);
        c.barrier_owed = true;
        const VkSemaphore done = semaphores_[index];
        c.submit(acquired, VK_PIPELINE_STAGE_TRANSFER_BIT, done);
        VkPresentInfoKHR info{};
        info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        info.waitSemaphoreCount = 1;
        info.pWaitSemaphores = &done;
        info.swapchainCount = 1;
        info.pSwapchains = &swapchain_;
        info.pImageIndices = &index;
        const VkResult shown = c.fn.vkQueuePresentKHR(c.queue, &info);
        // The work is already submitted, so this still counts as a submission; the chain is remade
        // at the next present.
        if (shown == VK_ERROR_OUT_OF_DATE_KHR || shown == VK_SUBOPTIMAL_KHR) {
            out_of_date_ = true;
        } else {
            c.check(shown, label);
        }
        return true;
    }

    std::shared_ptr<Core> core_;
    NativeWindow window_;
    VkSurfaceKHR surface_;
    std::uint32_t latency_;
    std::shared_ptr<Texture> back_buffer_;
    VkSwapchainKHR swapchain_ = VK_NULL_HANDLE;
    std::vector<VkImage> images_;
    std::vector<VkSemaphore> semaphores_;
    VkFormat format_ = VK_FORMAT_UNDEFINED;
    // The extent, format and mode that the present chain was made with; present_locked compares
    // the extent and mode with what the window now needs.
    VkExtent2D extent_{};
    VkPresentModeKHR present_mode_ = VK_PRESENT_MODE_FIFO_KHR;
    bool out_of_date_ = false;
    // Serials of recent presents, oldest first.
    std::vector<std::uint64_t> latency_queue_;
};

}  // namespace

std::shared_ptr<Device> wrap_core(std::shared_ptr<Core> core);

WindowDevice create_window_device(const NativeWindow& window, std::uint32_t width,
                                  std::uint32_t height, std::uint32_t frame_latency) {
    std::shared_ptr<Instance> instance = load_vulkan();
    if (!instance->surface_support) {
        throw std::runtime_error(std::string("the Vulkan loader has no ") +
                                 platform_vulkan().surface_kind + " surface support");
    }
    // The surface and the later window queries must use this same window, which may go through
    // another display connection than the caller's.
    const NativeWindow presenting = presenting_window(*instance, window);
    const VkSurfaceKHR surface = create_window_surface(*instance, presenting);
    std::shared_ptr<Core> core;
    // Nothing owns the surface until the swap chain object exists, so a failure here has to
    // destroy it by hand.
    try {
        core = create_core(instance, surface);
    } catch (...) {
        instance->fn.vkDestroySurfaceKHR(instance->handle, surface, nullptr);
        throw;
    }
    auto swap_chain = std::make_shared<VulkanSwapChain>(core, presenting, surface, frame_latency);
    // Called after construction on purpose of ownership: if it throws, the finished object's
    // destructor still runs and destroys the surface.
    swap_chain->make_back_buffer_now(width, height, "Create the Vulkan back buffer");
    WindowDevice made;
    made.device = wrap_core(core);
    made.swap_chain = swap_chain;
    made.name = core->display_name;
    made.description = "Vulkan swap chain (made at the first present), frame latency " +
                       std::to_string(std::max<std::uint32_t>(1, frame_latency));
    return made;
}

}  // namespace tovik::gfx::vulkan

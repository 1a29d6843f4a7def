// Presentation to an X11 window: under the DISPLAY given, or under an Xvfb
// this test starts on a free display number.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "command_recording.h"
#include "eventually.h"
#include "private_x_server_posix.h"
#include "test_environment.h"
#include "vulkan_device.h"
#include "vulkan_resources.h"
#include "vulkan_test_support.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as
// names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

namespace tovik::gfx::vulkan {
namespace {

// An X server for the test: the user's, or an Xvfb of our own.
class XServer {
public:
    XServer() {
        if (const char* display = std::getenv("DISPLAY"); display && *display) {
            display_ = XOpenDisplay(nullptr);
            if (!display_) reason_ = std::string("cannot open DISPLAY ") + display;
            return;
        }
        server_ = std::make_unique<test::PrivateXServer>("320x240x24");
        if (server_->name().empty()) {
            reason_ = server_->reason();
            return;
        }
        display_ = XOpenDisplay(server_->name().c_str());
        if (!display_) reason_ = "Xvfb did not answer on " + server_->name();
    }

    ~XServer() {
        if (display_) XCloseDisplay(display_);
    }

    ::Display* display() const { return display_; }
    const std::string& reason() const { return reason_; }

private:
    ::Display* display_ = nullptr;
    std::unique_ptr<test::PrivateXServer> server_;
    std::string reason_;
};

class PresentTest : public ::testing::Test {
protected:
    void SetUp() override {
        log_start_ = testing_support::validation_log_size();
        server_ = std::make_unique<XServer>();
        if (!server_->display()) GTEST_SKIP() << server_->reason();
        ::Display* d = server_->display();
        window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 64, 48, 0, 0, 0);
        XMapWindow(d, window_);
        XSync(d, False);
        ASSERT_TRUE(tovik::test::eventually(
            [&] {
                XWindowAttributes a{};
                XGetWindowAttributes(d, window_, &a);
                return a.map_state == IsViewable;
            },
            std::chrono::milliseconds(10)))
            << "the window was never mapped";
        try {
            make_device(2);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no Vulkan presentation here: " << error.what();
        }
    }

    // Replaces the window's device by a new one (on a new instance, so that
    // a loader override in force takes effect).
    void make_device(std::uint32_t latency) {
        made_ = {};
        made_ = create_window_device({server_->display(), static_cast<std::uintptr_t>(window_)}, 64,
                                     48, latency);
    }

    void TearDown() override {
        made_ = {};
        if (server_ && server_->display() && window_) XDestroyWindow(server_->display(), window_);
        server_.reset();
        EXPECT_EQ(testing_support::validation_messages_since(log_start_), "")
            << "the validation layer reported during this test";
    }

    void clear_back_buffer(float shade) {
        auto back = made_.swap_chain->back_buffer(true, nullptr, nullptr);
        CommandList list;
        record_clear_color(list, *back, 0, {shade, 0.5f, 1.0f - shade, 1.0f});
        made_.device->execute(list);
    }

    Core& core() { return *core_of(*made_.device); }

    std::unique_ptr<XServer> server_;
    ::Window window_ = 0;
    WindowDevice made_;
    std::uintmax_t log_start_ = 0;
};

TEST_F(PresentTest, HundredsOfFramesPresentToTheWindow) {
    EXPECT_EQ(made_.description, "Vulkan swap chain (made at the first present), frame latency 2");
    EXPECT_EQ(made_.name, made_.device->name());
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    made_.swap_chain->size(width, height, nullptr);
    EXPECT_EQ(width, 64u);
    EXPECT_EQ(height, 48u);
    for (int frame = 0; frame < 300; ++frame) {
        clear_back_buffer(static_cast<float>(frame % 64) / 63.0f);
        ASSERT_EQ(made_.swap_chain->present(0, "Present"), present_shown) << frame;
    }
    // The latency queue keeps at most two presents in flight.
    EXPECT_LE(core().next_serial - 1 - core().completed_serial, 2u);
}

// The driver's requests, replies and presentation events travel on a
// connection of the swap chain's own: on the window's connection they wake
// the window thread, which then spins while another thread owns the reading
// of that socket (a whole time slice on one processor). A device made again
// on the window (as a lost device is) presents the same way, whether the
// first device is released before or after.
TEST_F(PresentTest, PresentsSendNothingOverTheWindowsOwnConnection) {
    ::Display* d = server_->display();
    const auto presents_alone = [&](const char* when) {
        clear_back_buffer(0.4f);
        ASSERT_EQ(made_.swap_chain->present(0, "Present"), present_shown) << when;
        XSync(d, False);
        const unsigned long before = XNextRequest(d);
        for (int frame = 0; frame < 20; ++frame) {
            clear_back_buffer(static_cast<float>(frame) / 19.0f);
            ASSERT_EQ(made_.swap_chain->present(frame % 2, "Present"), present_shown) << when << frame;
        }
        // The window's connection carried this XSync's request alone.
        XSync(d, False);
        EXPECT_EQ(XNextRequest(d) - before, 1u) << when;
    };
    presents_alone("first device");
    // Released first: the next device is on a new instance.
    make_device(2);
    presents_alone("after the first was released");
    // Kept while the next is made: both on one instance and its connection.
    const WindowDevice kept = made_;
    made_ = create_window_device({d, static_cast<std::uintptr_t>(window_)}, 64, 48, 2);
    presents_alone("beside the device before it");
}

TEST_F(PresentTest, IntervalsPresentTheirNumberOfTimesAndResizeSizesTheBackBuffer) {
    struct Case {
        std::uint32_t interval;
        std::uint64_t submits;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 2}, {9, 4}};
    clear_back_buffer(0.2f);
    for (const Case& c : cases) {
        // A change of present mode remakes the swap chain, which submits
        // once more: the first present of each case settles the mode.
        made_.swap_chain->present(c.interval, "Present");
        const std::uint64_t before = core().counters.submits;
        EXPECT_EQ(made_.swap_chain->present(c.interval, "Present"), present_shown);
        EXPECT_EQ(core().counters.submits - before, c.submits) << c.interval;
    }
    made_.swap_chain->resize(32, 20, "Resize");
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    made_.swap_chain->size(width, height, nullptr);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 20u);
    clear_back_buffer(0.7f);
    EXPECT_EQ(made_.swap_chain->present(0, "Present"), present_shown);
}

// Plays the window manager's part: what an ICCCM window manager records on
// a top-level window when it iconifies or restores it.
void set_wm_state(::Display* display, ::Window window, long state) {
    const Atom wm_state = XInternAtom(display, "WM_STATE", False);
    const long value[2] = {state, 0};  // the state and no icon window
    XChangeProperty(display, window, wm_state, wm_state, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
}

TEST_F(PresentTest, HiddenOrIconifiedWindowsSubmitWithoutShowing) {
    struct Case {
        const char* what;
        long wm_state;  // 0: no WM_STATE property
        bool mapped;
        std::uint8_t result;
        bool shown;
    };
    const Case cases[] = {
        {"unmapped without a window manager", 0, false, present_shown, false},
        {"iconified by the window manager", IconicState, false, present_occluded, false},
        {"restored by the window manager", NormalState, true, present_shown, true},
        {"unmapped while the window manager calls it normal", NormalState, false, present_shown,
         false},
    };
    ::Display* d = server_->display();
    for (const Case& c : cases) {
        if (c.wm_state != 0) set_wm_state(d, window_, c.wm_state);
        if (c.mapped) {
            XMapWindow(d, window_);
        } else {
            XUnmapWindow(d, window_);
        }
        XSync(d, False);
        clear_back_buffer(0.3f);
        const std::uint64_t submits = core().counters.submits;
        const std::uint64_t transfers = core().counters.image_transfers;
        EXPECT_EQ(made_.swap_chain->present(0, "Present"), c.result) << c.what;
        // Shown or not, the frame's work reaches the GPU.
        EXPECT_GE(core().counters.submits - submits, 1u) << c.what;
        // Showing copies the back buffer into a swap-chain image.
        EXPECT_EQ(core().counters.image_transfers > transfers, c.shown) << c.what;
    }
}

// A loader that plays what a test cannot make happen on its own: a surface
// that reports a zero client height, as a window shrunk to its title bar
// does (an X11 window is never smaller than 1 x 1), a surface that offers
// only some present modes, and a GPU slower than the CPU, whose fences
// never read as signalled until waited for. It also notes the present mode
// of every swap chain made and counts image copies and blits.
bool squash_height = false;
bool slow_gpu = false;
std::vector<VkPresentModeKHR> offered_modes;  // empty: what the surface offers
std::vector<VkPresentModeKHR> surface_modes;  // what the surface offered when last asked
VkPresentModeKHR created_mode = VK_PRESENT_MODE_MAX_ENUM_KHR;
std::uint32_t image_copies = 0;
std::uint32_t image_blits = 0;
PFN_vkGetPhysicalDeviceSurfaceCapabilitiesKHR real_capabilities = nullptr;
PFN_vkGetPhysicalDeviceSurfacePresentModesKHR real_present_modes = nullptr;
PFN_vkGetDeviceProcAddr real_device_proc_addr = nullptr;
PFN_vkGetFenceStatus real_fence_status = nullptr;
PFN_vkCreateSwapchainKHR real_create_swapchain = nullptr;
PFN_vkCmdCopyImage real_copy_image = nullptr;
PFN_vkCmdBlitImage real_blit_image = nullptr;

VkResult VKAPI_PTR limited_present_modes(VkPhysicalDevice physical, VkSurfaceKHR surface,
                                         std::uint32_t* count, VkPresentModeKHR* modes) {
    if (offered_modes.empty()) {
        const VkResult result = real_present_modes(physical, surface, count, modes);
        if (modes && result == VK_SUCCESS) surface_modes.assign(modes, modes + *count);
        return result;
    }
    if (!modes) {
        *count = static_cast<std::uint32_t>(offered_modes.size());
        return VK_SUCCESS;
    }
    *count = std::min(*count, static_cast<std::uint32_t>(offered_modes.size()));
    std::copy_n(offered_modes.begin(), *count, modes);
    return *count < offered_modes.size() ? VK_INCOMPLETE : VK_SUCCESS;
}

VkResult VKAPI_PTR noted_create_swapchain(VkDevice device, const VkSwapchainCreateInfoKHR* info,
                                          const VkAllocationCallbacks* allocator,
                                          VkSwapchainKHR* swapchain) {
    created_mode = info->presentMode;
    return real_create_swapchain(device, info, allocator, swapchain);
}

void VKAPI_PTR counted_copy_image(VkCommandBuffer commands, VkImage source,
                                  VkImageLayout source_layout, VkImage destination,
                                  VkImageLayout destination_layout, std::uint32_t count,
                                  const VkImageCopy* regions) {
    ++image_copies;
    real_copy_image(commands, source, source_layout, destination, destination_layout, count,
                    regions);
}

void VKAPI_PTR counted_blit_image(VkCommandBuffer commands, VkImage source,
                                  VkImageLayout source_layout, VkImage destination,
                                  VkImageLayout destination_layout, std::uint32_t count,
                                  const VkImageBlit* regions, VkFilter filter) {
    ++image_blits;
    EXPECT_EQ(filter, VK_FILTER_LINEAR) << "a stretched picture is filtered";
    real_blit_image(commands, source, source_layout, destination, destination_layout, count,
                    regions, filter);
}

VkResult VKAPI_PTR squashed_capabilities(VkPhysicalDevice physical, VkSurfaceKHR surface,
                                         VkSurfaceCapabilitiesKHR* capabilities) {
    const VkResult result = real_capabilities(physical, surface, capabilities);
    if (result == VK_SUCCESS && squash_height) {
        capabilities->currentExtent.height = 0;
        capabilities->minImageExtent.height = 0;
    }
    return result;
}

VkResult VKAPI_PTR slow_fence_status(VkDevice device, VkFence fence) {
    return slow_gpu ? VK_NOT_READY : real_fence_status(device, fence);
}

// Keeps the real entry point in `saved` and hands out the fake instead.
template <class Function>
PFN_vkVoidFunction intercept(PFN_vkVoidFunction real, Function& saved, Function fake) {
    saved = reinterpret_cast<Function>(real);
    return reinterpret_cast<PFN_vkVoidFunction>(fake);
}

PFN_vkVoidFunction VKAPI_PTR faking_device_proc_addr(VkDevice device, const char* name) {
    const PFN_vkVoidFunction real = real_device_proc_addr(device, name);
    if (!real) return real;
    const std::string_view n(name);
    if (n == "vkGetFenceStatus") return intercept(real, real_fence_status, &slow_fence_status);
    if (n == "vkCreateSwapchainKHR")
        return intercept(real, real_create_swapchain, &noted_create_swapchain);
    if (n == "vkCmdCopyImage") return intercept(real, real_copy_image, &counted_copy_image);
    if (n == "vkCmdBlitImage") return intercept(real, real_blit_image, &counted_blit_image);
    return real;
}

PFN_vkVoidFunction VKAPI_PTR faking_gipa(VkInstance instance, const char* name) {
    const PFN_vkVoidFunction real = testing_support::system_gipa()(instance, name);
    if (!real) return real;
    const std::string_view n(name);
    if (n == "vkGetPhysicalDeviceSurfaceCapabilitiesKHR")
        return intercept(real, real_capabilities, &squashed_capabilities);
    if (n == "vkGetPhysicalDeviceSurfacePresentModesKHR")
        return intercept(real, real_present_modes, &limited_present_modes);
    if (n == "vkGetDeviceProcAddr")
        return intercept(real, real_device_proc_addr, &faking_device_proc_addr);
    return real;
}

class FakedPresentTest : public PresentTest {
protected:
    void SetUp() override {
        PresentTest::SetUp();
        if (IsSkipped()) return;
        override_ = std::make_unique<testing_support::LoaderOverride>(
            [] { return std::make_unique<testing_support::FakeLoader>(&faking_gipa); });
    }
    void TearDown() override {
        made_ = {};  // the instance made through the override goes with it
        override_.reset();
        squash_height = false;
        slow_gpu = false;
        offered_modes.clear();
        surface_modes.clear();
        created_mode = VK_PRESENT_MODE_MAX_ENUM_KHR;
        image_copies = 0;
        image_blits = 0;
        PresentTest::TearDown();
    }

private:
    std::unique_ptr<testing_support::LoaderOverride> override_;
};

TEST_F(FakedPresentTest, EachPresentWaitsForThePresentFrameLatencyBeforeIt) {
    // Only waits complete frames here, so the completed serial shows which
    // submission each present waited for: frame latency 1 waits for the
    // previous present, 2 for the one before (which reusing the frame slot
    // of three submissions ago waits for as well).
    slow_gpu = true;
    for (std::uint32_t latency : {1u, 2u}) {
        make_device(latency);
        EXPECT_EQ(made_.description,
                  "Vulkan swap chain (made at the first present), frame latency " +
                      std::to_string(latency));
        std::vector<std::uint64_t> presented;  // the last serial each present submitted
        for (std::uint32_t frame = 0; frame < 8; ++frame) {
            clear_back_buffer(0.1f * static_cast<float>(frame));
            ASSERT_EQ(made_.swap_chain->present(1, "Present"), present_shown);
            presented.push_back(core().next_serial - 1);
            if (frame >= latency) {
                EXPECT_EQ(core().completed_serial, presented[frame - latency])
                    << "latency " << latency << ", frame " << frame;
            }
        }
    }
}

TEST_F(FakedPresentTest, ZeroClientHeightSubmitsWithoutASwapChainUntilTheWindowGrows) {
    make_device(2);
    squash_height = true;
    for (int frame = 0; frame < 3; ++frame) {
        clear_back_buffer(0.4f);
        const std::uint64_t submits = core().counters.submits;
        EXPECT_EQ(made_.swap_chain->present(0, "Present"), present_occluded) << frame;
        EXPECT_EQ(core().counters.submits - submits, 1u) << frame;
        // No swap chain: nothing was copied into an image.
        EXPECT_EQ(core().counters.image_transfers, 0u) << frame;
    }
    squash_height = false;
    clear_back_buffer(0.6f);
    EXPECT_EQ(made_.swap_chain->present(0, "Present"), present_shown);
    EXPECT_EQ(core().counters.image_transfers, 1u);
}

TEST_F(FakedPresentTest, PresentModeFollowsTheIntervalAndWhatTheSurfaceOffers) {
    make_device(2);
    clear_back_buffer(0.5f);
    // Settles what the surface really offers: a case may only leave modes
    // out.
    ASSERT_EQ(made_.swap_chain->present(1, "Present"), present_shown);
    ASSERT_EQ(created_mode, VK_PRESENT_MODE_FIFO_KHR);
    const auto offers = [](VkPresentModeKHR mode) {
        return std::find(surface_modes.begin(), surface_modes.end(), mode) != surface_modes.end();
    };
    struct Case {
        std::vector<VkPresentModeKHR> offered;
        std::uint32_t interval;
        VkPresentModeKHR chosen;
    };
    const Case cases[] = {
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR},
         0,
         VK_PRESENT_MODE_IMMEDIATE_KHR},
        {{VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_KHR}, 2, VK_PRESENT_MODE_FIFO_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_MAILBOX_KHR}, 0, VK_PRESENT_MODE_MAILBOX_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR}, 0, VK_PRESENT_MODE_FIFO_KHR},
        {{VK_PRESENT_MODE_FIFO_KHR}, 3, VK_PRESENT_MODE_FIFO_KHR},
    };
    VkPresentModeKHR current = VK_PRESENT_MODE_FIFO_KHR;
    for (const Case& c : cases) {
        if (!std::all_of(c.offered.begin(), c.offered.end(), offers)) continue;
        offered_modes = c.offered;
        created_mode = VK_PRESENT_MODE_MAX_ENUM_KHR;
        EXPECT_EQ(made_.swap_chain->present(c.interval, "Present"), present_shown);
        // A swap chain is remade only for a change of mode.
        EXPECT_EQ(created_mode, c.chosen == current ? VK_PRESENT_MODE_MAX_ENUM_KHR : c.chosen)
            << "interval " << c.interval << ", " << c.offered.size() << " modes offered";
        current = c.chosen;
    }
}

TEST_F(FakedPresentTest, BackBufferOfTheWindowSizeIsCopiedAndOtherSizesStretched) {
    make_device(2);
    struct Case {
        std::uint32_t width, height;
        bool stretched;
    };
    const Case cases[] = {{64, 48, false}, {32, 20, true}, {64, 48, false}, {100, 48, true}};
    for (const Case& c : cases) {
        made_.swap_chain->resize(c.width, c.height, "Resize");
        clear_back_buffer(0.5f);
        image_copies = 0;
        image_blits = 0;
        EXPECT_EQ(made_.swap_chain->present(0, "Present"), present_shown);
        EXPECT_EQ(image_blits, c.stretched ? 1u : 0u) << c.width << " x " << c.height;
        EXPECT_EQ(image_copies, c.stretched ? 0u : 1u) << c.width << " x " << c.height;
    }
}

TEST_F(PresentTest, StatisticsPrintEveryNthReport) {
    override_stats_interval(3);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 7; ++i) {
        clear_back_buffer(0.5f);
        made_.swap_chain->present(0, "Present");
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    override_stats_interval(std::nullopt);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        lines.push_back(out.substr(start, end - start));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_EQ(lines[0].rfind("Vulkan (port-only diagnostic): present 3: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1].rfind("Vulkan (port-only diagnostic): present 6: ", 0), 0u) << lines[1];
    // The second line counts only what happened since the first: three
    // presents of one clear each.
    EXPECT_NE(lines[1].find(" 3 clears, "), std::string::npos) << lines[1];
    EXPECT_NE(lines[1].find(" per op (count ms): 2:3/"), std::string::npos) << lines[1];
}

}  // namespace
}  // namespace tovik::gfx::vulkan

// Presentation to an X11 window: under the DISPLAY given, or under an Xvfb
// this test starts on a free display number.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "command_recording.h"
#include "test_environment.h"
#include "vulkan_device.h"
#include "vulkan_resources.h"
#include "vulkan_test_support.h"

// Last: Xlib defines macros (None, Bool, Status) that other headers use as
// names.
#include <X11/Xlib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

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
        std::string xvfb;
        for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
            if (std::filesystem::exists(std::string(dir) + "/Xvfb")) xvfb = std::string(dir) + "/Xvfb";
        }
        if (xvfb.empty()) {
            reason_ = "Xvfb is not installed";
            return;
        }
        int number = 90;
        while (number < 120 && (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
                                std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))) {
            ++number;
        }
        const std::string name = ":" + std::to_string(number);
        std::vector<std::string> args{xvfb, name, "-screen", "0", "320x240x24", "-nolisten", "tcp"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&xvfb_pid_, xvfb.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            reason_ = "Xvfb did not start";
            xvfb_pid_ = 0;
            return;
        }
        for (int i = 0; i < 100 && !display_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            display_ = XOpenDisplay(name.c_str());
        }
        if (!display_) reason_ = "Xvfb did not answer on " + name;
    }

    ~XServer() {
        if (display_) XCloseDisplay(display_);
        if (xvfb_pid_ > 0) {
            kill(xvfb_pid_, SIGTERM);
            waitpid(xvfb_pid_, nullptr, 0);
        }
    }

    ::Display* display() const { return display_; }
    const std::string& reason() const { return reason_; }

private:
    ::Display* display_ = nullptr;
    pid_t xvfb_pid_ = 0;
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
        for (int i = 0; i < 100; ++i) {
            XWindowAttributes a{};
            XGetWindowAttributes(d, window_, &a);
            if (a.map_state == IsViewable) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        try {
            made_ = create_window_device({d, static_cast<std::uintptr_t>(window_)}, 64, 48, 2);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no Vulkan presentation here: " << error.what();
        }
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

TEST_F(PresentTest, IntervalsPresentTheirNumberOfTimesAndResizedBuffersStretch) {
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

TEST_F(PresentTest, HiddenWindowSubmitsWithoutShowing) {
    XUnmapWindow(server_->display(), window_);
    XSync(server_->display(), False);
    const std::uint64_t before = core().counters.submits;
    EXPECT_EQ(made_.swap_chain->present(0, "Present"), present_shown);
    EXPECT_EQ(core().counters.submits - before, 1u);
    EXPECT_EQ(core().counters.image_transfers, 0u);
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

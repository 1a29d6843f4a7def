// The front end's presentation in a real game window: SDL2 under the test
// run's X server with Vulkan on lavapipe, or the Win32 window with Direct3D
// 11 (WARP under Wine); losses forced through the device-loss injection;
// window and screen captures read back (with PIL on Linux).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "device_loss_reset.h"
#include "device_lost.h"
#include "display_aspect.h"
#include "display_settings.h"
#include "frontend_app.h"
#include "frontend_app_disc.h"
#include "frontend_present.h"
#include "gui_renderer.h"
#include "host_window.h"
#include "movie_frame.h"
#include "present_window_support.h"
#include "temp_dir.h"

namespace tovik {
namespace frontend_present_window_test {

using test::capture_pixels;

// Matches may overlap, because the search resumes one character after the last match's start and
// not after its end: "aa" is counted twice in "aaa". The callers below count whole message
// phrases, where this makes no difference.
int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Fixture that owns one window and the presenter drawing into it. Neither exists until a test
// calls open(), because a machine without a usable display has to skip the test and not fail it.
class PresentTest : public test::DeviceLossReset {
protected:
    // The presenter holds a raw pointer to the window, so it has to be destroyed first. The
    // display aspect is not a member of the fixture, so a value set by one test would reach the
    // next unless it is put back to 0 here.
    void TearDown() override {
        presenter.reset();
        window.reset();
        set_display_aspect(0);
        test::DeviceLossReset::TearDown();
    }

    // Returns false with the reason in skip when no window can be made. The caller then issues
    // GTEST_SKIP itself, since that macro returns only from the function it stands in and would
    // not leave the test body from here.
    bool open(std::int32_t width, std::int32_t height) {
        skip = test::present_window_unavailable();
        if (!skip.empty()) return false;
        HostWindowOptions options = default_window_settings();
        options.title = L"Tovik front-end present test";
        options.client_width = width;
        options.client_height = height;
        try {
            // If the constructor throws, the assignment does not happen and window stays as it
            // was. The presenter is made after this block, so a failed open never leaves a
            // presenter on a missing window.
            window = std::make_unique<HostWindow>(options);
        } catch (const std::exception& error) {
            skip = std::string("no game window with its display device here: ") + error.what();
            return false;
        }
        // The presenter gets a plain pointer and the fixture keeps ownership of the window.
        // Captures go under the temporary folder, so runs do not see each other's pictures.
        presenter = std::make_unique<FrontendPresenter>(window.get(), folder.path() / "captures");
        presenter->start_renderer();
        return true;
    }

    // Builds the smallest frame a present takes: its number and the fixture's draw list. The list
    // is passed by address, so the frame must not outlive the fixture; tests that need a movie
    // fill in the other fields themselves.
    PresentFrame frame(std::int64_t n) {
        PresentFrame f;
        f.n = n;
        f.list = &list;
        return f;
    }

    // The checked device calls of one present.
    std::int64_t calls_of_present(std::int64_t n) {
        // The countdown starts far above what one present can use up, so no loss is forced and the
        // difference is the number of checked calls. If 999,950 is left of 1,000,000, the present
        // made 50. The rest is read while the injection is still armed.
        constexpr std::int64_t kMany = 1'000'000;
        arm_device_loss_injection(kMany, "call count");
        presenter->present(frame(n));
        const std::int64_t left = device_loss_injection_countdown();
        disarm_device_loss_injection();
        return kMany - left;
    }

    // Declared first and so destroyed last: the window and the presenter that writes into this
    // folder are gone before it is removed.
    test::TempDir folder;
    std::unique_ptr<HostWindow> window;
    std::unique_ptr<FrontendPresenter> presenter;
    GuiDrawList list;
    // Empty while nothing stands in the way; otherwise the text that the test hands to GTEST_SKIP.
    std::string skip;
};

// Opens a new window for each size, presents one frame with the overlay on, and reads four pixels
// of the captured picture around two opposite corners of the overlay. The margin and the overlay's
// size both have to match the scale for the four colours to come out right.
TEST_F(PresentTest, OverlayScaleAndMarginsFollowTheWindowHeight) {
    struct Case {
        std::int32_t width, height;
        int scale;
    };
    // A size the display cannot hold (Wine's 1280 x 720 screen) is left
    // out; the others still run.
    std::string left_out;
    for (const Case c : {Case{1920, 1080, 2}, Case{960, 540, 1}, Case{640, 480, 1}}) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        // open() assigns the new window before the new presenter. Without these resets the old
        // window would be destroyed while the old presenter still pointed to it.
        presenter.reset();
        window.reset();
        if (!open(c.width, c.height)) GTEST_SKIP() << skip;
        // The height alone is compared, and only for a window that reports a back buffer width
        // other than 0. With a width of 0 the case runs without this check.
        if (window->back_buffer_width() != 0 &&
            window->client_size().second != static_cast<std::uint32_t>(c.height)) {
            left_out += " " + size;
            continue;
        }
        // With the stretched aspect the overlay's corner is expected at (m, m) of the window
        // itself. In another aspect the viewport's offset has to be added, as the visible run's
        // test further down does.
        set_display_aspect(aspect_stretch);
        presenter->overlay_on = true;
        // The number has to equal that of the frame presented below, and it returns in the file
        // name as five digits: frame 1 gives window_f00001.bmp.
        presenter->window_capture_frames = {1};
        ::testing::internal::CaptureStdout();
        presenter->present(frame(1));
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::filesystem::path bmp = folder.path() / "captures" / "window_f00001.bmp";
        ASSERT_TRUE(std::filesystem::exists(bmp)) << out;
        EXPECT_NE(out.find("Front end: window capture (port-only diagnostic) " + bmp.string() + " (" +
                           std::to_string(c.width) + " x " + std::to_string(c.height) + ")"),
                  std::string::npos)
            << out;
        const int m = 4 * c.scale;       // the margin
        // Rasterising the same text at the same scale gives the overlay's size. The text has to be
        // what the overlay shows at its first present, or the two points at the far corner would
        // be off.
        const OverlayImage image = rasterize_overlay_text({"FRONT END FRAME TIMES (MEASURING)"}, c.scale);
        const int w = static_cast<int>(image.width);
        const int h = static_cast<int>(image.height);
        EXPECT_EQ(h, 13 * c.scale);  // one line of cells and the text's insets
        // Four points: the last pixel outside and the first inside the upper left corner, then the
        // last inside and the first outside the lower right one. At 1920 x 1080 the scale is 2, so
        // m is 8 and h is 26, and the rows read are 7, 8, 33 and 34.
        const std::string points = std::to_string(m - 1) + "," + std::to_string(m - 1) + " " + std::to_string(m) +
                                   "," + std::to_string(m) + " " + std::to_string(m + w - 1) + "," +
                                   std::to_string(m + h - 1) + " " + std::to_string(m + w) + "," +
                                   std::to_string(m + h);
        const std::string pixels = capture_pixels(bmp, points, folder.path());
        if (pixels.empty()) GTEST_SKIP() << "the capture cannot be read here (PIL is not installed)";
        // The text read back is the picture's width and height, then one colour for each point.
        // The outer two are black because the draw list is empty; the inner two are the overlay's
        // ground.
        EXPECT_EQ(pixels, std::to_string(c.width) + " " + std::to_string(c.height) +
                              " (0, 0, 0) (16, 16, 24) (16, 16, 24) (0, 0, 0)");
    }
    // This waits until the loop is over, so the sizes that fit have been checked by then. Each
    // name was added with a space in front, which is why the message ends without one.
    if (!left_out.empty()) GTEST_SKIP() << "the display would not make windows of" << left_out;
}

TEST_F(PresentTest, AMinimisedWindowSkipsPresentsWithOneLineEachWay) {
    if (!open(320, 200)) GTEST_SKIP() << skip;
    ::testing::internal::CaptureStdout();
    // The window is not minimised yet, so this call has nothing to report. The exact comparison at
    // the end would show a line for frame 1.
    presenter->report_window_minimised(1, nullptr);
    window->simulate_minimized(true);
    // The report is called at each of the four frames but may print only at the first, frame 2,
    // since it announces a change and not a state.
    for (std::int64_t n = 2; n <= 5; ++n) {
        presenter->report_window_minimised(n, nullptr);
        presenter->present(frame(n));
    }
    window->simulate_minimized(false);
    presenter->report_window_minimised(6, nullptr);
    presenter->present(frame(6));
    presenter->report_window_minimised(7, nullptr);
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Frames 2, 3, 4 and 5 were presented while minimised. Frame 6 comes after the restore and
    // must not be counted.
    EXPECT_EQ(presenter->skipped_presents, 4u);
    // The whole output is compared, so a repeated line, or a line printed by one of the skipped
    // presents, fails the test as well.
    EXPECT_EQ(out,
              "Front end: window minimised at front-end frame 2 (port-only: the steps go on, nothing presented)\n"
              "Front end: window restored at front-end frame 6 (port-only: the steps go on)\n");
}

// First measures how many checked calls a present makes right after a loss, then runs the sweep
// and compares its own report with that count. The frame numbers matter, because the expected
// report names the first and the last frame.
TEST_F(PresentTest, TheLossSweepHitsEveryCheckedCallOnceAndEndsWithTheirCount) {
    if (!open(320, 200)) GTEST_SKIP() << skip;
    ::testing::internal::CaptureStdout();
    presenter->present(frame(1));
    // What an iteration after a loss makes: the renderer again, its draws
    // and the present.
    arm_device_loss_injection(0, "count");
    // The countdown of 0 makes the first checked call of this present fail. Frame 3 is then the
    // iteration after a loss, whose calls are counted below.
    presenter->present(frame(2));
    const std::int64_t after_loss = calls_of_present(3);
    // The sweep is due at frame 5, so frame 4 goes through the loop once as an ordinary frame.
    presenter->device_lost_sweep_frames = {5};
    std::string line;
    std::int64_t n = 4;
    // The bound leaves room for one frame per call and ten more. If the sweep does not finish, the
    // loop still ends, and the missing completion line fails the test in place of a hang.
    for (; n < 4 + after_loss + 10; ++n) {
        presenter->present(frame(n));
        presenter->device_lost_sweep(n);
        // A countdown below 0 means that nothing is armed. That is also so at frame 4, before the
        // sweep begins, so n > 5 keeps the loop from ending too early.
        if (device_loss_injection_countdown() < 0 && n > 5) break;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_GT(after_loss, 5);
    EXPECT_NE(out.find("Device-lost sweep (port-only diagnostic) from front-end frame 5\n"), std::string::npos);
    // n still holds the frame at which the loop broke off, and the report has to name that same
    // frame.
    const std::string complete = "Device-lost sweep (port-only diagnostic) complete at front-end frame " +
                                 std::to_string(n) + ": the device was lost at each of the " +
                                 std::to_string(after_loss) +
                                 " checked D3D calls of the iterations from frame 5 in turn and recovered every "
                                 "time; calls:";
    ASSERT_NE(out.find(complete), std::string::npos) << out;
    // Every loss was recovered: a renderer line per loss.
    EXPECT_EQ(count_of(out, "Front end: renderer re-created on the new display device"), after_loss + 1);
    // The listed counts add up to the number of calls.
    std::istringstream calls(out.substr(out.find(complete) + complete.size()));
    // The report lists the calls with counts written as x and a number, so a word x12 adds 12.
    // Reading stops at the word Front, which opens the next line of the output.
    std::int64_t listed = 0;
    for (std::string word; calls >> word && word != "Front";)
        if (word.rfind("x", 0) == 0 && word.size() > 1) listed += std::stoll(word.substr(1));
    EXPECT_EQ(listed, after_loss);
    // The iteration after the sweep loses nothing.
    ::testing::internal::CaptureStdout();
    presenter->present(frame(n + 1));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// The movie generation stays 7 across both presents. The picture therefore has to reach the new
// renderer because of the loss, and not because a new movie frame arrived.
TEST_F(PresentTest, ALossDuringAMovieInstallsThePictureAgain) {
    if (!open(320, 200)) GTEST_SKIP() << skip;
    movie::MovieFrame picture;
    picture.width = 16;
    picture.height = 16;
    // A 16 x 16 picture has 256 luma samples. The two chroma planes are halved in both directions,
    // 8 x 8, which gives 64 each.
    picture.y.assign(256, 120);
    picture.cb.assign(64, 128);
    picture.cr.assign(64, 128);
    PresentFrame f = frame(1);
    f.movie_playing = true;
    // The frame points to the local picture, which has to stay alive until the second present has
    // read it.
    f.movie_picture = &picture;
    f.movie_generation = 7;
    ::testing::internal::CaptureStdout();
    presenter->present(f);
    ASSERT_NE(presenter->renderer()->slot_view(kPresentMovieSlot), nullptr);
    // Kept for the comparison of addresses below; it is not dereferenced after the loss, when the
    // object may be gone.
    const GuiRenderer* before = presenter->renderer();
    // Both entries lie before frame 3, and a single present has to use up both: one re-creation is
    // expected, and the list must be empty afterwards.
    presenter->device_lost_frames = {2, 2};
    f.n = 3;  // a frame listed earlier acts at the first present after it
    presenter->present(f);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("--frontend-test-device-lost (port-only diagnostic) at front-end frame 3; re-creating the "
                       "device"),
              std::string::npos)
        << out;
    EXPECT_EQ(count_of(out, "Front end: renderer re-created on the new display device\n"), 1);
    EXPECT_NE(presenter->renderer(), before);
    EXPECT_NE(presenter->renderer()->slot_view(kPresentMovieSlot), nullptr);
    EXPECT_FALSE(presenter->renderer()->keep_image_copies);
    EXPECT_TRUE(presenter->device_lost_frames.empty());
}

TEST_F(PresentTest, CapturesAre640By448AndALostFrameWritesNoWindowPicture) {
    if (!open(320, 200)) GTEST_SKIP() << skip;
    ::testing::internal::CaptureStdout();
    // File names are built from a running two-digit number, the given name and the frame in five
    // digits, so the first one is 00_TITLESCR_f00045.bmp and the second begins with 01.
    presenter->capture("TITLESCR", 45, list);
    presenter->capture("FRAME", 46, list);
    presenter->window_capture_frames = {3, 4};
    // The overlay's texture is the frame's first checked call.
    presenter->overlay_on = true;
    arm_device_loss_injection(0, "capture test");
    // This present loses the device at its first checked call, so the picture asked for at frame 3
    // cannot be taken. The next present recovers and writes that of frame 4.
    presenter->present(frame(3));
    presenter->present(frame(4));
    presenter->present(frame(4));  // a nested frame at the same front-end frame
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::filesystem::path captures = folder.path() / "captures";
    ASSERT_EQ(presenter->captures.size(), 2u);
    EXPECT_EQ(presenter->captures[0], (captures / "00_TITLESCR_f00045.bmp").string());
    EXPECT_EQ(presenter->captures[1], (captures / "01_FRAME_f00046.bmp").string());
    EXPECT_NE(out.find("Front end: capture " + presenter->captures[0] + "\n"), std::string::npos);
    EXPECT_NE(out.find("Front end: window capture at frame 3 skipped: the frame was dropped (device lost)\n"),
              std::string::npos)
        << out;
    EXPECT_FALSE(std::filesystem::exists(captures / "window_f00003.bmp"));
    EXPECT_TRUE(std::filesystem::exists(captures / "window_f00004.bmp"));
    // The line about the skipped picture is worded differently and does not match. The one match
    // is frame 4's write, which shows that the second present of frame 4 wrote nothing more.
    EXPECT_EQ(count_of(out, "window capture (port-only diagnostic)"), 1);
    for (const std::string& path : presenter->captures) {
        // The window is 320 x 200, yet these captures are 640 x 448. The two points are the first
        // and the last pixel of that size.
        const std::string pixels = capture_pixels(path, "0,0 639,447", folder.path());
        if (pixels.empty()) GTEST_SKIP() << "the capture cannot be read here (PIL is not installed)";
        // Nothing was ever drawn into the list: all black.
        EXPECT_EQ(pixels, "640 448 (0, 0, 0) (0, 0, 0)");
    }
}


// A visible scripted run draws into the window: a forced loss re-creates the
// renderer once, the window picture of a listed frame is the window's size,
// and the overlay shows from the first present.
TEST(FrontendAppWindow, AVisibleRunPresentsRecoversAndCapturesTheWindow) {
    if (const std::string reason = test::present_window_unavailable(); !reason.empty()) GTEST_SKIP() << reason;
    frontend_fixture::AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    HostWindowOptions window_options = default_window_settings();
    window_options.client_width = 480;
    window_options.client_height = 336;
    std::unique_ptr<HostWindow> window;
    try {
        window = std::make_unique<HostWindow>(window_options);
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no game window with its display device here: " << error.what();
    }
    // The script is a single step of 40 frames with no button held, which is where the 40 frames
    // of the result come from.
    FrontendOptions options = disc.hidden("40 -\n");
    options.hidden = false;
    options.audio = false;
    options.window = window.get();
    options.capture_folder = disc.dir.path() / "captures";
    // The events are spaced so that each can be told apart: the loss at frame 5, the picture at 9
    // after the recovery, and the overlay key at 20, when the picture that has to show the overlay
    // has already been taken.
    options.device_lost_frames = {5};
    options.window_capture_frames = {9};
    options.frame_overlay = true;
    options.overlay_key_frames = {20};
    ::testing::internal::CaptureStdout();
    FrontendResult result;
    std::string error;
    // The exception is caught here so that the stdout capture ends in either case and the output
    // can be shown with the failure.
    try {
        result = run_frontend_once(disc.opened->image, options);
    } catch (const std::exception& e) {
        error = e.what();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(error, "") << out;
    EXPECT_EQ(result.frames, 40u);
    EXPECT_EQ(count_of(out, "--frontend-test-device-lost (port-only diagnostic) at front-end frame 5; re-creating"),
              1)
        << out;
    EXPECT_EQ(count_of(out, "Front end: renderer re-created on the new display device\n"), 1) << out;
    // The posted F3 reaches the next iteration's toggle and hides the overlay.
    EXPECT_NE(out.find("Front end: --frontend-test-overlay-key (port-only test) posts F3 to the game window at "
                       "front-end frame 20\nFront end: frame overlay (port-only) off (F3) at front-end frame 20\n"),
              std::string::npos)
        << out;
    const std::filesystem::path bmp = options.capture_folder / "window_f00009.bmp";
    EXPECT_NE(out.find("Front end: window capture (port-only diagnostic) " + bmp.string() + " (480 x 336)\n"),
              std::string::npos)
        << out;
    // This first read only finds out whether pictures can be read on this machine. The colour is
    // checked below, at a point that allows for the viewport.
    const std::string pixels = capture_pixels(bmp, "4,4", disc.dir.path());
    if (pixels.empty()) GTEST_SKIP() << "the capture cannot be read here (PIL is not installed)";
    // The overlay's corner in the 4:3 viewport of a 480 x 336 window.
    const AspectViewport viewport = aspect_viewport(480, 336);
    // A 4:3 picture 336 pixels high is 448 wide, so 32 of the window's 480 columns are left over.
    // Adding viewport.x skips those on the left before the margin of 4.
    EXPECT_EQ(capture_pixels(bmp, std::to_string(viewport.x + 4) + "," + std::to_string(viewport.y + 4), disc.dir.path()),
              "480 336 (16, 16, 24)");
}

TEST(FrontendAppWindow, TheCloseTestEndsThePassAndTheFocusTestComesBackForced) {
    if (const std::string reason = test::present_window_unavailable(); !reason.empty()) GTEST_SKIP() << reason;
    frontend_fixture::AppDisc disc;
    TOVIK_NEED_APP_DISC(disc, false);
    HostWindowOptions window_options = default_window_settings();
    window_options.client_width = 320;
    window_options.client_height = 224;
    std::unique_ptr<HostWindow> window;
    try {
        window = std::make_unique<HostWindow>(window_options);
    } catch (const std::exception& error) {
        GTEST_SKIP() << "no window with a Vulkan device here: " << error.what();
    }
    FrontendOptions options = disc.hidden("40 -\n");
    options.hidden = false;
    options.audio = false;
    options.window = window.get();
    // The script would run for 40 frames, so a run that stops after 10 was ended by the close.
    options.close_frame = 10;
    // The loss starts at frame 4 and lasts three frames, 4 to 6. The line that announces the focus
    // again is expected to name frame 6.
    options.focus_loss_frame = 4;
    options.focus_loss_frames = 3;
    ::testing::internal::CaptureStdout();
    FrontendResult result;
    std::string error;
    try {
        result = run_frontend_once(disc.opened->image, options);
    } catch (const std::exception& e) {
        error = e.what();
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(error, "") << out;
    EXPECT_TRUE(result.window_closed);
    // A closed window ends the front end without a level to go on to.
    EXPECT_EQ(result.level, std::nullopt);
    EXPECT_EQ(result.frames, 10u);  // frame 10 ran; the next iteration saw the closed window
    EXPECT_NE(out.find("Front end: --frontend-test-close (port-only diagnostic) posts Alt+F4 to the game window at "
                       "front-end frame 10\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Front end: the game window's close (Alt+F4 / the close button) at front-end frame 10: the "
                       "front end ends (port-only)\n"),
              std::string::npos)
        << out;
    // Whatever the window's own focus, from frame 7 on it is forced back.
    const std::string back =
        "Front end: window focus back at front-end frame 6 (port-only: the sound and the input are back)\n";
    const std::size_t at = out.find(back);
    ASSERT_NE(at, std::string::npos) << out;
    // The search starts after the expected line, so focus messages before it are allowed and one
    // more after it fails.
    EXPECT_EQ(out.find("Front end: window focus", at + back.size()), std::string::npos) << out;
}

}  // namespace frontend_present_window_test
}  // namespace tovik

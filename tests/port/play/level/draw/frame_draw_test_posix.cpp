// The frame draw on a real game window under the test run's X server
// (play_window_test_posix.cpp registers it), Vulkan on lavapipe: the device
// re-created before the draws at a --test-device-lost frame, a device that
// never comes back, and a loss in the middle of the draws that drops the
// frame's capture.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "actor_world.h"
#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "frame_draw.h"
#include "host_window.h"
#include "private_x_server_posix.h"
#include "temp_dir.h"

namespace frame_draw_window_test {
namespace {

using tovik::play::FrameDraw;
using tovik::play::FrameDrawSettings;
using tovik::test::XServerEnvironment;

tovik::Mesh one_quad() {
    tovik::Mesh mesh;
    mesh.part_entries.resize(1);
    mesh.part_entries[0].texture_index = -1;
    for (int i = 0; i < 4; ++i) {
        tovik::MeshVertex v;
        v.x = float(i % 2), v.y = float(i / 2), v.z = 0.0f;
        v.r = v.g = v.b = v.a = 1.0f;
        mesh.vertices.push_back(v);
    }
    mesh.indices = {0, 1, 2, 2, 1, 3};
    mesh.surfaces = {{0, 0, 6, 0}};
    mesh.bounds = {0, 0, 0, 1, 1, 0};
    return mesh;
}

class FrameDrawWindow : public tovik::test::DeviceLossReset {
protected:
    void SetUp() override {
        tovik::test::DeviceLossReset::SetUp();
        if (!XServerEnvironment::reason.empty()) GTEST_SKIP() << XServerEnvironment::reason;
        tovik::HostWindowOptions options = tovik::default_window_settings();
        options.client_width = 160;
        options.client_height = 120;
        try {
            window = std::make_unique<tovik::HostWindow>(options);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no window with a Vulkan device here: " << error.what();
        }
        settings.hidden = true;
        settings.output = dir.path();
    }
    void TearDown() override {
        draw.reset();
        window.reset();
        tovik::test::DeviceLossReset::TearDown();
    }

    void make_draw(tovik::Mesh scene = one_quad()) {
        tovik::DisplayRecoveryContext recovery;
        recovery.window = window.get();
        draw = std::make_unique<FrameDraw>(
            settings, std::move(scene), nullptr, recovery,
            tovik::gfx::Display{window->device, window->swap_chain, window->device_description, 0},
            out);
    }

    // Draws frames `first` .. `last`; what the recovery printed on standard
    // output, and the error that ended the frames.
    std::string draw_frames(std::uint32_t first, std::uint32_t last, std::string& error) {
        ::testing::internal::CaptureStdout();
        error = tovik::test::error_of([&] {
            for (std::uint32_t frame = first; frame <= last; ++frame) {
                loop.frame = frame;
                draw->draw(loop, 1);
            }
        });
        return ::testing::internal::GetCapturedStdout();
    }

    tovik::test::TempDir dir;
    std::unique_ptr<tovik::HostWindow> window;
    FrameDrawSettings settings;
    std::ostringstream out;
    tovik::ActorWorld world{tovik::SoloCollisionWorld{}};
    tovik::play::FrameLoop loop{world, 0, out};
    std::unique_ptr<FrameDraw> draw;
};

TEST_F(FrameDrawWindow, ATestDeviceLostFrameRecreatesTheDeviceOnceBeforeItsDraws) {
    settings.test_device_lost = {10};
    settings.capture = {10};
    make_draw();
    std::string error;
    const std::string printed = draw_frames(9, 11, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(printed,
              "Host window (port-only): --test-device-lost (port-only diagnostic); re-creating the "
              "device (generation 1)\n"
              "Play (port-only): display device re-created at frame 10 (--test-device-lost "
              "(port-only diagnostic)); renderers reset (recovery 1)\n");
    EXPECT_EQ(window->device_generation, 1u);
    // The frame is drawn on the new device and captured.
    EXPECT_TRUE(std::filesystem::is_regular_file(dir.path() / "frame_00010.bmp"));
    EXPECT_NE(out.str().find("Capture (port-only) at frame 10: frame_00010.bmp, "),
              std::string::npos)
        << out.str();
}

TEST_F(FrameDrawWindow, ADeviceLostOnEveryRecreationEndsTheFrames) {
    settings.test_device_lost = {3};
    make_draw();
    int attempts = 0;
    draw->recovery().ingame_gui_reset = [&](const std::shared_ptr<tovik::gfx::Device>&) {
        ++attempts;
        tovik::mark_device_lost("frame draw test");
    };
    std::string error;
    const std::string printed = draw_frames(1, 5, error);
    EXPECT_EQ(error, "Display device lost on every re-creation");
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(printed.find("re-created"), std::string::npos) << printed;
}

TEST_F(FrameDrawWindow, ALossDuringTheDrawsDropsTheFramesCapture) {
    settings.capture = {6};
    make_draw();
    // The orbit view draws the scene around the player.
    world.add_player({}, nullptr, std::nullopt, {}, true);
    loop.orbit = true;
    std::string error;
    // The next checked call after arming is lost: one of the scene draw's.
    tovik::arm_device_loss_injection(0, "frame draw test");
    const std::string printed = draw_frames(6, 6, error);
    EXPECT_EQ(error, "");
    EXPECT_NE(out.str().find("Device-lost check [forced-mid-frame] (port-only, frame draw test) at "
                             "frame 6: the injected DXGI_ERROR_DEVICE_REMOVED hit "),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("Capture at frame 6 skipped: the frame was dropped (device lost "
                             "mid-frame)\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(out.str().find("Capture (port-only)"), std::string::npos) << out.str();
    EXPECT_NE(printed.find("re-created at frame 6 (forced mid-frame device loss, frame draw test, "
                           "at "),
              std::string::npos)
        << printed;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame_00006.bmp"));
}

TEST_F(FrameDrawWindow, AForcedLossAfterTheSceneDrawIsRecoveredBeforeTheNextFramesDraws) {
    settings.test_device_lost_mid = {4};
    settings.capture = {4, 5};
    make_draw();
    std::string error;
    const std::string printed = draw_frames(3, 5, error);
    EXPECT_EQ(error, "");
    EXPECT_NE(out.str().find("--test-device-lost-mid (port-only diagnostic) at frame 4: the next "
                             "D3D call reports the device removed\n"),
              std::string::npos)
        << out.str();
    // The capture of frame 4 met the lost device and wrote nothing; frame 5
    // is drawn on the re-created device and captured.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame_00004.bmp"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "frame_00005.bmp"));
    EXPECT_NE(printed.find("re-created at frame 5 (forced device loss, --test-device-lost-mid, at "),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find(" (before the frame's draws)); renderers reset (recovery 1)\n"),
              std::string::npos)
        << printed;
}

TEST_F(FrameDrawWindow, ASweepLosesTheDeviceAtEachCheckedCallOfAFrameInTurn) {
    settings.test_device_lost_sweep = {2};
    make_draw();
    // The orbit view draws the scene, whose draws make checked calls.
    world.add_player({}, nullptr, std::nullopt, {}, true);
    loop.orbit = true;
    std::string error;
    const std::string printed = draw_frames(1, 80, error);
    EXPECT_EQ(error, "");
    const std::string text = out.str();
    EXPECT_NE(text.find("Device-lost sweep (port-only diagnostic) from frame 2\n"), std::string::npos)
        << text;
    // One recovery a frame from frame 2 on, until a frame no longer reaches
    // the armed call: the sweep then reports as many calls as recoveries.
    std::size_t recoveries = 0;
    for (std::size_t at = printed.find("display device re-created"); at != std::string::npos;
         at = printed.find("display device re-created", at + 1)) {
        ++recoveries;
    }
    ASSERT_GT(recoveries, 0u);
    const std::string complete = "Device-lost sweep (port-only diagnostic) complete at frame " +
                                 std::to_string(2 + recoveries) +
                                 ": the device was lost at each of the " +
                                 std::to_string(recoveries) +
                                 " checked D3D calls of the frames from 2 in turn and recovered "
                                 "every time; calls: [";
    EXPECT_NE(text.find(complete), std::string::npos) << text;
    EXPECT_EQ(tovik::device_loss_injection_countdown(), -1);
    EXPECT_NE(printed.find("re-created at frame 2 ("), std::string::npos) << printed;
}

TEST_F(FrameDrawWindow, ASweepTheLevelsEndCutsShortIsDisarmed) {
    settings.test_device_lost_sweep = {2};
    make_draw();
    world.add_player({}, nullptr, std::nullopt, {}, true);
    loop.orbit = true;
    std::string error;
    draw_frames(1, 3, error);
    EXPECT_EQ(error, "");
    EXPECT_GE(tovik::device_loss_injection_countdown(), 0);
    draw.reset();
    EXPECT_NE(out.str().find("Device-lost sweep (port-only diagnostic) cut short at frame 3 after 2 "
                             "calls\n"),
              std::string::npos)
        << out.str();
    EXPECT_EQ(tovik::device_loss_injection_countdown(), -1);
}

// A white ground 200 units wide under the orbit view, seen from either side.
tovik::Mesh white_ground() {
    tovik::Mesh ground = one_quad();
    for (tovik::MeshVertex& v : ground.vertices) {
        v.x = 200.0f * v.x - 100.0f;
        v.y = 200.0f * v.y - 100.0f;
    }
    ground.indices = {0, 1, 2, 2, 1, 3, 2, 1, 0, 3, 1, 2};
    ground.surfaces = {{0, 0, 12, 0}};
    ground.bounds = {-100, -100, 0, 100, 100, 0};
    return ground;
}

// How many pixels of a capture are white and how many red.
std::pair<int, int> white_and_red(const std::filesystem::path& capture) {
    std::ifstream bmp(capture, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
    std::pair<int, int> counts{0, 0};
    for (std::size_t at = 54; at + 4 <= bytes.size(); at += 4) {
        const auto b = static_cast<unsigned char>(bytes[at]);
        const auto g = static_cast<unsigned char>(bytes[at + 1]);
        const auto r = static_cast<unsigned char>(bytes[at + 2]);
        if (r > 200 && g > 200 && b > 200) ++counts.first;
        if (r > 200 && g < 50 && b < 50) ++counts.second;
    }
    return counts;
}

// The GOB filing gate: a model the scripts disable is not drawn from that
// frame on, and drawn again once enabled.
TEST_F(FrameDrawWindow, AGobTheScriptsDisableIsNotFiledAndNotDrawn) {
    settings.capture = {1, 2, 3};
    make_draw(white_ground());
    world.add_player({}, nullptr, std::nullopt, {}, true);
    loop.orbit = true;
    tovik::play::SceneObjectRecord record;
    record.surface_count = 1;
    draw->scene_objects = {record};
    draw->gob_models = {{5, "ground", 0}};
    bool enabled = true;
    draw->gob_filing.emplace();
    draw->gob_filing->enabled = [&](std::uint32_t) { return enabled; };
    draw->gob_filing->zone_present = [](std::uint32_t) { return true; };
    std::string error;
    draw_frames(1, 1, error);
    enabled = false;
    draw_frames(2, 2, error);
    enabled = true;
    draw_frames(3, 3, error);
    ASSERT_EQ(error, "");
    EXPECT_GT(white_and_red(dir.path() / "frame_00001.bmp").first, 0);
    EXPECT_EQ(white_and_red(dir.path() / "frame_00002.bmp").first, 0);
    EXPECT_GT(white_and_red(dir.path() / "frame_00003.bmp").first, 0);
    EXPECT_NE(out.str().find("GOB filing gate (0013e250: +2c, +2d, not +2e, +2f) at frame 1: 1 GOB "
                             "models, 0 in absent zones, 0 disabled\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("GOB 5 (ground) disabled at frame 2: not filed (0013e250 +2c 0, +2d "
                             "1)\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("GOB 5 (ground) enabled at frame 3: drawn (0013e250 +2c 1, +2d 1)\n"),
              std::string::npos)
        << out.str();
}

// The lighting step rewrites scene vertex colours and uploads their range:
// the next frame draws them; a range past the scene mesh is refused.
TEST_F(FrameDrawWindow, RelitSceneVerticesReachTheRendererOnceUploaded) {
    settings.capture = {1, 2};
    make_draw(white_ground());
    world.add_player({}, nullptr, std::nullopt, {}, true);
    loop.orbit = true;
    std::string error;
    draw_frames(1, 1, error);
    ASSERT_EQ(error, "");
    for (tovik::MeshVertex& v : draw->scene_mesh().vertices) v.g = v.b = 0.0f;
    EXPECT_EQ(tovik::test::error_of([&] { draw->upload_scene_vertices(1, 4); }),
              "Scene vertex upload outside the scene mesh");
    draw->upload_scene_vertices(0, 4);
    draw_frames(2, 2, error);
    ASSERT_EQ(error, "");
    const std::pair<int, int> before = white_and_red(dir.path() / "frame_00001.bmp");
    const std::pair<int, int> after = white_and_red(dir.path() / "frame_00002.bmp");
    EXPECT_GT(before.first, 0);
    EXPECT_EQ(before.second, 0);
    EXPECT_EQ(after.first, 0);
    EXPECT_GT(after.second, 0);
}

TEST_F(FrameDrawWindow, TheFrameOverlayIsDrawnAndReportedAtCaptureFrames) {
    settings.frame_overlay = true;
    settings.capture = {2};
    make_draw();
    std::string error;
    draw_frames(1, 3, error);
    EXPECT_EQ(error, "");
    EXPECT_NE(out.str().find("Frame overlay (port-only) at frame 2: [FRAME TIMES (MEASURING)]\n"),
              std::string::npos)
        << out.str();
    ASSERT_TRUE(draw->timer);
    EXPECT_EQ(draw->video.displayed, 3u);
    EXPECT_EQ(draw->video.measured, 1u);
    // The capture shows the overlay's background at its origin (4 pixels in
    // from the 4:3 area's corner, which is the whole 160 x 120 output).
    std::ifstream bmp(dir.path() / "frame_00002.bmp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 54u + 160u * 120u * 4u);
    // Rows from the top (the file's height is negative): pixel (5, 5).
    const std::size_t at = 54 + (5 * 160 + 5) * 4;
    EXPECT_EQ(static_cast<unsigned char>(bytes[at]), 0x18);
    EXPECT_EQ(static_cast<unsigned char>(bytes[at + 1]), 0x10);
    EXPECT_EQ(static_cast<unsigned char>(bytes[at + 2]), 0x10);
}

// The application pause holds the picture: a frame drawn while the window
// is paused carries the pause's notice at its centre, and the pause stage's
// call draws the held frame again under it once, unless the last frame drawn
// already carried it.
TEST_F(FrameDrawWindow, APausedWindowsFrameCarriesThePausesNotice) {
    settings.capture = {2};
    make_draw();
    std::string error;
    draw_frames(1, 1, error);
    EXPECT_FALSE(draw->show_pause_notice(loop)) << "not paused: nothing to show";
    window->set_application_paused(true);
    EXPECT_TRUE(draw->show_pause_notice(loop)) << "the frame drawn before the pause lacked it";
    EXPECT_FALSE(draw->show_pause_notice(loop)) << "drawn once";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "frame_00001.bmp")) << "the held picture is no capture";
    draw_frames(2, 2, error);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(draw->show_pause_notice(loop)) << "the paused frame carried it";
    window->set_application_paused(false);
    // The capture of the paused frame: the notice's box, 125 x 22 pixels at
    // scale 1, at the centre of the 160 x 120 output.
    std::ifstream bmp(dir.path() / "frame_00002.bmp", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(bmp)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 54u + 160u * 120u * 4u);
    const auto pixel = [&bytes](int x, int y) {
        const std::size_t at = 54 + (static_cast<std::size_t>(y) * 160 + static_cast<std::size_t>(x)) * 4;
        return std::array<int, 3>{static_cast<unsigned char>(bytes[at]), static_cast<unsigned char>(bytes[at + 1]),
                                  static_cast<unsigned char>(bytes[at + 2])};
    };
    EXPECT_EQ(pixel(18, 50), (std::array<int, 3>{0x18, 0x10, 0x10})) << "the notice's background";
    EXPECT_NE(pixel(16, 50), (std::array<int, 3>{0x18, 0x10, 0x10})) << "left of the box";
    draw_frames(3, 3, error);
    window->set_application_paused(true);
    EXPECT_TRUE(draw->show_pause_notice(loop)) << "a new pause after an unpaused frame";
    window->set_application_paused(false);
}

TEST_F(FrameDrawWindow, ThePresentProbeReportsSlowFramesUpTo200Lines) {
    settings.hidden = false;
    settings.present_probe = true;
    make_draw();
    // A made-up clock: every reading is 150 ms after the one before, so each
    // present and each idle wait takes 150 ms.
    tovik::play::FrameTime now{};
    loop.test_hooks.now = [&now] { return now += std::chrono::milliseconds(150); };
    std::string error;
    draw_frames(1, 202, error);
    EXPECT_EQ(error, "");
    EXPECT_NE(out.str().find("Present probe (port-only diagnostic): frame 1 present 150.0 ms, GPU "
                             "idle wait 150.0 ms\n"),
              std::string::npos)
        << out.str();
    EXPECT_NE(out.str().find("frame 200 present"), std::string::npos);
    EXPECT_EQ(out.str().find("frame 201 present"), std::string::npos);
    EXPECT_EQ(draw->probe.frames, 202u);
    EXPECT_EQ(draw->probe.slow_presents, 202u);
    EXPECT_EQ(draw->probe.slow_waits, 202u);
    EXPECT_EQ(draw->probe.lines, 200u);
    EXPECT_EQ(draw->renders, 202u);
}

}  // namespace
}  // namespace frame_draw_window_test

// A level-like run of the in-level GUI overlay on the offscreen Vulkan device
// (lavapipe): 120 frames of the overlay's step (bridge sync, runtime update,
// bridge step) and frame draw, with a screen from the disc whose one button
// is decorated by an animated interface element. The button wakes, takes
// the focus, loses it and falls asleep; each frame its element's playhead
// must stand where the clip ranges put it, the element's moving corners
// where the keys put them at that time, and chosen frames' captures must
// match the numpy model of the GUI program rasterizing the frame's batches.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "disc_test_support.h"
#include "font_disc_fixture.h"
#include "gui_decor.h"
#include "gui_decor_assets.h"
#include "gui_font.h"
#include "gui_runtime.h"
#include "gui_screen_writer.h"
#include "gui_triangles.h"
#include "gui_widget.h"
#include "iso_fixture.h"
#include "model_picture.h"
#include "play_gui_level_parts.h"
#include "play_gui_overlay.h"
#include "python_reference.h"
#include "scene_image_support.h"
#include "scene_renderer.h"
#include "string_pool_writer.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"
#include "vulkan_test_support.h"

namespace play_gui_decorated_run_test {

using namespace tovik;
using Bytes = std::vector<std::uint8_t>;

// A 4:3 window: the GUI's 640 x 448 units fill it.
constexpr std::uint32_t kWidth = 640, kHeight = 480;
constexpr float kPixelsPerUnitX = 1.0f, kPixelsPerUnitY = 480.0f / 448.0f;

// The button's clips: wake, sleep, gain and lose focus, each played once.
struct Clip {
    const char* name;
    std::uint16_t first, last;
};
constexpr Clip kClips[] = {{"onWake", 0, 10}, {"onSleep", 20, 30}, {"onGainFocus", 40, 50}, {"onLoseFocus", 60, 70}};

// The element's right edge over the element's time: key times and x.
constexpr std::array<std::array<float, 2>, 8> kRightEdge{
    {{0, 40}, {10, 160}, {20, 160}, {30, 40}, {40, 160}, {50, 240}, {60, 240}, {70, 160}}};
constexpr float kElementDepth = 40.0f;
// The decorator moves the element's x and depth (the GUI's x and y) to
// the button's place, one unit into the screen.
constexpr float kLeft = -200.0f, kTop = 100.0f;

float right_edge_at(float time) {
    for (std::size_t k = 1; k < kRightEdge.size(); ++k) {
        const auto& [t0, x0] = kRightEdge[k - 1];
        const auto& [t1, x1] = kRightEdge[k];
        if (time <= t1) return x0 + (x1 - x0) * (time - t0) / (t1 - t0);
    }
    return kRightEdge.back()[1];
}

void put_u32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_f32(Bytes& out, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    put_u32(out, bits);
}
void put_name(Bytes& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}
void pad_to_four(Bytes& out) {
    while (out.size() % 4 != 0) out.push_back(0);
}

// The decorator's IE file: a root and the button's node, a quad of four
// coloured corners in x and depth whose two right corners move with the
// keys of one VERTEX track (a sub-track a corner).
Bytes decorator_ie() {
    Bytes out = {0x11, 0x22};
    out.push_back(2);
    out.push_back(0);
    const auto node_head = [&out](const std::string& name) {
        put_name(out, name);
        put_name(out, "");
        pad_to_four(out);
        for (float v : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) put_f32(out, v);
    };
    node_head("root");
    for (int list = 0; list < 6; ++list) put_u32(out, 0);  // no geometry, tracks or texts
    put_u32(out, 1);                                          // one child
    node_head("node_go");
    const std::array<std::array<float, 3>, 4> corners{{{0, 0, 0}, {40, 0, 0}, {0, 0, -kElementDepth}, {40, 0, -kElementDepth}}};
    put_u32(out, 4);
    for (const auto& p : corners)
        for (float v : p) put_f32(out, v);
    put_u32(out, 0);  // no texture coordinates
    put_u32(out, 4);
    for (const std::array<float, 4>& c : std::array<std::array<float, 4>, 4>{
             {{1.0f, 0.25f, 0.25f, 1.0f}, {0.25f, 1.0f, 0.25f, 1.0f}, {0.25f, 0.25f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}}})
        for (float v : c) put_f32(out, v);
    put_u32(out, 2);
    for (const std::array<std::uint32_t, 3>& face : std::array<std::array<std::uint32_t, 3>, 2>{{{0, 1, 2}, {1, 3, 2}}})
        for (int k = 0; k < 3; ++k)
            for (const std::uint32_t corner : face) put_u32(out, corner);
    put_u32(out, 1);  // the VERTEX track
    put_name(out, "VERTEX");
    pad_to_four(out);
    put_u32(out, 4);
    for (std::size_t corner = 0; corner < corners.size(); ++corner) {
        put_u32(out, static_cast<std::uint32_t>(kRightEdge.size()));
        for (const auto& [time, x] : kRightEdge) {
            put_f32(out, time);
            put_f32(out, corner % 2 == 1 ? x : 0.0f);
            put_f32(out, 0.0f);
            put_f32(out, corners[corner][2]);
        }
    }
    put_u32(out, 0);  // no texts
    put_u32(out, 0);  // no children
    return out;
}

std::pair<std::string, Bytes> screen_archive(const std::string& name, const test::NodeSpec& root,
                                             const Bytes& ie = {}) {
    std::vector<std::pair<std::string, Bytes>> members = {{name + ".GUI", test::gui_bytes(root)}};
    if (!ie.empty()) members.emplace_back(name + ".IE", ie);
    return {name + ".HOG", disc_test::make_hog(members)};
}

// The level's disc: GAMEGUI with its prompt, subtitles and headset label
// hidden, the message box and the
// screen "DECOBTN" whose button "go" is decorated by DECOBTN.IE's "node_go".
std::vector<disc_test::FixtureFile> decorated_disc() {
    test::NodeSpec game = test::node("GuiWidget", "gamegui");
    for (const auto& [class_name, name] : {std::pair<const char*, const char*>{"GuiTextWidget", "interact"},
                                           {"GuiSubTitleDisplay", "subtitles"},
                                           {"GuiTextWidget", "headset_playing"}}) {
        test::NodeSpec hidden = test::node(class_name, name);
        hidden.shown = false;
        game.children.push_back(hidden);
    }

    test::NodeSpec screen = test::node("GuiWidget", "decobtn");
    screen.rect = {-320.0f, 224.0f, 640.0f, 448.0f};
    test::NodeSpec button = test::node("GuiButtonWidget", "go");
    button.rect = {100.0f, -100.0f, 120.0f, 20.0f};
    for (const Clip& clip : kClips) {
        button.clips.push_back(clip.name);
        button.clip_ranges.push_back({1, clip.first, clip.last});
    }
    button.decorator_transform = {1, 0, 0, 0, 1, 0, 0, 0, 1, kLeft, 1, kTop};
    // Not enabled, the button is no focus the screen takes when it opens.
    button.enabled = false;
    screen.children = {button};
    return {
        {"GAMEDATA/COMMON/STRINGS.DAT", tovik::testing::StringPoolWriter().add("MB_OK", "OK").bytes()},
        {"GAMEDATA/TESTLVL/STRINGS.DAT", tovik::testing::StringPoolWriter().add("LevelOnly", "level").bytes()},
        {"GAMEDATA/COMMON/FONTS.HOG", disc_test::make_hog(font_disc_test::good_members())},
        {"GAMEDATA/FRONTEND/NTSC.HOG",
         disc_test::make_hog({screen_archive("GAMEGUI", game), screen_archive("POPUP", test::message_box_file()),
                              screen_archive("DECOBTN", screen, decorator_ie())})},
    };
}

// The frame's batches as the GUI raster model reads them: the one font
// texture every textured batch samples, then each batch's triangles, in
// pixels from the window's centre (the model's GUI units).
Bytes raster_input(const GuiDrawList& list, const Texture& font) {
    Bytes out;
    for (std::uint32_t v : {kWidth, kHeight, font.width, font.height}) put_u32(out, v);
    out.insert(out.end(), font.rgba.begin(), font.rgba.end());
    put_u32(out, static_cast<std::uint32_t>(list.batches.size()));
    for (const GuiBatch& b : list.batches) {
        std::vector<GuiDeviceVertex> triangles;
        if (is_triangle_batch(b.flush)) {
            gui_triangles(b, nullptr, triangles);
        } else {
            std::vector<SpriteRectangle> rectangles;
            sprite_rectangles(b, rectangles);
            for (const SpriteRectangle& r : rectangles) append_sprite_vertices(r, triangles);
        }
        put_u32(out, (b.flags & kGuiTexturedFlag) != 0 ? 1u : 0u);
        put_u32(out, (b.flags & kGuiOpaqueFlag) != 0 ? 1u : 0u);
        put_u32(out, static_cast<std::uint32_t>(triangles.size()));
        for (GuiDeviceVertex v : triangles) {
            v.x *= kPixelsPerUnitX;
            v.y *= kPixelsPerUnitY;
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&v);
            out.insert(out.end(), bytes, bytes + sizeof(v));
        }
    }
    return out;
}

// Where the button's element stands: the playhead's time, or none while
// the button has no element on the canvas.
struct Expected {
    bool drawn = false;
    float time = 0.0f;
};

// The scenario's frames: the screen opens before frame 5's step (the
// button wakes), the button takes the focus at 30, loses it at 60, falls
// asleep at 80 and the screen closes at 100. A clip played before a step
// stands one tick (1/30 s) on at that frame's draw, then one a frame up to
// its last frame.
Expected expected_at(std::uint32_t frame) {
    const auto played = [frame](std::uint32_t from, const Clip& clip) {
        const float run = static_cast<float>(frame - from + 1);
        return Expected{true, std::min(static_cast<float>(clip.first) + run, static_cast<float>(clip.last))};
    };
    if (frame < 5 || frame >= 100) return {};
    if (frame < 30) return played(5, kClips[0]);
    if (frame < 60) return played(30, kClips[2]);
    if (frame < 80) return played(60, kClips[3]);
    return played(80, kClips[1]);
}

class PlayGuiDecoratedRun : public gfx::vulkan::testing_support::VulkanDeviceTest {};

TEST_F(PlayGuiDecoratedRun, TheDecoratedButtonsWakeFocusAndSleepPlayTheirRangesAndMatchTheRasterModel) {
    if (IsSkipped()) return;
    if (!disc_test::iso_tools_available()) GTEST_SKIP() << "xorriso and isoinfo are needed to make the disc image";
    disc_test::TempDir dir;
    disc_test::OpenImage disc(disc_test::make_iso(dir.path(), "level", decorated_disc()));
    Mesh mesh;
    SceneCollisionGeometry collision;
    const std::vector<Texture> scene_textures;
    SceneRenderer scene({device, std::make_shared<test::TargetSwapChain>(device, kWidth, kHeight, gfx::format_bgra8),
                         "lavapipe", false},
                        mesh, collision, scene_textures);
    GuiDecorAssets assets(disc.image);
    std::ostringstream out;
    PlayGuiOverlay overlay(disc.image, scene, assets, nullptr, false, false, out);
    overlay.host_menu(disc.image, "TESTLVL");
    gui::GuiRuntime& runtime = *overlay.runtime;
    PlayGuiOverlay::Parts& parts = *overlay.parts();

    const std::set<std::uint32_t> captured = {3, 8, 20, 34, 45, 64, 85, 95, 110};
    gui::Widget* screen = nullptr;
    gui::Widget* button = nullptr;
    std::size_t compared_lit = 0;
    bool python = true;
    for (std::uint32_t frame = 0; frame < 120; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (frame == 5) {
            screen = runtime.create_screen("GuiWidget", std::string("DECOBTN"));
            ASSERT_NE(screen, nullptr);
            button = gui::GuiRuntime::find_widget(screen, "go");
            ASSERT_NE(button, nullptr);
            ASSERT_NE(overlay.decor->find_binding(*button), nullptr);
            runtime.activate_screen(screen, 1);
        }
        if (frame == 30) runtime.set_focus(button);
        if (frame == 60) runtime.set_focus(nullptr);
        // The screen falls asleep: its button plays onSleep and settles.
        if (frame == 80) runtime.sleep_widget(*screen);
        if (frame == 100) runtime.destroy_widget(screen);

        overlay.step(frame, 1.0f / 30.0f, nullptr, frame, out);
        scene.clear_frame();
        overlay.draw(scene, static_cast<int>(frame * 33), 1.0f / 30.0f, nullptr, frame, nullptr, out);

        const Expected want = expected_at(frame);
        if (button != nullptr && frame < 100) {
            const IePlayhead* playhead = overlay.decor->element_playhead(*button);
            ASSERT_NE(playhead, nullptr);
            EXPECT_EQ(playhead->time, want.time);
            // The screen's sleep settles only once the button's onSleep has
            // played to its last frame.
            if (frame >= 80) {
                EXPECT_EQ(screen->has(gui::kWidgetGoingToSleep), want.time != static_cast<float>(kClips[1].last));
            }
        }
        // The element's quad: its corners where the keys put them at the
        // playhead's time.
        std::vector<GuiDeviceVertex> quad;
        const Texture* font = nullptr;
        for (const GuiBatch& b : parts.draw_list.batches) {
            if ((b.flags & kGuiTexturedFlag) != 0) {
                const auto found = parts.fonts.textures().find(b.slot);
                ASSERT_NE(found, parts.fonts.textures().end()) << "texture slot " << b.slot;
                if (font == nullptr) font = &found->second;
                EXPECT_EQ(font, &found->second) << "every text of the frame in one font";
                continue;
            }
            if (is_triangle_batch(b.flush)) gui_triangles(b, nullptr, quad);
        }
        ASSERT_EQ(quad.size(), want.drawn ? 6u : 0u);
        if (want.drawn) {
            float right = -1e9f, left = 1e9f, top = -1e9f, bottom = 1e9f;
            for (const GuiDeviceVertex& v : quad) {
                right = std::max(right, v.x);
                left = std::min(left, v.x);
                top = std::max(top, v.y);
                bottom = std::min(bottom, v.y);
            }
            EXPECT_FLOAT_EQ(left, kLeft);
            EXPECT_FLOAT_EQ(right, kLeft + right_edge_at(want.time));
            EXPECT_FLOAT_EQ(top, kTop);
            EXPECT_FLOAT_EQ(bottom, kTop - kElementDepth);
        }

        if (captured.count(frame) == 0 || !python) continue;
        const auto capture = dir.path() / ("frame" + std::to_string(frame) + ".bmp");
        ASSERT_TRUE(scene.capture(capture));
        const auto input = dir.path() / "triangles.bin";
        const auto expected = dir.path() / "expected.bin";
        {
            const Texture none;
            const Bytes bytes = raster_input(parts.draw_list, font != nullptr ? *font : none);
            std::ofstream(input, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
        const std::string failure = tovik::test::run_python_reference(
            TOVIK_GUI_RASTER_MODEL, "\"" + input.string() + "\" \"" + expected.string() + "\"");
        if (failure.rfind("no python3", 0) == 0) {
            python = false;
            continue;
        }
        ASSERT_EQ(failure, "");
        const tovik::test::ModelPictureMatch match = tovik::test::match_model_picture(
            tovik::test::read_file_bytes(capture), tovik::test::read_file_bytes(expected), kWidth, kHeight);
        EXPECT_EQ(match.wrong, 0);
        compared_lit += match.compared_lit;
    }
    EXPECT_EQ(out.str().find("GUI at frame"), std::string::npos) << out.str();
    if (!python) GTEST_SKIP() << "no python3 with numpy: the playheads were checked, not the captures";
    // The captures compared the insides of the element and the button's text.
    EXPECT_GT(compared_lit, 20000u);
}

}  // namespace play_gui_decorated_run_test

// The vision layers hook on a recorded scene: the quad and the noise layer
// through the play GUI renderer set up on the scene's device, the noise
// texture checks and the summary's schedule.

#include "vision_layers.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "device_loss_reset.h"
#include "error_text.h"
#include "gui_renderer.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"

namespace vision_layers_test {
namespace {

using namespace tovik;
using tovik::test::error_of;

// Fills all 4 x 4 x 4 = 64 bytes, alpha included, with one shade, so each texture has its own
// value.
Texture noise_square(std::uint8_t shade) {
    Texture t;
    t.width = 4;
    t.height = 4;
    t.rgba.assign(64, shade);
    return t;
}

class VisionLayersTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        test::DeviceLossReset::SetUp();
        // The call also fills device, which the tests use later to look at the recorded draws.
        scene = test::recording_scene(640, 448, mesh, collision, textures, device);
        layers.scene = scene.get();
        // This points at a still empty owner. The hook creates the GUI renderer there when it
        // first has something to draw, so a null gui afterwards shows that nothing was set up.
        layers.play_gui = &gui;
        layers.out = &out;
        layers.frame = 12;
        layers.mode = {3, 0.5f, 0.25f, 7};
        // A first texture and two more make three in all, so noise frames 0 to 2 are accepted and
        // the 2 set below is the last.
        layers.textures = {true, noise_square(10), {noise_square(20), noise_square(30)}};
        layers.noise = {true, 2};
        layers.globals = {0x40, 1, 0};
        layers.draw.active = 1;
        layers.draw.quad_present = 1;
        layers.draw.quad_colour = 200;
        layers.draw.quad_value = 100;
        layers.draw.fbmsk = 0x00ff00;
        // The same 7 as in layers.mode. A handle of 8 is refused in NoiseTextureChecks.
        layers.draw.noise_handle = 7;
        // The first two values are the tile size, which gives the 70 tiles on a 640 x 448 target.
        // The summary prints the next three as alpha and band.
        layers.draw.layer = {64.0f, 64.0f, 0.25f, 50.0f, -50.0f, 0.5f};
    }

    // Members are destroyed in reverse order, so the scene goes before the mesh, textures and
    // device it was built from, and the GUI renderer goes before the scene.
    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> scene;
    std::unique_ptr<GuiRenderer> gui;
    std::ostringstream out;
    play::VisionLayers layers;
};

TEST_F(VisionLayersTest, QuadAndNoiseLayerWithTheirSummary) {
    play::draw_vision_layers(layers);
    ASSERT_TRUE(gui);  // set up on the scene's device
    EXPECT_EQ(layers.tiles, 70u);  // 10 columns of 64 by 7 rows of 64
    const std::string line =
        "Vision layers at frame 12 (0025f930): mode 3, FBMSK 0xff00, quad (200, 100), noise handle 7 64 x 64 "
        "(70 tiles), frame 2, alpha 0.25, band 50..-50, +24 0.5, +2c 0.25; renderer globals 005392d0 0x40, "
        "night 0053b350 1, thermal 0053b358 0 (character shading: Skm_Draw 0038804c / 00387c00)\n";
    EXPECT_EQ(out.str(), line);
    // Unchanged: nothing more, unless the frame is a capture frame.
    play::draw_vision_layers(layers);
    EXPECT_EQ(out.str(), line);
    // The list holds the current frame, 12, so the line is printed again although no value in it
    // changed.
    layers.capture = {12};
    play::draw_vision_layers(layers);
    EXPECT_EQ(out.str(), line + line);
}

TEST_F(VisionLayersTest, NoiseWithoutAHandleNeverRaises) {
    // A handle of -1 means no noise layer, so the texture checks are skipped. With handle 7 the
    // same invalid set raises an error, as NoiseTextureChecks shows. The summary is still written,
    // with zero tiles.
    layers.draw.noise_handle = -1;
    layers.textures.valid = false;
    layers.draw.quad_present = 0;
    EXPECT_EQ(error_of([&] { play::draw_vision_layers(layers); }), "");
    EXPECT_EQ(layers.tiles, 0u);
    EXPECT_NE(out.str().find("quad none, noise handle -1 64 x 64 (0 tiles)"), std::string::npos) << out.str();
}

TEST_F(VisionLayersTest, NoiseTextureChecks) {
    struct Case {
        const char* name;
        std::int32_t handle;
        bool set_valid;
        std::uint32_t frame;
        std::string message;
    };
    // An empty message means the draw must succeed. The handle and texture-set cases use frame 0,
    // so the frame check cannot be what fails there.
    const Case cases[] = {
        {"the last animation frame", 7, true, 2, ""},
        {"one past it", 7, true, 3, "0025ec20: noise frame out of range"},
        {"another handle", 8, true, 0, "0025ec20: the noise texture handle is not 00260a50's"},
        {"no texture set", 7, false, 0, "0025ec20: the noise texture handle is not 00260a50's"},
    };
    // The fixture is shared by all the cases, so each pass sets all three inputs again.
    for (const Case& c : cases) {
        layers.draw.noise_handle = c.handle;
        layers.textures.valid = c.set_valid;
        layers.noise.frame = c.frame;
        EXPECT_EQ(error_of([&] { play::draw_vision_layers(layers); }), c.message) << c.name;
    }
}

TEST_F(VisionLayersTest, InactiveGoggleModesDrawNothing) {
    VisionState vision;
    FrameLightRecord frame_lights;
    layers.vision = &vision;
    layers.frame_lights = &frame_lights;
    layers.draw.active = 0;
    layers.mode.mode = 1;
    // Drops what set-up recorded, so the empty draw list below speaks for this call alone.
    device->forget_history();
    play::draw_vision_layers(layers);
    EXPECT_FALSE(gui);
    EXPECT_TRUE(device->draws().empty());
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vision_layers_test

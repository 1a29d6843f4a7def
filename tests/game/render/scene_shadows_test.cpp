/*
 * Drives a scene renderer on a recording device and checks the shadow part of a frame through the
 * draws that were issued. The fixture hands the renderer pointers to one shadow frame and one
 * overlay mesh, so a test edits the frame, calls draw() and reads back draws(). Casters come
 * first, with program 1 into the layer of their slot; scene surfaces use program 0 and receiver
 * passes program 2. Bad frames are checked by the text of the error that draw() raises, and the
 * last test covers the bitmap captures, including a lost device.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "command_recording.h"
#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "recording_device.h"
#include "render_test_meshes.h"
#include "scene_renderer.h"
#include "temp_dir.h"

namespace scene_shadows_test {
using namespace tovik;
using test::error_of;

// Material 0 takes silhouette shadows, material 1 character shadows.
Mesh strip(std::uint32_t surfaces) {
    Mesh mesh = test::strip_mesh(surfaces, 2);
    // The receiver test relies on how surfaces share these entries: surfaces 1 and 3 use entry 1,
    // surface 2 uses entry 0. Swapping the flags would swap which pass draws which surface.
    mesh.part_entries[0].flags = 0x10;
    mesh.part_entries[1].flags = 0x20;
    return mesh;
}

class ShadowTest : public test::DeviceLossReset {
protected:
    void SetUp() override {
        test::DeviceLossReset::SetUp();
        gfx::Display d = gfx::make_recording_display(32, 32);
        // The display exposes the device through a base type; the cast keeps a second handle to
        // the same object, so the test can read what the renderer recorded and can also lose the
        // device.
        device = std::dynamic_pointer_cast<gfx::RecordingDevice>(d.device);
        renderer = std::make_unique<SceneRenderer>(
            SharedDisplay{d.device, d.swap_chain, "recording", false}, mesh, collision, textures);
        renderer->set_overlay_mesh(&overlay);
        // The renderer gets the address, so tests can change frame after SetUp and the next draw()
        // sees the change.
        renderer->set_shadow_frame(&frame);
        // One plan item covers all four scene surfaces; the receiver test splits it in two to
        // check where the passes are inserted.
        renderer->plan = {{DrawPlanItem::kScene, 0, 4, false}};
    }

    void draw() {
        // Without this, draws() would also return the draws of earlier calls, and the exact counts
        // and positions below would no longer hold.
        device->forget_history();
        renderer->draw_plan(preview_camera(0, 0, 0, 4, 1, 1), {});
    }

    // The draws (count, first, program, target layer) of the executed lists.
    struct Draw {
        std::uint32_t count, first;
        std::uint8_t program;
        std::uint32_t layer;
        bool operator==(const Draw&) const = default;
    };
    std::vector<Draw> draws() const {
        std::vector<Draw> out;
        for (const auto& d : device->draws()) {
            // 255 stands for a draw with no program set, which keeps it distinct from programs 0,
            // 1 and 2.
            out.push_back(
                {d.count, d.first, d.state.program.value_or(255), d.state.target_layers[0]});
        }
        return out;
    }

    // These objects are declared before the renderer, so they are destroyed after it; the renderer
    // is given their addresses and must not outlive them.
    Mesh mesh = strip(4);
    Mesh overlay = strip(3);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    ShadowDrawFrame frame;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> renderer;
};

TEST_F(ShadowTest, SlotsFillOneLayerEachUpToThirtyTwo) {
    ShadowSlotDraw slot;
    slot.first_caster = 1;
    slot.caster_count = ShadowSlotDraw::kToLastSurface;
    frame.slots.assign(32, slot);
    draw();
    const auto seen = draws();
    // Two casters per slot (surfaces 1 and 2), then the four scene surfaces.
    ASSERT_EQ(seen.size(), 32u * 2 + 4);
    // Slot k owns target layer k and its two draws sit at 2k and 2k + 1. A surface has 6 indices,
    // so surfaces 1 and 2 start at 6 and 12.
    for (std::uint32_t k = 0; k < 32; ++k) {
        EXPECT_EQ(seen[k * 2], (Draw{6, 6, 1, k}));
        EXPECT_EQ(seen[k * 2 + 1], (Draw{6, 12, 1, k}));
    }
    EXPECT_EQ(seen.back().program, 0);
    // A 33rd slot has no layer left and must be refused.
    frame.slots.push_back(slot);
    EXPECT_EQ(error_of([&] { draw(); }), "More shadow slots than shadow buffers");
}

TEST_F(ShadowTest, SlotChecksNameWhatIsWrong) {
    struct Case {
        std::uint8_t type;
        std::uint32_t first, count;
        const char* error;
    };
    // The overlay has three surfaces. Starting at 3 is an empty range and passes, starting at 4 is
    // past the end, and 2 + 2 = 4 reaches one surface too far. Type 3 is refused although its
    // range is valid.
    const Case cases[] = {
        {1, 3, ShadowSlotDraw::kToLastSurface, ""},  // from the end: nothing to draw
        {1, 4, ShadowSlotDraw::kToLastSurface, "Shadow caster surfaces outside the overlay"},
        {1, 2, 2, "Shadow caster surfaces outside the overlay"},
        {3, 0, 1, "Unsupported shadow slot type"},
        {2, 0, 3, ""},
    };
    for (const Case& c : cases) {
        ShadowSlotDraw slot;
        slot.type = c.type;
        slot.first_caster = c.first;
        slot.caster_count = c.count;
        frame.slots = {slot};
        EXPECT_EQ(error_of([&] { draw(); }), c.error) << int(c.type) << " " << c.first;
    }
    // The slot left over from the last case was valid, so the error here can come only from the
    // overlay having no surfaces.
    Mesh empty;
    renderer->set_overlay_mesh(&empty);
    EXPECT_EQ(error_of([&] { draw(); }), "Shadow slots need the caster overlay mesh");
}

TEST_F(ShadowTest, ReceiversDrawTheirPassesOverTheSurfacesThatTakeThem) {
    ShadowSlotDraw slot;
    slot.caster_count = 1;
    frame.slots = {slot, slot};
    ShadowPassDraw silhouette;
    silhouette.slot = 1;
    ShadowPassDraw character = silhouette;
    character.type = ShadowPassDraw::kCharacterShadow;
    // The receiver covers three surfaces from surface 1 and lists the silhouette pass first. Draws
    // follow pass order, not surface order, which is why surface 2 (first index 12) comes before
    // surfaces 1 and 3 (6 and 18).
    frame.receivers = {{1, 3, {{silhouette, character}}}};
    renderer->plan = {{DrawPlanItem::kScene, 0, 2, false}, {DrawPlanItem::kScene, 2, 2, false}};
    draw();
    std::vector<Draw> receiver_draws;
    for (const Draw& d : draws()) {
        if (d.program == 2) receiver_draws.push_back(d);
    }
    // Surfaces 1 and 3 take character shadows (material 1), surface 2
    // silhouettes (material 0); the passes run after the item holding the
    // receiver's first surface.
    EXPECT_EQ(receiver_draws, (std::vector<Draw>{{6, 12, 2, 0}, {6, 6, 2, 0}, {6, 18, 2, 0}}));
    const auto all = draws();
    EXPECT_EQ(all[4].program, 2);  // after the two casters and surfaces 0, 1

    struct Case {
        ShadowPassDraw pass;
        const char* error;
    };
    // Two slots are in the frame, so slot 2 is the first index without a buffer.
    ShadowPassDraw missing_buffer = silhouette;
    missing_buffer.slot = 2;
    ShadowPassDraw projector;
    projector.type = ShadowPassDraw::kTextureProjector;
    projector.projector_texture = -1;
    ShadowPassDraw unknown;
    unknown.type = 4;
    const Case cases[] = {{missing_buffer, "Shadow pass names a missing buffer"},
                          {projector, "Shadow projector names a missing texture"},
                          {unknown, "Unsupported shadow pass type"}};
    for (const Case& c : cases) {
        frame.receivers = {{1, 1, {{c.pass}}}};
        EXPECT_EQ(error_of([&] { draw(); }), c.error);
    }
    // 3 + 2 = 5 passes the four scene surfaces; the range is checked even though the receiver has
    // no passes.
    frame.receivers = {{3, 2, {}}};
    EXPECT_EQ(error_of([&] { draw(); }), "Shadow receiver surfaces outside the scene mesh");
}

TEST_F(ShadowTest, CapturesWriteTheLayerInBlueGreenRedAlpha) {
    ShadowSlotDraw slot;
    // With no casters the layer keeps its clear value, which makes the pixel checked below
    // predictable.
    slot.caster_count = 0;
    frame.slots = {slot};
    draw();
    test::TempDir dir;
    EXPECT_TRUE(renderer->capture_shadow_buffer(0, dir.path() / "layer.bmp"));
    // Layer 31 has no slot in this frame but can still be captured: the limit is the 32 buffers,
    // not the slots in use.
    EXPECT_TRUE(renderer->capture_shadow_buffer(31, dir.path() / "last.bmp"));
    EXPECT_EQ(error_of([&] { renderer->capture_shadow_buffer(32, dir.path() / "x.bmp"); }),
              "Shadow buffer index out of range");
    const auto bytes = test::read_file_bytes(dir.path() / "layer.bmp");
    ASSERT_GE(bytes.size(), 128u * 128 * 4);
    // The pixel data, 128 x 128 at four bytes, ends the file, so what precedes it is the header.
    // Byte 3 of the first pixel is its alpha.
    const std::size_t pixels = bytes.size() - 128 * 128 * 4;
    EXPECT_EQ(bytes[pixels + 3], 0x80);  // the silhouette clear, alpha 128/255
    EXPECT_TRUE(renderer->capture(dir.path() / "frame.bmp"));
    EXPECT_EQ(test::read_file_bytes(dir.path() / "frame.bmp").size(),
              bytes.size() - 128 * 128 * 4 + 32 * 32 * 4);

    // From here both captures must return false, leave no file behind and print one line per
    // refused path, in call order.
    device->lose();
    testing::internal::CaptureStdout();
    EXPECT_FALSE(renderer->capture(dir.path() / "lost.bmp"));
    EXPECT_FALSE(renderer->capture_shadow_buffer(0, dir.path() / "lost_layer.bmp"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "lost.bmp"));
    EXPECT_EQ(out, "Scene capture (port-only): the device is lost, " +
                       (dir.path() / "lost.bmp").string() + " was not written\n" +
                       "Scene capture (port-only): the device is lost, " +
                       (dir.path() / "lost_layer.bmp").string() + " was not written\n");
}

}  // namespace scene_shadows_test

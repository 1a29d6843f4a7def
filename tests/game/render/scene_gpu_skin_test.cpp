/*
 * Checks how overlay surfaces that name a GPU skin are drawn: the palette written to the skin
 * constants, the cached model buffers, the choice of a level of detail and the errors for unusable
 * skins. The scene mesh stays empty, so the draws seen come from the overlay. The renderer holds
 * pointers to the fixture's `skins` and `overlay`, and tests change those between frames to alter
 * the next one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_loss_reset.h"
#include "error_text.h"
#include "recording_device.h"
#include "scene_renderer.h"

namespace scene_gpu_skin_test {
using namespace tovik;
using test::error_of;

// Two 4 x 4 matrices in 32 floats: the position matrix at 0 and the normal matrix at 16. Step 5
// walks a diagonal, so k = 2 sets elements 10 and 26; the corners 15 and 31 stay 1 whatever the
// scale. A translation goes into elements 12 to 14.
gfx::SkinPaletteEntry identity_entry(float scale = 1.0f) {
    gfx::SkinPaletteEntry e{};
    for (int k = 0; k < 3; ++k) {
        e[k * 5] = scale;
        e[16 + k * 5] = 1.0f;
    }
    e[15] = 1.0f;
    e[31] = 1.0f;
    return e;
}

// A unit quad of two triangles on bone 0, with a one-triangle level.
std::shared_ptr<gfx::ReplacementModel> quad_model() {
    auto model = std::make_shared<gfx::ReplacementModel>();
    for (int k = 0; k < 4; ++k) {
        gfx::ReplacementVertex v;
        // The low bit of k is x and the next one y: 0 is (0,0), 1 is (1,0), 2 is (0,1) and 3 is
        // (1,1).
        v.position = {float(k & 1), float(k >> 1), 0.0f};
        v.normal = {0, 0, 1};
        v.influences = 1;
        v.weights[0] = 1.0f;
        model->vertices.push_back(v);
    }
    model->triangles = {{0, 1, 2}, {2, 1, 3}};
    model->bone_boxes = {{{0, 0, 0}, {1, 1, 0}}};
    // The level's three indices follow the six of the base triangles in the index buffer, so it is
    // drawn from index 6.
    model->lods = {{{{0, 1, 3}}, 0.01f}};
    return model;
}

// One material is enough because the surfaces in these tests name material 0. In a surface such as
// {0, 0, 6, 1} the last number is the skin counted from 1, so 1 means `skins[0]`.
Mesh overlay_of(std::vector<MeshSurface> surfaces) {
    Mesh mesh;
    mesh.part_entries.resize(1);
    mesh.surfaces = std::move(surfaces);
    return mesh;
}

class GpuSkinTest : public test::DeviceLossReset {
protected:
    // The first capability is GPU skinning. The device is built by hand here to set it and to give
    // the device the name that the error text repeats.
    void make(gfx::Capabilities caps = {true, true}) {
        auto device_ptr = std::make_shared<gfx::RecordingDevice>("test device", caps);
        auto chain = std::make_shared<gfx::RecordingSwapChain>(device_ptr, 64, 64);
        device = device_ptr;
        renderer = std::make_unique<SceneRenderer>(
            SharedDisplay{device_ptr, chain, "recording", false}, scene, collision, textures);
        renderer->gpu_skins = &skins;
        renderer->set_overlay_mesh(&overlay);
    }

    void draw(PreviewCamera camera = preview_camera(0, 0, 0, 1, 1, 0.1f)) {
        // The log covers one frame, so a buffer creation counted afterwards was caused by that
        // frame and not by setting up the renderer.
        device->forget_history();
        renderer->draw_plan(camera, {});
    }

    std::size_t calls_named(const std::string& call) const {
        std::size_t n = 0;
        for (const auto& c : device->calls()) n += c == call;
        return n;
    }

    // Writes of the skin constants in the executed lists.
    std::vector<std::vector<std::uint8_t>> skin_writes() const {
        std::vector<std::vector<std::uint8_t>> out;
        for (const auto& list : device->executed()) {
            for (const auto& c : list.commands) {
                // The skin block is recognised by its size: 64 bytes of header plus 128 bones * 6
                // rows * 16 bytes = 12288, together 12352. A change of the layout has to be made
                // here too, or no writes are found.
                if (c.kind != gfx::CommandKind::update_buffer || c.c != 12352) continue;
                out.emplace_back(list.payload.begin() + c.b, list.payload.begin() + c.b + c.c);
            }
        }
        return out;
    }

    Mesh scene;
    Mesh overlay = overlay_of({{0, 0, 6, 1}, {0, 0, 6, 1}});
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    std::vector<gfx::GpuReplacementDraw> skins;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<SceneRenderer> renderer;
};

TEST_F(GpuSkinTest, TwoSurfacesOfOneSkinWriteItsPaletteOnce) {
    gfx::GpuReplacementDraw skin;
    skin.part = quad_model();
    gfx::SkinPaletteEntry bone = identity_entry();
    bone[12] = 5.0f;  // translation x
    bone[13] = 6.0f;
    skin.bone_palette = {bone};
    skin.colour = {0.5f, 0.25f, 1.0f, 1.0f};
    skin.thermal = 1;
    skin.thermal_axes = {1, 2, 3, 4, 5, 6};
    skins = {skin};
    make();
    draw();
    const auto writes = skin_writes();
    ASSERT_EQ(writes.size(), 1u);
    std::vector<float> block(12352 / 4);
    std::memcpy(block.data(), writes[0].data(), 12352);
    // The header is four rows of four floats: the colour, the thermal value padded with zeros,
    // then the two thermal axes, each padded to a full row.
    EXPECT_EQ(std::vector<float>(block.begin(), block.begin() + 16),
              (std::vector<float>{0.5f, 0.25f, 1, 1, 1, 0, 0, 0, 1, 2, 3, 0, 4, 5, 6, 0}));
    // Bone 0's three position rows hold the translation in the last place,
    // its normal rows start at row 384; bone 1 is zero.
    EXPECT_EQ(std::vector<float>(block.begin() + 16, block.begin() + 28),
              (std::vector<float>{1, 0, 0, 5, 0, 1, 0, 6, 0, 0, 1, 0}));
    // Three position rows for each of 128 bones come first, which is where row 384 comes from. The
    // translation is absent from the normal rows, so it does not bend normals.
    EXPECT_EQ(std::vector<float>(block.begin() + 16 + 384 * 4, block.begin() + 16 + 387 * 4),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}));
    // The palette has one bone, so float 28, the first of bone 1, must be zero and not left over
    // from other data.
    EXPECT_EQ(block[16 + 12], 0.0f);

    const auto& draws = device->draws();
    ASSERT_EQ(draws.size(), 2u);
    for (const auto& d : draws) {
        EXPECT_EQ(d.state.program, std::uint8_t{11});
        EXPECT_EQ(d.state.vertex_stride, 72u);
        EXPECT_NE(d.state.vertex_constants[2], nullptr);
    }
    // Both surfaces name the same skin and so share one constant buffer and one pair of model
    // buffers.
    EXPECT_EQ(calls_named("create_buffer Create skin constants"), 1u);
    EXPECT_EQ(calls_named("create_buffer Create mesh GPU buffer"), 2u);  // the model, once

    draw();  // the next frame writes the palette again, the model stays
    EXPECT_EQ(skin_writes().size(), 1u);
    EXPECT_EQ(calls_named("create_buffer Create mesh GPU buffer"), 0u);
}

TEST_F(GpuSkinTest, PalettesHoldAtMost128Bones) {
    gfx::GpuReplacementDraw skin;
    skin.part = quad_model();
    skin.bone_palette.assign(128, identity_entry());
    skins = {skin};
    make();
    EXPECT_EQ(error_of([&] { draw(); }), "");
    EXPECT_EQ(device->draws().size(), 2u);
    // Bone 129 would not fit the fixed-size block, so the frame is refused instead of the palette
    // being cut short.
    skins[0].bone_palette.push_back(identity_entry());
    EXPECT_EQ(error_of([&] { draw(); }), "GPU skin palette past the limit");
}

TEST_F(GpuSkinTest, SkinsThatCannotBeDrawnSayWhy) {
    gfx::GpuReplacementDraw skin;
    skin.bone_palette = {identity_entry()};
    skins = {skin};
    make();
    EXPECT_EQ(error_of([&] { draw(); }), "GPU skin has no model");
    skins[0].part = quad_model();
    // One skin is present and numbers count from 1, so 2 lies past the end. The surface is changed
    // after `set_overlay_mesh` and the next frame sees it through the pointer.
    overlay.surfaces[1].gpu_draw = 2;
    EXPECT_EQ(error_of([&] { draw(); }), "Overlay surface names a missing GPU skin");
    overlay.surfaces[1].index_count = 0;  // an empty skinned surface is skipped
    EXPECT_EQ(error_of([&] { draw(); }), "");

    // Replaces device and renderer but keeps the valid skin and surface 0, leaving the capability
    // as the reason for the error.
    make({false, true});
    EXPECT_EQ(error_of([&] { draw(); }), "GPU skin on a device without GPU skinning (test device)");
}

TEST_F(GpuSkinTest, FarModelsDrawTheirLevelOfDetail) {
    gfx::GpuReplacementDraw skin;
    skin.part = quad_model();
    skin.bone_palette = {identity_entry()};
    skins = {skin};
    overlay = overlay_of({{0, 0, 6, 1}, {0, 0, 3, 1}});
    make();
    PreviewCamera far_away = preview_camera(0, 0, 0, 1, 1, 0.1f);
    // The framing distance for this box is about 2, so the model is now roughly a thousand times
    // farther away.
    far_away.distance = 2000.0f;
    draw(far_away);
    ASSERT_EQ(device->draws().size(), 2u);
    // The full surface draws level 1 (after the 6 base indices); the one
    // covering part of the base triangles keeps its own range.
    EXPECT_EQ(device->draws()[0].first, 6u);
    EXPECT_EQ(device->draws()[0].count, 3u);
    EXPECT_EQ(device->draws()[1].first, 0u);
    EXPECT_EQ(device->draws()[1].count, 3u);

    PreviewCamera close = preview_camera(0, 0, 0, 1, 1, 0.1f);
    draw(close);
    EXPECT_EQ(device->draws()[0].count, 6u);

    // A box partly behind the camera keeps the full triangles.
    PreviewCamera inside;
    inside.explicit_camera = true;
    // The eye sits in the middle of the unit quad looking along +y, so the half of the box with y
    // below 0.5 is behind it and gives no usable size on screen.
    inside.eye = {0.5f, 0.5f, 0.0f};
    inside.forward = {0, 1, 0};
    inside.up = {0, 0, 1};
    inside.near_plane = 0.01f;
    draw(inside);
    EXPECT_EQ(device->draws()[0].count, 6u);
}

TEST_F(GpuSkinTest, AReleasedModelIsUploadedAgain) {
    gfx::GpuReplacementDraw skin;
    skin.part = quad_model();
    skin.bone_palette = {identity_entry()};
    skins = {skin};
    make();
    draw();
    // Equal content in a new object. The cache goes by the model object and not by its data, so a
    // vertex and an index buffer are created again, and the count of 2 belongs to this second
    // frame.
    skins[0].part = quad_model();
    draw();
    EXPECT_EQ(calls_named("create_buffer Create mesh GPU buffer"), 2u);
}

}  // namespace scene_gpu_skin_test

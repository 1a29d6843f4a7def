/*
 * Checks the life of a `SceneRenderer` outside its draw plan: the objects it creates, resizing,
 * vertex and overlay uploads, presenting, and release and reset around a lost device. The calls
 * logged by a recording device are the evidence, usually after `forget_history` so that the setup
 * does not count. Because a reset rebuilds from sources the renderer does not own, meshes and
 * texture lists must stay alive and in place while it uses them. The last tests cover the merging
 * of recorded draws without a renderer.
 */
#include "scene_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "command_recording.h"
#include "device_loss_reset.h"
#include "device_lost.h"
#include "error_text.h"
#include "recording_device.h"
#include "render_test_meshes.h"

namespace scene_renderer_test {
using namespace tovik;
using test::error_of;

Texture rgba_texture(std::uint32_t width, std::uint32_t height) {
    Texture t;
    t.width = width;
    t.height = height;
    // The width is widened first, so the product is computed as `size_t` rather than in 32 bits.
    // The fill value is the same in all channels, as these tests look at sizes and calls, not
    // colours.
    t.rgba.assign(std::size_t{width} * height * 4, 0x40);
    return t;
}

class SceneRendererTest : public test::DeviceLossReset {
protected:
    // Keeps the device and swap chain under their recording types for inspection. If the
    // constructor throws, `renderer` still holds its earlier value, because the assignment comes
    // last.
    void make(std::uint32_t width = 64, std::uint32_t height = 48, bool private_display = false) {
        gfx::Display d = gfx::make_recording_display(width, height);
        device = std::dynamic_pointer_cast<gfx::RecordingDevice>(d.device);
        chain = std::dynamic_pointer_cast<gfx::RecordingSwapChain>(d.swap_chain);
        display = {d.device, d.swap_chain, "recording", private_display};
        renderer = std::make_unique<SceneRenderer>(display, mesh, collision, textures);
    }

    std::vector<std::string> calls_starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& call : device->calls()) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The prefix is cut off the result.
            if (call.rfind(prefix, 0) == 0) out.push_back(call.substr(prefix.size()));
        }
        return out;
    }

    Mesh mesh = test::strip_mesh(2, 1);
    SceneCollisionGeometry collision;
    std::vector<Texture> textures;
    SharedDisplay display;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::shared_ptr<gfx::RecordingSwapChain> chain;
    std::unique_ptr<SceneRenderer> renderer;
};

TEST_F(SceneRendererTest, BuildsTheStatesInOrderWithTheirNames) {
    textures.push_back(rgba_texture(4, 4));
    textures.push_back(Texture{});  // an empty image has no device texture
    make();
    const std::vector<std::string> states = calls_starting("create_");
    // The order is part of the check. Two textures were given but one upload appears, since the
    // empty image is skipped. A new state or a changed name has to be entered here at its place in
    // the sequence.
    const std::vector<std::string> expected = {
        "buffer Create camera buffer",
        "buffer Create mesh GPU buffer",
        "buffer Create mesh GPU buffer",
        "raster_state Create solid rasterizer",
        "raster_state Create wireframe rasterizer",
        "depth_state Create depth state",
        "depth_state Create overlay depth state",
        "blend_state Create preview blend state",
        "blend_state Create additive pass blend state",
        "blend_state Create subtractive pass blend state",
        "blend_state Create alpha add blend state",
        "blend_state Create alpha subtract blend state",
        "blend_state Create constant blend state",
        "blend_state Create premultiplied add blend state",
        "blend_state Create premultiplied subtract blend state",
        "sampler_state Create texture sampler",
        "texture Upload model texture",
        "buffer Create shadow constants",
        "texture Create shadow buffers",
        "blend_state Create opaque blend state",
        "blend_state Create shadow blend state",
        "blend_state Create reflection blend state",
        "depth_state Create shadow depth state",
        "sampler_state Create shadow sampler",
        "texture Create depth buffer",
        "texture Create frame alpha target",
    };
    EXPECT_EQ(states, expected);
    EXPECT_TRUE(device->prepared(0));
    EXPECT_TRUE(device->prepared(1));
    EXPECT_TRUE(device->prepared(2));
    // Program 11 draws skinned models. It is left unbuilt until asked for, so that a renderer
    // without such models does not pay for it at startup.
    EXPECT_FALSE(device->prepared(11));
    EXPECT_EQ(renderer->target_width(), 64u);
    EXPECT_EQ(renderer->depth_buffer()->desc().format, gfx::format_d24s8);
    EXPECT_EQ(renderer->frame_alpha_target()->desc().format, gfx::format_r8);
    // At the default scale the scene is drawn at full size and needs no target of its own.
    EXPECT_EQ(renderer->scaled_scene_target(), nullptr);
}

TEST_F(SceneRendererTest, AcceptsViewportsUpToTheLimit) {
    struct Case {
        std::uint32_t width, height;
        const char* error;
    };
    // 16384 is accepted in either direction and one more is not. Zero is an error here, whereas
    // `resize_viewport` ignores it.
    const Case cases[] = {
        {16384, 1, ""},
        {1, 16384, ""},
        {16385, 1, "Unsupported 3D viewport dimensions"},
        {1, 16385, "Unsupported 3D viewport dimensions"},
        {0, 10, "Unsupported 3D viewport dimensions"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { make(c.width, c.height); }), c.error)
            << c.width << "x" << c.height;
    }
    SharedDisplay incomplete;
    EXPECT_EQ(error_of([&] { SceneRenderer(incomplete, mesh, collision, textures); }),
              "Incomplete shared 3D display");
}

TEST_F(SceneRendererTest, ResizesOnlyForANewValidSize) {
    make(64, 48);
    device->forget_history();
    // A zero side and an unchanged size are both ignored without a device call, so the targets
    // stay as they are. A size above the limit raises an error instead.
    renderer->resize_viewport(0, 30);
    renderer->resize_viewport(64, 48);
    EXPECT_TRUE(device->calls().empty());
    EXPECT_EQ(error_of([&] { renderer->resize_viewport(16385, 30); }),
              "3D viewport exceeds preview limits");

    // The scale is set before the resize because the targets are made there. 100 x 60 at 0.5 gives
    // targets of 50 x 30, while `width` keeps reporting the 100 of the viewport.
    renderer->render_scale = 0.5f;
    renderer->resize_viewport(100, 60);
    EXPECT_EQ(renderer->width(), 100u);
    EXPECT_EQ(renderer->target_width(), 50u);
    EXPECT_EQ(renderer->target_height(), 30u);
    ASSERT_NE(renderer->scaled_scene_target(), nullptr);
    EXPECT_EQ(renderer->depth_buffer()->desc().width, 50u);

    // 0.3 of one pixel would come to zero, which is no valid texture size, so both sides are held
    // at 1 or more.
    renderer->render_scale = 0.3f;
    renderer->resize_viewport(1, 1);
    EXPECT_EQ(renderer->scaled_scene_target()->desc().width, 1u);
    EXPECT_EQ(renderer->scaled_scene_target()->desc().height, 1u);
}

TEST_F(SceneRendererTest, ALossDuringAResizeIsLeftToTheRecovery) {
    make();
    device->lose();
    renderer->resize_viewport(80, 60);  // no device work on a lost device
    // The old size is kept, so the same resize is not taken for an unchanged size once the device
    // has been recovered.
    EXPECT_EQ(renderer->width(), 64u);
    mark_device_lost("test");
    EXPECT_FALSE(renderer->present(1, false));
    renderer->clear_frame();
    EXPECT_TRUE(chain->presents().empty());
}

TEST_F(SceneRendererTest, UpdatesOnlyVertexRangesInsideTheMesh) {
    make();
    const std::uint32_t n = static_cast<std::uint32_t>(mesh.vertices.size());
    // An empty range at the very end is accepted. With two vertices from n - 1 the range ends at n
    // + 1, one past the mesh, and is refused as a whole.
    EXPECT_EQ(error_of([&] { renderer->update_mesh_vertices(n, 0); }), "");
    EXPECT_EQ(error_of([&] { renderer->update_mesh_vertices(n, 1); }),
              "Vertex update outside the mesh");
    EXPECT_EQ(error_of([&] { renderer->update_mesh_vertices(2, n - 1); }),
              "Vertex update outside the mesh");
    mesh.vertices[5].r = 0.25f;
    mesh.vertices[6].g = 0.5f;
    device->forget_history();
    renderer->update_mesh_vertices(5, 2);
    ASSERT_EQ(device->executed().size(), 1u);
    const gfx::Command& write = device->executed()[0].commands.at(0);
    EXPECT_EQ(write.kind, gfx::CommandKind::update_buffer);
    EXPECT_EQ(write.flags, gfx::update_at_offset_flag);
    // A vertex is 60 bytes: the write starts at 5 * 60 = 300 and covers 2 * 60 = 120. With the
    // offset flag set, `d` is the place in the buffer and the rest of its contents is left alone.
    EXPECT_EQ(write.d, 5u * 60);
    EXPECT_EQ(write.c, 2u * 60);
    const auto& buffer = dynamic_cast<const gfx::RecordingBuffer&>(*write.resources[0]);
    EXPECT_EQ(0, std::memcmp(buffer.contents.data() + 300, &mesh.vertices[5], 120));
}

TEST_F(SceneRendererTest, OverlayBuffersGrowByHalfAndShrinkOnlyWhenLarge) {
    make();
    Mesh overlay = test::strip_mesh(1, 1);
    // 10 vertices are 600 bytes and the buffer is made half as large again, 900 bytes. That is the
    // room the following steps use up.
    overlay.vertices.resize(10);
    renderer->set_overlay_mesh(&overlay);
    const std::vector<std::string> made = calls_starting("create_buffer ");
    // One buffer for the vertices and one for the indices. The index count stays the same below,
    // so further creations come from the vertex buffer.
    ASSERT_EQ(std::count(made.begin(), made.end(), "Create overlay GPU buffer"), 2);

    auto overlay_creates = [&] {
        const auto all = calls_starting("create_buffer ");
        return std::count(all.begin(), all.end(), "Create overlay GPU buffer");
    };
    device->forget_history();
    overlay.vertices.resize(15);  // 900 bytes: fits the 600 + 300
    renderer->upload_overlay_mesh();
    overlay.vertices.resize(2);  // far smaller, but the buffer is under 1 MiB
    renderer->upload_overlay_mesh();
    EXPECT_EQ(overlay_creates(), 0);
    // 16 * 60 = 960 bytes no longer fit into 900, so a new buffer is made.
    overlay.vertices.resize(16);
    renderer->upload_overlay_mesh();
    EXPECT_EQ(overlay_creates(), 1);

    device->forget_history();
    overlay.vertices.resize(40000);  // 2.4 MB, made 3.6 MB
    renderer->upload_overlay_mesh();
    // 30000 vertices are 1.8 MB in a buffer of 3.6 MB, a factor of two. Keeping it avoids a new
    // buffer whenever the overlay's size swings from frame to frame.
    overlay.vertices.resize(30000);  // within four times: kept
    renderer->upload_overlay_mesh();
    EXPECT_EQ(overlay_creates(), 1);
    overlay.vertices.resize(10);  // a buffer above 1 MiB and four times too big
    renderer->upload_overlay_mesh();
    EXPECT_EQ(overlay_creates(), 2);

    overlay.indices.clear();
    renderer->upload_overlay_mesh();  // nothing to draw drops the buffers
    // The second upload finds no buffers left to drop and must accept that too.
    EXPECT_EQ(error_of([&] { renderer->upload_overlay_mesh(); }), "");
}

TEST_F(SceneRendererTest, PresentReportsWhatTheSwapChainDid) {
    make();
    EXPECT_TRUE(renderer->present(1, false));
    chain->set_occluded(true);
    // An occluded window is not a failure: `present` still returns true, and the swap chain's own
    // log shows the different result. False is kept for a lost device.
    EXPECT_TRUE(renderer->present(1, true));
    chain->set_occluded(false);
    ASSERT_EQ(chain->presents().size(), 2u);
    EXPECT_EQ(chain->presents()[1].result, gfx::present_occluded);
    device->lose();
    EXPECT_FALSE(renderer->present(1, true));
}

TEST_F(SceneRendererTest, ResetRebuildsEveryObjectFromTheRetainedSources) {
    textures.push_back(rgba_texture(2, 2));
    // The collision data is given so that its part of the rebuild is compared as well.
    collision.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    collision.triangles = {{0, 1, 2, 0, 0, 0}};
    std::vector<Texture> overlay_textures{rgba_texture(2, 2)};
    Mesh overlay = test::strip_mesh(1, 1);
    make();
    // Overlay textures and mesh arrive after construction, so the reset can find them again only
    // through what the renderer has kept. Both locals must therefore outlive the reset.
    renderer->set_overlay_textures(overlay_textures);
    renderer->set_overlay_mesh(&overlay);
    const std::vector<std::string> first = calls_starting("create_");

    renderer->release_device();
    EXPECT_EQ(renderer->device(), nullptr);
    EXPECT_EQ(renderer->back_buffer(), nullptr);

    gfx::Display fresh = gfx::make_recording_display(64, 48);
    device = std::dynamic_pointer_cast<gfx::RecordingDevice>(fresh.device);
    // The new device has its own empty log, so what it lists afterwards was created by the reset.
    renderer->reset_device({fresh.device, fresh.swap_chain, "fresh", false});
    const std::vector<std::string> second = calls_starting("create_");
    std::vector<std::string> sorted_first = first, sorted_second = second;
    // Sorting ignores the order, which may differ because the overlay was first added after the
    // constructor. Repeated names stay in the lists, so the number of objects of a kind still has
    // to match.
    std::sort(sorted_first.begin(), sorted_first.end());
    std::sort(sorted_second.begin(), sorted_second.end());
    EXPECT_EQ(sorted_second, sorted_first);
    EXPECT_EQ(renderer->device(), fresh.device);

    // An empty display is refused, as in the constructor.
    EXPECT_EQ(error_of([&] { renderer->reset_device({}); }), "Incomplete shared 3D display");
}

TEST_F(SceneRendererTest, APrivateDisplayCannotBeReleasedOrReset) {
    make(64, 48, true);
    // Both calls replace a device that the renderer shares with others. For a private display they
    // raise an error that names the call.
    EXPECT_EQ(error_of([&] { renderer->release_device(); }),
              "release_device needs a renderer of a shared display");
    EXPECT_EQ(error_of([&] { renderer->reset_device(display); }),
              "reset_device needs a renderer of a shared display");
}

TEST_F(SceneRendererTest, CollisionTrianglesMustNamePoints) {
    collision.points = {{0, 0, 0}};
    // There is one point, number 0, so the index 1 is just past the end. The constructor finds
    // this before such an index could read beyond the points.
    collision.triangles = {{0, 0, 1, 0, 0, 0}};
    EXPECT_EQ(error_of([&] { make(); }), "Collision triangle names a missing point");
}

TEST_F(SceneRendererTest, ALostDeviceLeavesTheSceneBuffersEmptyQuietly) {
    make();
    device->lose();
    // The loss shows up during the uploads, and these calls swallow it. Raising it would turn a
    // state that the recovery handles into an error for the caller.
    EXPECT_EQ(error_of([&] { renderer->reload_scene_mesh(); }), "");
    Mesh overlay = test::strip_mesh(1, 1);
    EXPECT_EQ(error_of([&] { renderer->set_overlay_mesh(&overlay); }), "");
    std::vector<Texture> overlay_textures{rgba_texture(2, 2), rgba_texture(2, 2)};
    EXPECT_EQ(error_of([&] { renderer->set_overlay_textures(overlay_textures); }), "");
}

TEST_F(SceneRendererTest, ReleasingAnAlreadyLostDeviceSucceedsAndTheResetRecovers) {
    // The recovery from a loss starts with release_device on the lost device:
    // the loss must not be raised a second time there.
    struct Case {
        const char* name;
        std::function<void(gfx::RecordingDevice&)> lose;
    };
    // Three ways for a loss to become known: the device itself reports it, an injected failure
    // strikes the next checked call, or it was marked before the release began.
    const std::vector<Case> cases{
        {"the device reports the loss", [](gfx::RecordingDevice& d) { d.lose(); }},
        {"the next checked call is lost",
         [](gfx::RecordingDevice&) { arm_device_loss_injection(0, "release test"); }},
        {"the loss is already marked",
         [](gfx::RecordingDevice&) { mark_device_lost("Mark the loss"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        make();
        c.lose(*device);
        EXPECT_EQ(error_of([&] { renderer->release_device(); }), "");
        EXPECT_EQ(renderer->device(), nullptr);
        // The injection and the loss mark lie outside the renderer. Both have to be cleared before
        // the reset, or the fresh device would be taken for lost and the next case would start in
        // that state.
        disarm_device_loss_injection();
        clear_device_loss();
        gfx::Display fresh = gfx::make_recording_display(64, 48);
        EXPECT_EQ(error_of([&] {
                      renderer->reset_device({fresh.device, fresh.swap_chain, "fresh", false});
                  }),
                  "");
        EXPECT_EQ(renderer->device(), fresh.device);
    }
}

TEST_F(SceneRendererTest, RawAlphaTexturesCarryTheConsoleAlphaByte) {
    Texture raw = rgba_texture(2, 2);
    raw.raw_alpha = {{0x80, 0xFF, 0x00, 0x10}};
    Texture plain = rgba_texture(2, 2);
    Texture few_levels = raw;
    // One mip gives the image two levels while there is still a single alpha plane, so the counts
    // disagree.
    few_levels.mips.push_back(std::vector<std::uint8_t>(4, 0));
    Texture wrong_size = raw;
    // Leaves three alpha bytes for the four texels of a 2 x 2 image.
    wrong_size.raw_alpha[0].pop_back();
    make();
    // The empty texture causes no upload, so three projectors give two calls, and the one with raw
    // alpha is uploaded once.
    std::vector<Texture> projectors{raw, plain, Texture{}};
    device->forget_history();
    renderer->set_projector_textures(projectors);
    EXPECT_EQ(calls_starting("create_texture "),
              (std::vector<std::string>{"Upload model texture", "Upload model texture"}));

    std::vector<Texture> bad{few_levels};
    EXPECT_EQ(error_of([&] { renderer->set_projector_textures(bad); }),
              "Raw alpha level count mismatch");
    bad = {wrong_size};
    EXPECT_EQ(error_of([&] { renderer->set_projector_textures(bad); }),
              "Raw alpha level size mismatch");
}

// A mod's replacement is uploaded as it was decoded: a compressed DDS with
// its mip chain carries only compressed levels, an image of another size
// brings its own mips and stored-alpha planes.
TEST_F(SceneRendererTest, ReplacementsAreUploadedWithTheirOwnLevels) {
    auto compressed = std::make_shared<Texture>();
    compressed->width = 8;
    compressed->height = 8;
    compressed->block_size = 8;
    // BC1 stores a 4 x 4 block in 8 bytes: 8 x 8 texels are four blocks or 32 bytes, and the
    // levels 4 x 4, 2 x 2 and 1 x 1 take one block each.
    compressed->block_compressed_levels = {std::vector<std::uint8_t>(32, 0x11),
                                           std::vector<std::uint8_t>(8, 0x22),
                                           std::vector<std::uint8_t>(8, 0x33),
                                           std::vector<std::uint8_t>(8, 0x44)};
    auto larger = std::make_shared<Texture>(rgba_texture(8, 8));
    larger->mips = {std::vector<std::uint8_t>(4 * 4 * 4, 1), std::vector<std::uint8_t>(2 * 2 * 4, 2),
                    std::vector<std::uint8_t>(4, 3)};
    // One byte for each texel and one plane for each level: 64, 16, 4 and 1 for sides of 8, 4, 2
    // and 1. The base image counts as a level, so three mips need four planes.
    larger->raw_alpha = {std::vector<std::uint8_t>(64, 0x80), std::vector<std::uint8_t>(16, 0x80),
                         std::vector<std::uint8_t>(4, 0x80), std::vector<std::uint8_t>(1, 0x80)};
    // Its three levels differ from the four of its replacement. Checking the planes of one against
    // the levels of the other would raise the level count error.
    Texture original = rgba_texture(4, 4);
    original.mips = {std::vector<std::uint8_t>(2 * 2 * 4, 0), std::vector<std::uint8_t>(4, 0)};
    original.raw_alpha = {std::vector<std::uint8_t>(16, 0x10), std::vector<std::uint8_t>(4, 0x10),
                          std::vector<std::uint8_t>(1, 0x10)};

    // The second capability says whether the device takes compressed textures. `make` cannot set
    // it, so the display is put together here, and the upload must succeed both ways.
    for (const bool native : {true, false}) {
        SCOPED_TRACE(native ? "device takes BC1" : "BC1 decoded on the CPU");
        textures.assign(2, rgba_texture(4, 4));
        textures[0].replacement = compressed;
        textures[1].replacement = larger;
        auto own = std::make_shared<gfx::RecordingDevice>("recording device",
                                                          gfx::Capabilities{true, native});
        display = {own, std::make_shared<gfx::RecordingSwapChain>(own, 64, 48), "recording",
                   false};
        EXPECT_EQ(error_of([&] {
                      renderer = std::make_unique<SceneRenderer>(display, mesh, collision,
                                                                 textures);
                  }),
                  "");
    }
    make();
    Texture projector = original;
    projector.replacement = larger;
    std::vector<Texture> projectors{projector};
    device->forget_history();
    EXPECT_EQ(error_of([&] { renderer->set_projector_textures(projectors); }), "");
    // A single upload: the replacement stands in for the original and is not added to it.
    EXPECT_EQ(calls_starting("create_texture "),
              (std::vector<std::string>{"Upload model texture"}));
}

TEST_F(SceneRendererTest, SkinnedProgramsArePreparedOnceWhenTheDeviceSkins) {
    make();
    renderer->prepare_skinned_programs();
    renderer->prepare_skinned_programs();
    // The second call finds both programs built and does nothing, so callers need not remember
    // whether they have asked before.
    EXPECT_EQ(device->builds(11), 1u);
    EXPECT_EQ(device->builds(12), 1u);
}

class DrawMergeTest : public ::testing::Test {
protected:
    // Turns the switch off even after a failed assertion, since it applies to later tests as well.
    void TearDown() override { gfx::set_draw_merge(false); }
};

TEST_F(DrawMergeTest, JoinsAdjacentWholeTriangleRanges) {
    struct Draw {
        std::uint32_t count, first;
    };
    struct Case {
        bool merge;
        std::vector<Draw> draws;
        std::vector<Draw> recorded;
    };
    // Two draws join when the second starts where the first ends and both are whole, non-empty
    // triangles. In the chain, 3 from 0 and 6 from 3 become 9 from 0, and the 3 from 9 make it 12.
    // The empty draw ends at 0, where the next one starts, and still is not joined.
    const Case cases[] = {
        {true, {{3, 0}, {3, 3}}, {{6, 0}}},
        {true, {{4, 0}, {3, 4}}, {{4, 0}, {3, 4}}},  // not whole triangles
        {true, {{3, 0}, {3, 6}}, {{3, 0}, {3, 6}}},  // a gap
        {true, {{0, 0}, {3, 0}}, {{0, 0}, {3, 0}}},  // an empty draw starts nothing
        {true, {{3, 0}, {6, 3}, {3, 9}}, {{12, 0}}},
        {false, {{3, 0}, {3, 3}}, {{3, 0}, {3, 3}}},
    };
    for (const Case& c : cases) {
        gfx::set_draw_merge(c.merge);
        gfx::CommandList list;
        for (const Draw& d : c.draws) gfx::record_draw_indexed_merged(list, d.count, d.first);
        // Has to be an `ASSERT`: with fewer commands than expected the loop below would index past
        // the end of the list.
        ASSERT_EQ(list.commands.size(), c.recorded.size());
        for (std::size_t i = 0; i < c.recorded.size(); ++i) {
            EXPECT_EQ(list.commands[i].b, c.recorded[i].count);
            EXPECT_EQ(list.commands[i].c, c.recorded[i].first);
        }
    }
    gfx::set_draw_merge(true);
    gfx::CommandList list;
    gfx::record_set_program(list, 0);
    gfx::record_draw_indexed_merged(list, 3, 0);
    // Sets the same program again, yet it still separates the draws. Merging looks at the last
    // recorded command and does not ask whether the state really changed.
    gfx::record_set_program(list, 0);
    gfx::record_draw_indexed_merged(list, 3, 3);  // another command between: not merged
    EXPECT_EQ(list.commands.size(), 4u);
}

}  // namespace scene_renderer_test

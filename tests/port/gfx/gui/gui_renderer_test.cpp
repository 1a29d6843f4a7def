/*
 * Checks which device calls, states and vertices a GuiRenderer produces, using a device that
 * records its calls instead of showing pixels. The fixture gives each test a fresh recording
 * device, a renderer without a target of its own and a separate texture to draw on, then forgets
 * the calls made so far. Tests build batches, send them through draw_list and read back the draws,
 * labels, buffer contents and executed commands. Device loss is brought on by hand or by an armed
 * injection, to show that the renderer goes quiet and can later move to another device. Expected
 * calls are matched by label text, so renaming a label in the renderer breaks these tests.
 */
#include "gui_renderer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_loss_reset.h"
#include "device_lost.h"
#include "display_settings.h"
#include "error_text.h"
#include "recording_device.h"
#include "tap_device.h"
#include "temp_dir.h"

namespace gui_renderer_test {

using tovik::GuiBatch;
using tovik::GuiDeviceVertex;
using tovik::GuiRenderer;
using tovik::GuiVertex;
using tovik::test::error_of;
namespace gfx = tovik::gfx;

// Finds the recording type behind a resource by trying each cast in turn. Casting a null pointer
// gives null, so an unbound slot falls through to "none", while a resource of some other type
// gives "?".
std::string label_of(const gfx::Resource* r) {
    if (auto s = dynamic_cast<const gfx::RecordingSamplerState*>(r)) return s->label;
    if (auto b = dynamic_cast<const gfx::RecordingBlendState*>(r)) return b->label;
    if (auto d = dynamic_cast<const gfx::RecordingDepthState*>(r)) return d->label;
    if (auto t = dynamic_cast<const gfx::RecordingTexture*>(r)) return t->name();
    if (auto b = dynamic_cast<const gfx::RecordingBuffer*>(r)) return b->label();
    return r ? "?" : "none";
}

// Fills all four channels of each pixel with one value, so a single byte is enough to tell later
// which image a texture came from.
tovik::Texture image(std::uint32_t w, std::uint32_t h, std::uint8_t value) {
    tovik::Texture t;
    t.width = w;
    t.height = h;
    t.rgba.assign(std::size_t(w) * h * 4, value);
    return t;
}

// Colour and texture position are the same for each vertex, so tests tell vertices apart by x, y
// and depth.
GuiVertex vertex(float x, float y, float z = 0) {
    GuiVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = 1;
    v.r = v.g = v.b = v.a = 128;
    v.s = v.t = 2048;
    return v;
}

// Two triangles of three listed vertices each, so one quad adds six vertices to a frame; the
// capacities and draw counts expected below are multiples of that.
GuiBatch quad(float x0, float y0, float x1, float y1,
              std::uint32_t flush = tovik::kGuiTriangleFlush) {
    GuiBatch b = tovik::default_gui_batch();
    b.flush = flush;
    b.vertices = {vertex(x0, y0), vertex(x1, y0), vertex(x0, y1),
                  vertex(x0, y1), vertex(x1, y0), vertex(x1, y1)};
    b.strips = {6};
    return b;
}

// Copies the first count vertices out of the recorded bytes. The buffer must come from a recording
// device and hold at least that many, as neither is checked here.
std::vector<GuiDeviceVertex> vertices_of(const gfx::Buffer* buffer, std::uint32_t count) {
    auto recorded = dynamic_cast<const gfx::RecordingBuffer*>(buffer);
    std::vector<GuiDeviceVertex> out(count);
    std::memcpy(out.data(), recorded->contents.data(), count * sizeof(GuiDeviceVertex));
    return out;
}

class GuiRendererTest : public tovik::test::DeviceLossReset {
protected:
    void SetUp() override {
        DeviceLossReset::SetUp();
        device = std::make_shared<gfx::RecordingDevice>();
        // Made without a size, so this renderer has no offscreen target; the tests pass target to
        // draw_list instead, and its own clear, draw and capture refuse to run.
        renderer = std::make_unique<GuiRenderer>(device);
        gfx::TextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = gfx::format_bgra8;
        desc.bind = gfx::bind_render_target;
        gfx::TextureLabels labels;
        labels.create = "test target";
        labels.target_view = "test target view";
        target = device->create_texture(desc, nullptr, labels);
        // Drops the calls made by the constructor and by the target, so the counts in a test start
        // from its own work.
        device->forget_history();
    }
    void TearDown() override {
        // Aspect and margin are settings outside the renderer and would carry over into the next
        // test.
        tovik::set_display_aspect(0);
        tovik::set_hud_margin(0);
        DeviceLossReset::TearDown();
    }
    void draw(const tovik::GuiDrawList& list, const tovik::GuiViewProjection* camera = nullptr) {
        tovik::draw_list(*renderer, list, target, width, height, camera);
    }
    // The frame's vertices as the device holds them.
    std::vector<GuiDeviceVertex> frame() {
        return vertices_of(renderer->vertex_buffer.get(),
                           static_cast<std::uint32_t>(renderer->frame_vertices.size()));
    }

    std::uint32_t width = 640, height = 448;
    std::shared_ptr<gfx::RecordingDevice> device;
    std::unique_ptr<GuiRenderer> renderer;
    std::shared_ptr<gfx::Texture> target;
};

TEST_F(GuiRendererTest, ConstructionMakesTheStatesInOrder) {
    auto fresh = std::make_shared<gfx::RecordingDevice>();
    GuiRenderer r(fresh);
    // The whole list is compared, so an added, dropped or reordered state fails here. The two
    // textures come last, after the blend, depth and sampler states.
    EXPECT_EQ(fresh->calls(),
              (std::vector<std::string>{"prepare 3", "create_blend_state Create GUI blend state",
                                        "create_raster_state Create GUI rasterizer state",
                                        "create_depth_state Create GUI depth state",
                                        "create_depth_state Create GUI figure depth state",
                                        "create_sampler_state Create GUI sampler",
                                        "create_sampler_state Create GUI point sampler",
                                        "create_sampler_state Create GUI wrap sampler",
                                        "create_sampler_state Create GUI figure sampler",
                                        "create_blend_state Create GUI opaque blend state",
                                        "create_blend_state Create GUI fade blend state",
                                        "create_blend_state Create GUI brightness blend state",
                                        "create_texture Create GUI white texture",
                                        "create_texture Create GUI RQ untextured texture"}));
    auto texel = [](const std::shared_ptr<gfx::Texture>& t) {
        return dynamic_cast<const gfx::RecordingTexture&>(*t).subresources[0];
    };
    EXPECT_EQ(texel(r.white_texture), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
    // 0x80 is 128, so an untextured draw multiplies its colour by 128/255 through the same path as
    // a textured one.
    EXPECT_EQ(texel(r.untextured_texture), (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 0xFF}));
    const auto& fade = dynamic_cast<const gfx::RecordingBlendState&>(*r.fade_blend).desc.targets[0];
    EXPECT_TRUE(fade.enable);
    // Reverse subtract takes the source away from what the target holds, which darkens it: 255
    // less 128 gives 127. With the alpha factor for the destination at one, the target's alpha is
    // carried into the result in full.
    EXPECT_EQ(fade.color_op, gfx::blend_op_reverse_subtract);
    EXPECT_EQ(fade.dst_alpha, gfx::blend_one);
    const auto& gui = dynamic_cast<const gfx::RecordingBlendState&>(*r.gui_blend).desc.targets[0];
    EXPECT_EQ(gui.src_color, gfx::blend_src_alpha);
    EXPECT_EQ(gui.dst_alpha, gfx::blend_inv_src_alpha);
    const auto& figure = dynamic_cast<const gfx::RecordingSamplerState&>(*r.figure_sampler).desc;
    EXPECT_FALSE(figure.clamp);
    EXPECT_EQ(dynamic_cast<const gfx::RecordingSamplerState&>(*r.point_sampler).desc.filter,
              gfx::filter_point);
    EXPECT_TRUE(r.resettable);
    EXPECT_TRUE(r.keep_image_copies);
    EXPECT_EQ(error_of([] { GuiRenderer none(nullptr); }), "GUI renderer: no device");

    // A loss while the states are made is swallowed: the renderer stands
    // with what was made and draws nothing.
    auto lost = std::make_shared<gfx::RecordingDevice>();
    lost->lose();
    GuiRenderer quiet(lost);
    EXPECT_FALSE(quiet.gui_blend);
    EXPECT_TRUE(quiet.device_unusable());
    // The missing target is reported although the device is lost as well, so a wrong use of the
    // renderer still throws in that state.
    EXPECT_EQ(error_of([&] { quiet.capture("never.bmp"); }),
              "GuiRenderer::capture needs the offscreen target");
}

TEST_F(GuiRendererTest, TextureSlotsSurviveLossAndReset) {
    EXPECT_EQ(error_of([&] { renderer->slot_view(16); }),
              "GUI draw with no image bound to texture slot 16");
    EXPECT_EQ(error_of([&] { renderer->create_texture(image(1, 1, 0)); }), "");
    tovik::Texture three = image(1, 1, 0);
    // A 1 x 1 image needs 1 x 1 x 4 = 4 bytes; three are one too few.
    three.rgba.resize(3);
    EXPECT_EQ(error_of([&] { renderer->set_texture(5, three); }), "Invalid GUI texture image");
    EXPECT_EQ(renderer->image_copies.count(5), 0u);  // a refused image is not kept for resets

    renderer->set_texture(20, image(2, 2, 0x20));
    renderer->set_texture(13, image(1, 1, 0x13));
    ASSERT_NE(renderer->slot_view(20), nullptr);
    device->lose();
    // Setting an image on a lost device does not throw. The slot is known from now on, with a null
    // view, and the copy of its image is kept for the next reset.
    renderer->set_texture(14, image(1, 1, 0x14));
    EXPECT_EQ(renderer->slot_view(14), nullptr);  // named, not uploaded
    EXPECT_TRUE(renderer->device_unusable());

    // The loss was recorded outside the device object, so the record is cleared before the
    // renderer moves to a working device.
    tovik::test::reset_device_loss_record();
    auto fresh = std::make_shared<gfx::RecordingDevice>();
    EXPECT_EQ(error_of([&] { renderer->reset_device(nullptr); }),
              "GUI renderer: no device to reset onto");
    renderer->reset_device(fresh);
    std::vector<std::string> uploads;
    for (const std::string& call : fresh->calls())
        if (call == "create_texture Create GUI texture") uploads.push_back(call);
    // Slots 13, 14 and 20 are uploaded again, including the one set after the loss. The refused
    // image for slot 5 and the texture made without a slot do not come back.
    EXPECT_EQ(uploads.size(), 3u);
    for (std::uint32_t slot : {13u, 14u, 20u}) {
        auto* t = dynamic_cast<gfx::RecordingTexture*>(renderer->slot_view(slot));
        ASSERT_NE(t, nullptr) << slot;
        EXPECT_EQ(t->subresources[0][0], slot == 13 ? 0x13 : slot == 14 ? 0x14 : 0x20);
    }

    renderer->keep_image_copies = false;
    EXPECT_EQ(error_of([&] { renderer->reset_device(device); }),
              "GUI renderer: no image copies to reset with (keep_image_copies off)");
    // A refused reset changes nothing: the renderer still stands on the device from the reset that
    // worked.
    EXPECT_EQ(renderer->device, fresh);
    // Image copies are still switched off here, so getting this message shows that resettable is
    // tested first.
    renderer->resettable = false;
    EXPECT_EQ(error_of([&] { renderer->reset_device(device); }),
              "GUI renderer: an offscreen renderer has no device to reset");
}

TEST_F(GuiRendererTest, LinesAndMergedOrdinaryBatches) {
    tovik::GuiDrawList list;
    GuiBatch line = tovik::default_gui_batch();
    line.flush = tovik::kGuiLineFlush;
    line.strips = {2};
    line.vertices = {vertex(0, 0), vertex(10, 10)};
    list.batches.push_back(line);
    draw(list);
    ASSERT_EQ(device->draws().size(), 1u);
    // A line has two vertices but is drawn as two triangles, hence six.
    EXPECT_EQ(device->draws()[0].count, 6u);
    EXPECT_EQ(label_of(device->draws()[0].state.textures[0]), "Create GUI RQ untextured texture");
    EXPECT_EQ(label_of(device->draws()[0].state.samplers[0]), "Create GUI sampler");
    EXPECT_EQ(device->calls().front(), "create_buffer Create GUI vertex buffer");
    // Six vertices would do, but the first buffer is made with room for 1536, so small frames do
    // not each need a larger one.
    EXPECT_EQ(renderer->vertex_capacity, 1536u);

    renderer->set_texture(12, image(1, 1, 0));
    // Pairs the texture flags of the second batch with the sampler expected for each draw; the
    // length of the list is thus also the number of draws.
    struct Case {
        std::uint32_t second_texture_flags;
        std::vector<std::string> samplers;
    };
    // The first batch has flags 0x20 in both cases. Equal flags let the two batches share one
    // draw; with 0 the second needs the point sampler, and the sampler change splits them.
    for (const Case& c :
         std::vector<Case>{{0x20, {"Create GUI sampler"}},
                           {0, {"Create GUI sampler", "Create GUI point sampler"}}}) {
        // Old draws would otherwise stay in front, and draws()[0] would belong to an earlier case.
        device->forget_history();
        list.batches.clear();
        for (std::uint32_t flags : {0x20u, c.second_texture_flags}) {
            GuiBatch b = quad(-10, -10, 10, 10);
            b.flags = tovik::kGuiTexturedFlag;
            b.slot = 12;
            b.texture_flags = flags;
            list.batches.push_back(b);
        }
        draw(list);
        std::vector<std::string> samplers;
        for (const auto& d : device->draws()) samplers.push_back(label_of(d.state.samplers[0]));
        EXPECT_EQ(samplers, c.samplers);
        EXPECT_EQ(device->draws()[0].state.viewport, (std::array<float, 4>{0, 0, 640, 448}));
    }
}

TEST_F(GuiRendererTest, FigureRunClearsDepthOnceAndDrawsWithTheFigureSampler) {
    tovik::GuiDrawList list;
    for (int k = 0; k < 2; ++k) {
        GuiBatch b = quad(-0.5f, -0.5f, 0.5f, 0.5f, 0x341F00);
        b.own_clip = true;
        b.clip_matrix = tovik::kGuiIdentity;
        list.batches.push_back(b);
    }
    // An ordinary batch ends the figure run, so it must get a draw of its own without the depth
    // buffer.
    list.batches.push_back(quad(0, 0, 5, 5));
    draw(list);
    ASSERT_EQ(device->draws().size(), 2u);
    const auto& figure = device->draws()[0];
    // Two quads of six vertices make one draw of 12, possible because both batches have the same
    // flush and the same clip matrix.
    EXPECT_EQ(figure.count, 12u);  // both figure batches merged
    EXPECT_EQ(label_of(figure.state.samplers[0]), "Create GUI figure sampler");
    EXPECT_EQ(label_of(figure.state.depth), "Create GUI figure depth state");
    EXPECT_EQ(label_of(figure.state.depth_target), "Create GUI depth buffer");
    EXPECT_EQ(device->draws()[1].state.depth_target, nullptr);
    const auto& commands = device->executed().back().commands;
    // The depth buffer is cleared once for the run. A second clear between its batches would lose
    // the depths the first had written.
    EXPECT_EQ(std::count_if(
                  commands.begin(), commands.end(),
                  [](const gfx::Command& c) { return c.kind == gfx::CommandKind::clear_depth; }),
              1);
}

TEST_F(GuiRendererTest, SharedRunsSortByDepthOrRetainTheirVertices) {
    tovik::GuiDrawList list;
    // Each triangle starts at x equal to its depth, so the x of its first vertex tells which one
    // it is after sorting.
    for (float z : {1.0f, 5.0f, 1.0f, 3.0f}) {
        GuiBatch b = tovik::default_gui_batch();
        b.flush = tovik::kGuiSharedFlush;
        b.vertices = {vertex(z, 0, z), vertex(z, 1, z), vertex(z + 1, 0, z)};
        b.strips = {3};
        list.batches.push_back(b);
    }
    draw(list);
    std::vector<float> order;
    // Every third device vertex begins a triangle, so the four starts are at 0, 3, 6 and 9. The
    // depths went in as 1, 5, 1, 3 and come out largest first.
    for (std::size_t k = 0; k < 12; k += 3) order.push_back(frame()[k].x);
    EXPECT_EQ(order, (std::vector<float>{5, 3, 1, 1}));

    auto shared = std::make_shared<const std::vector<GuiVertex>>(
        std::vector<GuiVertex>{vertex(0, 0, 100), vertex(1, 0, 100), vertex(0, 1, 100)});
    GuiBatch retained = tovik::default_gui_batch();
    retained.flush = tovik::kGuiSharedFlush;
    // Vertices held through shared_vertices take the other path: they get a buffer of their own
    // that is kept from frame to frame, rather than a place in the frame's buffer.
    retained.shared_vertices = shared;
    retained.strips = {3};
    list.batches = {retained};
    device->forget_history();
    draw(list);
    ASSERT_EQ(device->draws().size(), 1u);
    EXPECT_EQ(label_of(device->draws()[0].state.vertex_buffer),
              "Create GUI retained vertex buffer");
    // The factor is 1/65536, so depth 100 becomes 100/65536 + 0.5 = 0.50152587890625. A float
    // holds that value exactly, which makes the strict comparison possible.
    EXPECT_EQ(vertices_of(device->draws()[0].state.vertex_buffer, 1)[0].depth,
              100.0f * 0.0000152587890625f + 0.5f);
    EXPECT_EQ(label_of(device->draws()[0].state.samplers[0]), "Create GUI wrap sampler");

    // Counts the uploads into retained buffers since the history was last forgotten.
    auto writes = [&] {
        return std::count(device->calls().begin(), device->calls().end(),
                          "update_buffer Map GUI retained vertices");
    };
    device->forget_history();
    draw(list);
    // The same vertices with the same matrix need no new upload; the buffer from the draw before
    // is used again.
    EXPECT_EQ(writes(), 0);
    // The shared vertices are untouched, but the matrix goes into what the buffer holds, so
    // changing one element forces one upload.
    list.batches[0].matrix[12] = 2;
    draw(list);
    EXPECT_EQ(writes(), 1);

    // Used at counter u, the entry lives while the counter after a draw is
    // at most u + 8.
    const std::uint64_t used = renderer->retained_frame - 1;
    // The quad does not refer to the shared vertices, so these draws advance the counter without
    // renewing the entry.
    list.batches = {quad(0, 0, 1, 1)};
    while (renderer->retained_frame < used + 8) draw(list);
    // The loop ends with the counter at used + 8, the last value at which the entry is kept. The
    // next draw brings it to used + 9 and drops it.
    EXPECT_EQ(renderer->retained.size(), 1u);
    draw(list);
    EXPECT_TRUE(renderer->retained.empty());

    GuiBatch odd = retained;
    // The strip now asks for four vertices while the shared list holds three, and the draw throws
    // before it uses them.
    odd.strips = {4};
    list.batches = {odd};
    EXPECT_EQ(error_of([&] { draw(list); }),
              "003836b0 shared batch (132md7) of an unexpected shape");
}

TEST_F(GuiRendererTest, AFailingBatchAbortsTheFrame) {
    tovik::GuiDrawList list;
    list.batches.push_back(quad(0, 0, 1, 1));
    GuiBatch unbound = quad(0, 0, 1, 1);
    unbound.flags = tovik::kGuiTexturedFlag;
    unbound.slot = 40;
    // A good batch comes first, so the error strikes when part of the frame has already been
    // prepared.
    list.batches.push_back(unbound);
    EXPECT_EQ(error_of([&] { draw(list); }), "GUI draw with no image bound to texture slot 40");
    EXPECT_TRUE(device->executed().empty());
    // Commands left over from the aborted frame would otherwise run in front of the next one.
    EXPECT_TRUE(renderer->commands.empty());

    renderer->full_height_pictures = true;
    list.batches.clear();
    draw(list);
    // The flag lasts for one draw_list call and is cleared even when the list is empty.
    EXPECT_FALSE(renderer->full_height_pictures);
    // No history was forgotten since SetUp, so this covers both draws: neither the aborted frame
    // nor the empty one reached the device.
    EXPECT_TRUE(device->calls().empty());

    list.batches.push_back(quad(0, 0, 1, 1));
    device->lose();
    draw(list);  // quietly nothing
    EXPECT_TRUE(device->executed().empty());
}

TEST_F(GuiRendererTest, TheVertexBufferOnlyGrows) {
    tovik::GuiDrawList list;
    for (int i = 0; i < 300; ++i) list.batches.push_back(quad(float(i), 0, float(i) + 1, 1));
    draw(list);  // 1,800 vertices
    // 300 quads of 6 vertices exceed the first capacity of 1536, and the buffer grows to exactly
    // the 1800 needed.
    EXPECT_EQ(renderer->vertex_capacity, 1800u);
    gfx::Buffer* grown = renderer->vertex_buffer.get();
    list.batches.resize(2);
    device->forget_history();
    draw(list);
    EXPECT_EQ(renderer->vertex_capacity, 1800u);
    // Two quads need just 12 vertices, yet the same buffer object stays and is mapped once for the
    // frame.
    EXPECT_EQ(renderer->vertex_buffer.get(), grown);
    EXPECT_EQ(std::count(device->calls().begin(), device->calls().end(),
                         "update_buffer Map GUI vertices"),
              1);

    // A loss while the grown buffer is made: capacity 0 and nothing executed.
    for (int i = 0; i < 400; ++i) list.batches.push_back(quad(0, 0, 1, 1));
    // 402 quads need 2412 vertices, more than 1800, so the draw has to make a new buffer, and the
    // armed loss strikes at that creation.
    tovik::arm_device_loss_injection(0, "vertex buffer");
    device->forget_history();
    EXPECT_EQ(error_of([&] { draw(list); }), "");
    // Keeping 1800 here would claim room in a buffer that no longer stands. The loss itself does
    // not reach the caller as an error.
    EXPECT_EQ(renderer->vertex_capacity, 0u);
    EXPECT_TRUE(device->executed().empty());
}

TEST_F(GuiRendererTest, OffscreenTargetClearsAndCapturesTightRows) {
    // The tap stands between the renderer and the recording device, so the test can change how
    // rows are laid out when read back and still lose the device underneath.
    auto recording = std::make_shared<gfx::RecordingDevice>();
    auto tap = std::make_shared<tovik::test::TapDevice>(recording);
    GuiRenderer off(tap, 3, 2);
    const auto& own = dynamic_cast<const gfx::RecordingTexture&>(*off.target);
    EXPECT_EQ(own.name(), "Create GUI target");
    EXPECT_EQ(own.target_view_label(), "Create GUI target view");
    EXPECT_EQ(own.desc().format, gfx::format_bgra8);
    tap->row_padding = 8;  // the device's rows lie further apart than 3 x 4 bytes
    tovik::test::TempDir dir;
    off.clear({0, 0, 0, 1});
    off.capture(dir.path() / "black_f00000.bmp");
    const auto file = tovik::test::read_file_bytes(dir.path() / "black_f00000.bmp");
    // Six pixels of 4 bytes plus 54 of headers make 78. The 8 padding bytes of each row must not
    // reach the file.
    ASSERT_EQ(file.size(), 3u * 2 * 4 + 54);
    // Header fields from offset 2 on are not aligned for a 32-bit read, so the bytes are copied
    // out.
    auto word = [&](std::size_t at) {
        std::int32_t v = 0;
        std::memcpy(&v, file.data() + at, 4);
        return v;
    };
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    // The fields checked are file size 78, pixel offset 54, info header size 40, width 3, height
    // -2 for rows from the top down, and 3 x 2 x 4 = 24 bytes of pixels.
    EXPECT_EQ(word(2), 78);
    EXPECT_EQ(word(10), 54);
    EXPECT_EQ(word(14), 40);
    EXPECT_EQ(word(18), 3);
    EXPECT_EQ(word(22), -2);
    EXPECT_EQ(word(34), 24);
    for (std::size_t i = 54; i < file.size(); i += 4)
        EXPECT_EQ((std::vector<std::uint8_t>(file.begin() + i, file.begin() + i + 4)),
                  (std::vector<std::uint8_t>{0, 0, 0, 0xFF}));

    // A lost device: the target keeps its pixels and no file is written.
    const auto before = own.subresources;
    recording->lose();
    EXPECT_EQ(error_of([&] { off.clear({1, 1, 1, 1}); }), "");
    EXPECT_EQ(error_of([&] { off.capture(dir.path() / "lost.bmp"); }), "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "lost.bmp"));
    EXPECT_EQ(own.subresources, before);
    // A clear that could not run must not stay queued either.
    EXPECT_TRUE(off.commands.empty());

    tovik::GuiDrawList list;
    EXPECT_EQ(error_of([&] {
                  renderer->clear({0, 0, 0, 1});
              }),
              "GuiRenderer::clear needs the offscreen target");
    EXPECT_EQ(error_of([&] { renderer->draw(list); }),
              "GuiRenderer::draw needs the offscreen target");
    EXPECT_EQ(error_of([&] { renderer->capture(dir.path() / "none.bmp"); }),
              "GuiRenderer::capture needs the offscreen target");
    // The target is tested before the file is opened, so the refused capture leaves nothing on
    // disk.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "none.bmp"));
}

}  // namespace gui_renderer_test

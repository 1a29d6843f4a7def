/*
 * Drives a recording device through command lists and direct calls, then checks the state it
 * holds, the draws it recorded, the bytes in its textures and the text of its errors. A test fills
 * a Command, pushes it on a CommandList and hands the list to execute(), which empties a list that
 * holds commands whether it succeeds or throws. Bindings carry over from one list to the next, and
 * a program must be prepared before a list uses it. Texture contents are read back from staging
 * textures, so a default texture is copied to one first. Device loss is also visible outside the
 * device, through free functions such as device_loss_marked().
 */
#include "recording_device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_loss_reset.h"
#include "error_text.h"
#include "device_lost.h"

namespace tovik::gfx {
namespace {

class RecordingDeviceTest : public test::DeviceLossReset {
protected:
    // Gives its textures the label "texture", which the error cases expect at the front of their
    // messages. A test that needs another label or more array layers fills a TextureDesc itself.
    std::shared_ptr<Texture> make_texture(std::uint32_t width, std::uint32_t height,
                                          std::uint8_t format, std::uint8_t usage,
                                          std::uint32_t bind, const SubresourceData* initial = nullptr,
                                          std::uint32_t mips = 1) {
        TextureDesc desc;
        desc.width = width;
        desc.height = height;
        desc.format = format;
        desc.usage = usage;
        desc.bind = bind;
        desc.mip_levels = mips;
        return device.create_texture(desc, initial, {"texture"});
    }

    // Copies one subresource out of a staging texture; a default texture makes read_texture throw.
    // The result holds pitch times rows bytes, so tests can index it by row: texel (x, y) of a
    // 4-byte format starts at y * pitch + 4 * x.
    std::vector<std::uint8_t> read(const Texture& texture, std::uint32_t subresource = 0) {
        std::vector<std::uint8_t> bytes;
        device.read_texture(
            texture, subresource,
            [&](const std::uint8_t* rows, std::uint32_t pitch) {
                // The callback receives a pitch but no row count, so the count comes from the
                // recording texture. The argument must therefore be a RecordingTexture.
                const auto* recorded = dynamic_cast<const RecordingTexture*>(&texture);
                bytes.assign(rows, rows + std::size_t{pitch} * recorded->rows(subresource));
            },
            "Read back");
        return bytes;
    }

    // GoogleTest constructs a new fixture object for each test, so build counts, bindings and
    // recorded draws start afresh.
    RecordingDevice device;
};

TEST_F(RecordingDeviceTest, PreparingBuildsOnceAndSkinnedProgramsShareTheirPixelStage) {
    // Preparing 11 also prepares 0, whose pixel stage it shares. Program 1 stays unprepared until
    // 12 pulls it in below.
    device.prepare(11);
    EXPECT_TRUE(device.prepared(0));
    EXPECT_TRUE(device.prepared(11));
    EXPECT_FALSE(device.prepared(1));
    // Program 0 was built on behalf of 11, so asking for it directly must find it ready; the
    // counts stay at 1 after both repeats.
    device.prepare(0);
    device.prepare(11);
    EXPECT_EQ(device.builds(0), 1u);
    EXPECT_EQ(device.builds(11), 1u);
    device.prepare(12);
    EXPECT_TRUE(device.prepared(1));
    // Programs 0, 1 and 2 read layout 0; 11 and 12 layout 6: each made once.
    device.prepare(2);
    EXPECT_EQ(device.layout_builds(0), 1u);
    EXPECT_EQ(device.layout_builds(6), 1u);
    // None of the programs prepared here reads layout 1, so a count above 0 would mean that
    // layouts are built ahead of need.
    EXPECT_EQ(device.layout_builds(1), 0u);
    // Program 12 was accepted above, so 13 is the first number past the end of the table.
    EXPECT_EQ(tovik::test::error_of([&] { device.prepare(13); }), "gfx: no such shader program");
}

TEST_F(RecordingDeviceTest, ProgramUsedBeforePrepareFailsTheExecute) {
    CommandList list;
    Command c;
    c.kind = CommandKind::set_program;
    c.program = 3;
    // No prepare(3) comes before this, and execute() reports that instead of building the program
    // on demand.
    list.push(c);
    EXPECT_EQ(tovik::test::error_of([&] { device.execute(list); }),
              "gfx recording: a program used before prepare()");
    // The failed list is emptied too, so a caller that reuses it does not replay the same bad
    // command.
    EXPECT_TRUE(list.commands.empty());
    EXPECT_TRUE(list.payload.empty());
}

TEST_F(RecordingDeviceTest, EmptyListIsANoOpAndFullListsEndEmpty) {
    CommandList list;
    list.payload.resize(8);  // a payload without commands stays
    device.execute(list);
    EXPECT_TRUE(device.executed().empty());
    EXPECT_EQ(list.payload.size(), 8u);

    Command flush;
    flush.kind = CommandKind::flush;
    list.push(flush);
    device.execute(list);
    EXPECT_TRUE(list.commands.empty());
    EXPECT_TRUE(list.payload.empty());
    ASSERT_EQ(device.executed().size(), 1u);
    // The 8 bytes left over from the empty list travel with the first list that has a command, and
    // the record keeps them after the caller's list is cleared.
    EXPECT_EQ(device.executed()[0].payload.size(), 8u);

    // Also when the device is lost.
    device.lose();
    // The list needs a command here: an empty one returns early, as shown above, and would leave
    // its payload in place.
    list.push(flush);
    list.payload.resize(4);
    EXPECT_THROW(device.execute(list), DeviceLost);
    EXPECT_TRUE(list.commands.empty());
    EXPECT_TRUE(list.payload.empty());
    EXPECT_TRUE(device.device_lost());
}

TEST_F(RecordingDeviceTest, NullStatesRestoreTheDefaultsAndClearStateResetsEverything) {
    // Without this the set_program command below would make the whole execute fail.
    device.prepare(3);
    auto blend = device.create_blend_state({}, "blend");
    auto depth = device.create_depth_state({false, false, compare_always}, "depth");
    auto raster = device.create_raster_state({true}, "raster");
    CommandList list;
    Command c;
    c.kind = CommandKind::set_blend;
    c.resources[0] = blend.get();
    // The flag goes with an explicit blend factor in values. The second list leaves it unset, and
    // the factor then reads 1.0 again.
    c.flags = blend_factor_flag;
    c.values = {0.5f, 0.25f, 0.0f, 1.0f};
    list.push(c);
    // Resetting the command between uses keeps the blend flag, values and resource pointer from
    // leaking into the next one.
    c = {};
    c.kind = CommandKind::set_depth;
    c.resources[0] = depth.get();
    list.push(c);
    c = {};
    c.kind = CommandKind::set_raster;
    c.resources[0] = raster.get();
    list.push(c);
    c = {};
    c.kind = CommandKind::set_program;
    c.program = 3;
    list.push(c);
    device.execute(list);
    EXPECT_EQ(device.state().blend, blend.get());
    EXPECT_EQ(device.state().blend_factor[1], 0.25f);
    EXPECT_EQ(device.state().program, 3);

    // These commands name no resource, which stands for the default state and is not an error.
    for (CommandKind kind : {CommandKind::set_blend, CommandKind::set_depth, CommandKind::set_raster}) {
        c = {};
        c.kind = kind;
        list.push(c);
    }
    device.execute(list);
    EXPECT_EQ(device.state().blend, nullptr);
    EXPECT_EQ(device.state().blend_factor[1], 1.0f);
    EXPECT_EQ(device.state().depth, nullptr);
    EXPECT_EQ(device.state().raster, nullptr);
    EXPECT_EQ(device.state().program, 3);  // bindings persist across lists

    c = {};
    c.kind = CommandKind::clear_state;
    list.push(c);
    device.execute(list);
    // The program is optional in the state: clear_state leaves it without a value, which differs
    // from program 0.
    EXPECT_FALSE(device.state().program.has_value());
}

TEST_F(RecordingDeviceTest, DrawsKeepTheBindingsTheyRanUnder) {
    device.prepare(4);
    // 360 bytes are ten vertices of 36. The draw below starts at offset 72, skips 2 vertices and
    // reads 6, so it ends at 72 + (2 + 6) * 36 = 360, exactly the end of the buffer.
    auto vertices = device.create_buffer({360, usage_default, bind_vertex}, nullptr, "particles");
    auto image = make_texture(4, 4, format_rgba8, usage_default, bind_sampled);
    CommandList list;
    Command c;
    c.kind = CommandKind::set_program;
    c.program = 4;
    list.push(c);
    c = {};
    c.kind = CommandKind::set_vertex_buffer;
    c.resources[0] = vertices.get();
    c.b = 36;
    c.c = 72;
    list.push(c);
    c = {};
    c.kind = CommandKind::set_textures;
    c.a = 0;
    c.count = 1;
    c.resources[0] = image.get();
    list.push(c);
    c = {};
    c.kind = CommandKind::draw;
    // For a draw, b is the vertex count and c the first vertex; for set_vertex_buffer the same
    // fields carry the stride and the byte offset.
    c.b = 6;
    c.c = 2;
    list.push(c);
    device.execute(list);
    ASSERT_EQ(device.draws().size(), 1u);
    const RecordedDraw& draw = device.draws()[0];
    EXPECT_FALSE(draw.indexed);
    EXPECT_EQ(draw.count, 6u);
    EXPECT_EQ(draw.first, 2u);
    EXPECT_EQ(draw.state.program, 4);
    EXPECT_EQ(draw.state.vertex_buffer, vertices.get());
    EXPECT_EQ(draw.state.vertex_stride, 36u);
    EXPECT_EQ(draw.state.vertex_offset, 72u);
    EXPECT_EQ(draw.state.textures[0], image.get());
}

TEST_F(RecordingDeviceTest, DepthOnlyTargetsAndClears) {
    auto colour = make_texture(4, 4, format_rgba8, usage_default, bind_render_target);
    auto depth = make_texture(2, 1, format_d24s8, usage_default, bind_depth);
    auto staging = make_texture(2, 1, format_d24s8, usage_staging, 0);
    CommandList list;
    Command c;
    // Binds a colour target first, so that the depth-only command has something to remove.
    c.kind = CommandKind::set_targets;
    c.count = 1;
    c.resources[0] = colour.get();
    list.push(c);
    c = {};
    c.kind = CommandKind::set_targets;  // count 0: depth only
    c.resources[0] = colour.get();      // ignored beyond count
    // The depth target sits in slot 2, apart from the colour slots that count covers, so a count
    // of 0 does not drop it.
    c.resources[2] = depth.get();
    list.push(c);
    c = {};
    c.kind = CommandKind::clear_depth;
    c.resources[0] = depth.get();
    c.flags = clear_depth_flag | clear_stencil_flag;
    // Depth 1.0 fills the 24 bits with 0xFFFFFF. With stencil 0xA7 above it a texel is 0xA7FFFFFF,
    // which reads back as FF FF FF A7 in little-endian order.
    c.values[0] = 1.0f;
    c.b = 0x1A7;  // only the low byte is the stencil value
    list.push(c);
    c = {};
    // Slot 0 is the destination and slot 1 the source. The copy has to follow the clear, because
    // the list runs in order and the read takes place on the staging texture.
    c.kind = CommandKind::copy_texture;
    c.resources[0] = staging.get();
    c.resources[1] = depth.get();
    list.push(c);
    device.execute(list);
    EXPECT_EQ(device.state().target_count, 0);
    EXPECT_EQ(device.state().targets[0], nullptr);
    EXPECT_EQ(device.state().depth_target, depth.get());
    // Depth in the low 24 bits, stencil in the high byte.
    EXPECT_EQ(read(*staging), (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xA7, 0xFF, 0xFF, 0xFF, 0xA7}));
}

TEST_F(RecordingDeviceTest, TextureUploadsHonourRowPitchAndBoxes) {
    // 3 x 2 RGBA texels given with a padded pitch of 16 bytes.
    std::vector<std::uint8_t> texels(32, 0xEE);
    // Row 0 fills bytes 0 to 11 and row 1 bytes 16 to 27. Bytes 12 to 15 keep 0xEE, so a reader
    // that ignored the pitch would bring that value into the texture.
    for (std::uint32_t i = 0; i < 12; ++i) texels[i] = static_cast<std::uint8_t>(i + 1);
    for (std::uint32_t i = 0; i < 12; ++i) texels[16 + i] = static_cast<std::uint8_t>(101 + i);
    const SubresourceData initial{texels.data(), 16};
    auto texture = make_texture(3, 2, format_rgba8, usage_staging, 0, &initial);
    // The expected bytes are packed at 12 a row, 24 in all, because the texture does not keep the
    // padding of the upload.
    std::vector<std::uint8_t> expected;
    for (std::uint32_t i = 0; i < 12; ++i) expected.push_back(static_cast<std::uint8_t>(i + 1));
    for (std::uint32_t i = 0; i < 12; ++i) expected.push_back(static_cast<std::uint8_t>(101 + i));
    EXPECT_EQ(read(*texture), expected);

    // Replace texel (1, 1) through the payload.
    CommandList list;
    // Left, top, front, then right, bottom, back, with the second corner exclusive: columns 1 to 2
    // and rows 1 to 2 leave the one texel (1, 1).
    const std::uint32_t box[] = {1, 1, 0, 2, 2, 1};
    const std::uint8_t texel[] = {7, 8, 9, 10};
    Command c;
    c.kind = CommandKind::update_texture;
    c.resources[0] = texture.get();
    // The command stores payload offsets, not pointers: e finds the box, b the texels, and c is
    // the pitch of the source rows, 4 bytes for one texel.
    c.e = list.append_payload(box, sizeof box);
    c.b = list.append_payload(texel, sizeof texel);
    c.c = 4;
    list.push(c);
    device.execute(list);
    // Texel (1, 1) starts at 1 * 12 + 1 * 4 = 16 in the packed rows.
    std::memcpy(expected.data() + 16, texel, 4);
    EXPECT_EQ(read(*texture), expected);
}

TEST_F(RecordingDeviceTest, ClearsAndCopiesReachTheContents) {
    auto target = make_texture(4, 2, format_bgra8, usage_default, bind_render_target);
    auto staging = make_texture(4, 2, format_bgra8, usage_staging, 0);
    CommandList list;
    Command c;
    c.kind = CommandKind::clear_color;
    c.resources[0] = target.get();
    // Clear values are given as R, G, B, A even though the texture stores B, G, R, A, so the byte
    // checks below also cover the swizzle.
    c.values = {1.0f, 0.5f, 0.0f, 1.0f};
    list.push(c);
    const std::int32_t rect[] = {-5, 1, 1, 9};  // clipped to column 0 of row 1
    c = {};
    c.kind = CommandKind::clear_rects;
    c.resources[0] = target.get();
    c.count = 1;
    c.d = list.append_payload(rect, sizeof rect);
    c.values = {0.0f, 0.0f, 1.0f, 0.0f};
    list.push(c);
    c = {};
    c.kind = CommandKind::copy_texture;
    c.resources[0] = staging.get();
    c.resources[1] = target.get();
    list.push(c);
    device.execute(list);
    const std::vector<std::uint8_t> pixels = read(*staging);
    // 4 x 2 texels of 4 bytes make 32, with 16 a row. Checking the size first keeps the iterator
    // ranges below inside the vector.
    ASSERT_EQ(pixels.size(), 32u);
    // B, G, R, A of the first clear: 0.5 rounds to 128.
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin(), pixels.begin() + 4),
              (std::vector<std::uint8_t>{0, 128, 255, 255}));
    // Texel (0, 1) starts at byte 16 and is the one the clipped rectangle covers. Its neighbour at
    // byte 20 must still show the first clear, which proves that the right edge is exclusive.
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + 16, pixels.begin() + 20),
              (std::vector<std::uint8_t>{255, 0, 0, 0}));
    EXPECT_EQ(std::vector<std::uint8_t>(pixels.begin() + 20, pixels.begin() + 24),
              (std::vector<std::uint8_t>{0, 128, 255, 255}));
}

TEST_F(RecordingDeviceTest, CreationAndReadingErrorsCarryTheStepLabel) {
    struct Case {
        const char* name;
        std::function<void()> action;
        const char* message;
    };
    auto dynamic = device.create_buffer({16, usage_dynamic, bind_constant}, nullptr, "dyn");
    auto fixed = device.create_buffer({16, usage_default, bind_constant}, nullptr, "fixed");
    auto sampled = make_texture(2, 2, format_rgba8, usage_default, bind_sampled);
    // A second device whose capabilities lack block compression; the fixture's own device is left
    // as it is.
    RecordingDevice no_bc("no bc", {true, false});
    // As large as the oversized update, so the 32-byte case has enough source data even though the
    // buffer has room for 16.
    std::uint8_t bytes[32] = {};
    const Case cases[] = {
        {"format 0",
         [&] { make_texture(4, 4, 0, usage_default, bind_sampled); },
         "gfx: unknown texture format code 0."},
        {"format 8",
         [&] { make_texture(4, 4, 8, usage_default, bind_sampled); },
         "gfx: unknown texture format code 8."},
        {"zero width",
         [&] { make_texture(0, 4, format_rgba8, usage_default, bind_sampled); },
         "texture failed (a texture without texels)"},
        {"immutable without data",
         [&] { make_texture(4, 4, format_rgba8, usage_immutable, bind_sampled); },
         "texture failed (an immutable texture without data)"},
        {"bc1 without support",
         [&] {
             TextureDesc desc;
             desc.width = desc.height = 4;
             desc.format = format_bc1;
             no_bc.create_texture(desc, nullptr, {"Create font texture"});
         },
         "Create font texture failed (block-compressed formats are not supported)"},
        {"buffer beyond 1 GiB",
         [&] { device.create_buffer({std::uint64_t{1} << 40, usage_default, bind_vertex}, nullptr, "Create vb"); },
         "Create vb failed (a buffer beyond 1 GiB)"},
        {"texture beyond 1 GiB",
         [&] {
             TextureDesc desc;
             // At 4 bytes a texel one layer of 16384 x 16384 is exactly 1 GiB, so for such a
             // format it is the second layer that passes the limit.
             desc.width = desc.height = 16384;
             desc.array_layers = 2;
             device.create_texture(desc, nullptr, {"Create atlas"});
         },
         "Create atlas failed (a texture beyond 1 GiB)"},
        {"immutable buffer without data",
         [&] { device.create_buffer({16, usage_immutable, bind_vertex}, nullptr, "Create vb"); },
         "Create vb failed (an immutable buffer without data)"},
        {"update of a default buffer",
         [&] { device.update_buffer(*fixed, bytes, 16, "Map constants"); },
         "Map constants failed (the buffer is not dynamic)"},
        {"update beyond the buffer",
         [&] { device.update_buffer(*dynamic, bytes, 32, "Map constants"); },
         "Map constants failed (32 bytes for a buffer of 16)"},
        {"read of a default texture",
         [&] { device.read_texture(*sampled, 0, [](const std::uint8_t*, std::uint32_t) {}, "Map"); },
         "Map failed (the texture is not a staging texture)"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The message is compared in full: the caller's label, then "failed" and the reason in
        // brackets. The format errors carry no label.
        EXPECT_EQ(tovik::test::error_of(test.action), test.message);
    }
}

TEST_F(RecordingDeviceTest, InjectedLossReachesTheDeviceAndItsOwner) {
    static const char* const arming = "renderer sweep";
    // The count is the number of steps let through: with 1 the buffer is created and the sampler
    // after it is lost.
    arm_device_loss_injection(1, arming);
    EXPECT_NO_THROW(device.create_buffer({16, usage_dynamic, bind_constant}, nullptr, "first"));
    EXPECT_FALSE(device.device_lost());
    try {
        device.create_sampler_state({}, "Create sampler");
        FAIL() << "no DeviceLost";
    } catch (const DeviceLost& lost) {
        EXPECT_STREQ(lost.what(), "Create sampler failed (HRESULT 0x887a0005)");
    }
    EXPECT_TRUE(device.device_lost());
    // The label given when arming and the step that failed are kept apart: the first tells who
    // forced the loss, the second where it struck.
    EXPECT_EQ(device_loss_forced_label(), arming);
    EXPECT_STREQ(device_lost_at(), "Create sampler");
}

TEST_F(RecordingDeviceTest, PresentClampsTheIntervalAndReportsOcclusionAndLoss) {
    Display display = make_recording_display(64, 32);
    auto& swap_chain = static_cast<RecordingSwapChain&>(*display.swap_chain);
    // An interval of 7 is recorded as 4, the largest allowed, while 1 passes unchanged.
    EXPECT_EQ(swap_chain.present(7, "Present"), present_shown);
    swap_chain.set_occluded(true);
    EXPECT_EQ(swap_chain.present(1, "Present"), present_occluded);
    // Occlusion is switched off before the loss, so that the last result can come from the loss
    // alone.
    swap_chain.set_occluded(false);
    static_cast<RecordingDevice&>(*display.device).lose();
    // Present reports loss through its return value, unlike execute(), which throws DeviceLost.
    EXPECT_EQ(swap_chain.present(0, "Present"), present_lost);
    EXPECT_TRUE(device_loss_marked());
    // The occluded and the lost present are recorded as well as the one that was shown.
    ASSERT_EQ(swap_chain.presents().size(), 3u);
    EXPECT_EQ(swap_chain.presents()[0].interval, 4u);
    EXPECT_EQ(swap_chain.presents()[1].interval, 1u);
}

TEST_F(RecordingDeviceTest, ResizeRefusesWhileTheOldBackBufferIsHeld) {
    Display display = make_recording_display(64, 32);
    // Holding this pointer is what makes the first resize fail.
    auto buffer = display.swap_chain->back_buffer(true, nullptr, "Create back-buffer view");
    EXPECT_EQ(static_cast<RecordingTexture&>(*buffer).name(), "swap-chain buffer");
    EXPECT_EQ(buffer->desc().width, 64u);
    EXPECT_EQ(tovik::test::error_of([&] { display.swap_chain->resize(128, 64, "ResizeBuffers"); }),
              "ResizeBuffers failed (the old back buffer is still referenced)");
    // The last outside reference has to go before the resize; the same call then succeeds, so the
    // refusal left the swap chain usable.
    buffer.reset();
    display.swap_chain->resize(128, 64, "ResizeBuffers");
    std::uint32_t width = 0, height = 0;
    display.swap_chain->size(width, height, "GetDesc");
    EXPECT_EQ(width, 128u);
    EXPECT_EQ(height, 64u);
}

}  // namespace
}  // namespace tovik::gfx

/*
 * Records commands with the helper functions, runs them on a device that keeps its results in
 * memory, and inspects the outcome. One test sends a whole frame through recording, checking and
 * execution, then compares the binding state captured at the draw with the arguments given to the
 * helpers, and the buffer and texture contents with bytes worked out by hand. The others cover
 * clearing a target directly through the device and the helpers' refusal of arrays too long for
 * one record.
 */
#include "command_recording.h"

#include <gtest/gtest.h>

#include <vector>

#include "error_text.h"
#include "recording_device.h"

namespace tovik::gfx {
namespace {

TEST(CommandRecording, AFrameRecordedWithTheHelpersRunsAsWritten) {
    RecordingDevice device;
    device.prepare(3);
    TextureDesc desc;
    desc.width = 4;
    desc.height = 2;
    desc.array_layers = 2;
    desc.bind = bind_render_target | bind_sampled;
    auto colour = device.create_texture(desc, nullptr, {"colour"});
    desc = {};
    desc.width = 4;
    desc.height = 2;
    desc.format = format_d24s8;
    desc.bind = bind_depth;
    auto depth = device.create_texture(desc, nullptr, {"depth"});
    desc = {};
    desc.width = 4;
    desc.height = 2;
    desc.usage = usage_staging;
    auto staging = device.create_texture(desc, nullptr, {"staging"});
    auto vertices = device.create_buffer({400, usage_default, bind_vertex}, nullptr, "vertices");
    auto indices = device.create_buffer({24, usage_default, bind_index}, nullptr, "indices");
    auto constants = device.create_buffer({16, usage_default, bind_constant}, nullptr, "constants");
    auto sampler = device.create_sampler_state({filter_point, true, 0.0f, false}, "sampler");
    auto blend = device.create_blend_state({}, "blend");

    CommandList list;
    Texture* targets[] = {colour.get()};
    const std::uint32_t layers[] = {1};
    record_set_targets(list, targets, layers, depth.get());
    record_set_viewport(list, 0, 0, 4, 2);
    // Blue goes into layer 1, while the copy further down reads subresource 0. Blue in the final
    // readback would mean the layers were mixed up.
    record_clear_color(list, *colour, 1, {0, 0, 1, 1});
    record_clear_depth(list, *depth, true, 1.0f, false, 0);
    // Right and bottom are exclusive, so this covers texels 1 and 2 of the top row.
    const ClearRect rects[] = {{1, 0, 3, 1}};
    record_clear_rects(list, *colour, {1, 0, 0, 1}, rects);
    record_set_program(list, 3);
    const float factor[] = {0.5f, 0.5f, 0.5f, 1.0f};
    record_set_blend(list, blend.get(), factor);
    record_set_vertex_buffer(list, vertices.get(), 40, 80);
    record_set_index_buffer(list, indices.get());
    Buffer* buffers[] = {constants.get()};
    // The stage mask sends one buffer to slot 1 of two stages; the geometry stage is left out so
    // the test can see that it stays unbound.
    record_set_constant_buffers(list, 1, buffers, stage_vertex | stage_pixel);
    // Starting at slot 2, the null entry lands in slot 2 and the colour texture in slot 3, so a
    // null must still use up its place.
    Texture* textures[] = {nullptr, colour.get()};
    record_set_textures(list, 2, textures);
    record_set_sampler(list, 1, sampler.get());
    const std::vector<std::uint8_t> bytes = {9, 8, 7, 6};
    // Four bytes at offset 12 end exactly at the buffer's 16.
    record_update_buffer(list, *constants, bytes, true, 12);
    const std::vector<std::uint8_t> texel = {1, 2, 3, 4};
    // The box from (3, 1) to (4, 2) holds a single texel, so 4 bytes are both the data and the row
    // pitch.
    record_update_texture(list, *staging, {3, 1, 0, 4, 2, 1}, texel, 4);
    // The draw comes after the bindings because the device stores the state in force at that
    // moment, which the test reads later.
    record_draw_indexed(list, 6, 3);
    const TextureBox box{0, 0, 0, 2, 1, 1};
    record_copy_region(list, *staging, 0, 0, 0, *colour, 0, &box);
    record_flush(list);

    // Records made by the helpers must satisfy the same checks as hand-built ones; the kind's name
    // is printed when one does not.
    for (const Command& command : list.commands) {
        EXPECT_NO_THROW(check_command(command, list)) << command_kind_name(command.kind);
    }
    device.execute(list);

    // ASSERT stops the test here, since indexing an empty draw list below would be undefined
    // behaviour.
    ASSERT_EQ(device.draws().size(), 1u);
    const RecordedDraw& draw = device.draws()[0];
    EXPECT_TRUE(draw.indexed);
    EXPECT_EQ(draw.count, 6u);
    EXPECT_EQ(draw.first, 3u);
    const BindingState& s = draw.state;
    EXPECT_EQ(s.target_count, 1);
    EXPECT_EQ(s.targets[0], colour.get());
    EXPECT_EQ(s.target_layers[0], 1u);
    EXPECT_EQ(s.depth_target, depth.get());
    EXPECT_EQ(s.viewport, (std::array<float, 4>{0, 0, 4, 2}));
    EXPECT_EQ(s.program, 3);
    EXPECT_EQ(s.blend, blend.get());
    EXPECT_EQ(s.blend_factor, (std::array<float, 4>{0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(s.vertex_buffer, vertices.get());
    EXPECT_EQ(s.vertex_stride, 40u);
    EXPECT_EQ(s.vertex_offset, 80u);
    EXPECT_EQ(s.index_buffer, indices.get());
    EXPECT_EQ(s.vertex_constants[1], constants.get());
    EXPECT_EQ(s.pixel_constants[1], constants.get());
    EXPECT_EQ(s.geometry_constants[1], nullptr);
    EXPECT_EQ(s.textures[2], nullptr);
    EXPECT_EQ(s.textures[3], colour.get());
    EXPECT_EQ(s.samplers[1], sampler.get());

    const auto& contents = static_cast<RecordingBuffer&>(*constants).contents;
    EXPECT_EQ(std::vector<std::uint8_t>(contents.begin() + 12, contents.end()), bytes);

    // Layer 0 of the colour target: the rectangle cleared red over (1..2, 0);
    // its first two texels copied into the staging texture, whose texel
    // (3, 1) was written by the update.
    std::vector<std::uint8_t> read;
    // The rows are copied out inside the callback. The expected 32 bytes also require a pitch of
    // 16, four texels without padding.
    device.read_texture(
        *staging, 0,
        [&](const std::uint8_t* rows, std::uint32_t pitch) { read.assign(rows, rows + pitch * 2); },
        "Read");
    // Texel 0 of the copied pair lies outside the red rectangle and stays zero; texel 1 is red.
    const std::vector<std::uint8_t> expected = {
        0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0,  //
        0, 0, 0, 0, 0,   0, 0, 0,   0, 0, 0, 0, 1, 2, 3, 4,
    };
    EXPECT_EQ(read, expected);
}

TEST(CommandRecording, ClearTargetRunsOneClearOfTheFirstLayer) {
    RecordingDevice device;
    TextureDesc desc;
    desc.width = 2;
    desc.height = 1;
    desc.array_layers = 2;
    desc.bind = bind_render_target;
    auto target = device.create_texture(desc, nullptr, {"back buffer"});
    // Each layer is 2 x 1 texels of 4 bytes, so 8 bytes; the clear must leave the second layer's
    // zeros alone.
    device.clear_target(*target, {1.0f, 0.0f, 0.0f, 1.0f});
    const auto& texture = static_cast<const RecordingTexture&>(*target);
    EXPECT_EQ(texture.subresources[0], (std::vector<std::uint8_t>{255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(texture.subresources[1], std::vector<std::uint8_t>(8, 0));  // the second layer
    // A second clear replaces the first one's pixels, so nothing of the red may remain.
    device.clear_target(*target, {0.0f, 0.0f, 0.0f, 1.0f});
    EXPECT_EQ(texture.subresources[0], (std::vector<std::uint8_t>{0, 0, 0, 255, 0, 0, 0, 255}));
}

TEST(CommandRecording, CountsBeyondARecordAreRefused) {
    CommandList list;
    // Null entries are enough here, because the length is refused before an element matters.
    Texture* three[3] = {};
    Buffer* five[5] = {};
    const ClearRect rects[3] = {};
    EXPECT_EQ(tovik::test::error_of([&] { record_set_targets(list, three, {}, nullptr); }),
              "gfx: at most 2 colour targets fit one command.");
    EXPECT_EQ(tovik::test::error_of([&] { record_set_constant_buffers(list, 0, five, stage_pixel); }),
              "gfx: at most 4 constant buffers fit one command.");
    RecordingDevice device;
    TextureDesc desc;
    desc.width = desc.height = 2;
    desc.bind = bind_render_target;
    auto target = device.create_texture(desc, nullptr, {"target"});
    EXPECT_EQ(tovik::test::error_of([&] { record_clear_rects(list, *target, {}, rects); }),
              "gfx: at most 2 clear rectangles fit one command.");
    // The refusals must come before anything is appended, or a half-filled record would stay in
    // the list.
    EXPECT_TRUE(list.commands.empty());
}

}  // namespace
}  // namespace tovik::gfx

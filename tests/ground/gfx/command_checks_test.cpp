/*
 * Feeds hand-built command records to the checker and compares the exact error text, then reads
 * two valid records back through their accessors. The records refer to resources by raw pointer
 * and to bulk data by byte offset into the list's payload, so both the resource set and the list
 * must stay alive and unchanged until the checks run. The table is built by editing one record
 * step by step: a case inherits what the cases before it left in the fields, up to the next fresh
 * record. Reordering cases can therefore change what they test.
 */
#include "command_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "error_text.h"
#include "recording_device.h"

namespace tovik::gfx {
namespace {

// Returns the byte offset at which the first value landed, which is what a record stores to point
// at its data.
std::uint32_t put_u32s(CommandList& list, std::vector<std::uint32_t> values) {
    return list.append_payload(values.data(), values.size() * 4);
}

// One small resource per property the checks look at: bind flag, size, format, layer count and
// kind of object. The device is declared first, so it is built before the resources it creates and
// destroyed after them.
struct Resources {
    RecordingDevice device;
    std::shared_ptr<Texture> target;      // 8 x 8 RGBA, render target + sampled, 2 layers
    std::shared_ptr<Texture> sampled;     // 4 x 4 RGBA, sampled only
    std::shared_ptr<Texture> depth;       // 8 x 8 depth
    std::shared_ptr<Texture> bc1;         // 8 x 8 BC1, 2 mips
    std::shared_ptr<Texture> r8;          // 8 x 8 one channel
    std::shared_ptr<Buffer> vertices;     // 64 bytes, vertex
    std::shared_ptr<Buffer> constants;    // 32 bytes, constant
    std::shared_ptr<SamplerState> sampler;
    std::shared_ptr<BlendState> blend;

    Resources() {
        TextureDesc desc;
        desc.width = 8;
        desc.height = 8;
        desc.array_layers = 2;
        desc.bind = bind_render_target | bind_sampled;
        target = device.create_texture(desc, nullptr, {"target", "target view", "sampled view"});
        // Resetting the description keeps the two layers and the render-target flag from leaking
        // into the next texture.
        desc = {};
        desc.width = desc.height = 4;
        desc.bind = bind_sampled;
        sampled = device.create_texture(desc, nullptr, {"sampled"});
        desc = {};
        desc.width = desc.height = 8;
        desc.format = format_d24s8;
        desc.bind = bind_depth;
        depth = device.create_texture(desc, nullptr, {"depth"});
        desc = {};
        desc.width = desc.height = 8;
        desc.mip_levels = 2;
        desc.format = format_bc1;
        desc.bind = bind_sampled;
        bc1 = device.create_texture(desc, nullptr, {"bc1"});
        desc = {};
        desc.width = desc.height = 8;
        desc.format = format_r8;
        desc.bind = bind_sampled;
        r8 = device.create_texture(desc, nullptr, {"r8"});
        vertices = device.create_buffer({64, usage_default, bind_vertex}, nullptr, "vertices");
        constants = device.create_buffer({32, usage_default, bind_constant}, nullptr, "constants");
        sampler = device.create_sampler_state({}, "sampler");
        blend = device.create_blend_state({}, "blend");
    }
};

TEST(CommandChecks, RejectsUntrustedRecordsWithAClearMessage) {
    Resources r;
    CommandList list;
    // Five boxes of 24 bytes follow these 40, so the payload ends at 160. The messages below quote
    // that size, and another append would change them.
    list.payload.resize(40);  // bytes 0..39
    // A box is six words: the x, y and z where it starts, then the x, y and z just past its end.
    const std::uint32_t box_8x8 = put_u32s(list, {0, 0, 0, 8, 8, 1});           // at 40
    const std::uint32_t box_inverted = put_u32s(list, {4, 0, 0, 2, 4, 1});      // at 64
    const std::uint32_t box_outside = put_u32s(list, {0, 0, 0, 9, 4, 1});       // at 88
    const std::uint32_t box_unaligned = put_u32s(list, {2, 0, 0, 8, 4, 1});     // at 112
    const std::uint32_t box_2x2 = put_u32s(list, {0, 0, 0, 2, 2, 1});           // at 136

    struct Case {
        const char* name;
        Command command;
        const char* message;  // "" passes
    };
    auto make = [](CommandKind kind) {
        Command c;
        c.kind = kind;
        return c;
    };
    std::vector<Case> cases;
    // Takes the record by value, so later edits to the shared record leave the stored cases alone.
    auto add = [&](const char* name, Command c, const char* message) {
        cases.push_back({name, c, message});
    };

    Command c = make(CommandKind::update_buffer);
    c.resources[0] = r.constants.get();
    // For a buffer update b is the source offset in the payload and c the byte count: bytes 8 to
    // 40 are read, and 32 bytes fill the buffer exactly.
    c.b = 8;
    c.c = 32;
    add("update within payload and buffer", c, "");
    c.b = 160;  // 160 + 32 > 160
    add("update bytes past the payload", c,
        "gfx: a update_buffer command reads bytes 160 to 192 of a payload of 160.");
    // In 32 bits 4294967280 + 32 wraps to 16 and would look valid, so the end has to be computed
    // in a wider type.
    c.b = 0xFFFFFFF0u;
    add("update offset wrapping past 4 GiB", c,
        "gfx: a update_buffer command reads bytes 4294967280 to 4294967312 of a payload of 160.");
    c.b = 0;
    // With this flag d is the destination offset: 16 + 32 = 48 runs past the 32-byte buffer, while
    // the source range stays valid.
    c.flags = update_at_offset_flag;
    c.d = 16;
    add("update past the buffer's end", c,
        "gfx: a update_buffer command writes bytes 16 to 48 of a buffer of 32.");
    c = make(CommandKind::update_buffer);
    add("update without a buffer", c, "gfx: a update_buffer command needs a buffer in resources[0].");
    c.resources[0] = r.sampled.get();
    add("update of a texture", c,
        "gfx: a update_buffer command holds something other than a buffer in resources[0].");

    c = make(CommandKind::clear_rects);
    c.resources[0] = r.target.get();
    c.count = 2;
    // Two rectangles of 16 bytes each occupy bytes 8 to 40.
    c.d = 8;
    add("two rectangles in the payload", c, "");
    c.d = 140;  // needs 32 bytes, 20 left
    add("rectangles past the payload", c,
        "gfx: a clear_rects command reads bytes 140 to 172 of a payload of 160.");
    // Three rectangles need 48 bytes from offset 0, which the payload has, so the count limit
    // alone can refuse this.
    c.count = 3;
    c.d = 0;
    add("three rectangles", c, "gfx: a clear_rects command clears more than 2 rectangles.");

    c = make(CommandKind::update_texture);
    c.resources[0] = r.target.get();
    c.e = box_8x8;
    c.b = 0;
    // The pitch equals one row, 8 texels of 4 bytes, and eight such rows make 256 bytes.
    c.c = 32;
    add("8 x 8 texels need 256 bytes", c,
        "gfx: a update_texture command reads bytes 0 to 256 of a payload of 160.");
    // Two texels make an 8-byte row, so a pitch of 8 is the smallest allowed and the two rows read
    // 16 bytes.
    c.e = box_2x2;
    c.c = 8;
    add("2 x 2 texels at pitch 8", c, "");
    c.c = 4;
    add("row pitch below a row", c,
        "gfx: a update_texture command has a row pitch of 4 below the 8 bytes of a row.");
    c.c = 8;
    c.e = box_inverted;
    add("inverted box", c, "gfx: a update_texture command has an inverted destination box.");
    c.e = box_outside;
    add("box outside", c, "gfx: a update_texture command has a destination box outside the texture.");
    // The box itself lives in the payload and needs its own range check before it is read: 150 +
    // 24 = 174.
    c.e = 150;
    add("box past the payload", c,
        "gfx: a update_texture command reads bytes 150 to 174 of a payload of 160.");
    c.resources[0] = r.bc1.get();
    // BC1 stores blocks of 4 x 4 texels. The box starts at x = 2, inside a block, although its far
    // edges at 8 and 4 are aligned.
    c.e = box_unaligned;
    add("block box off the block edge", c,
        "gfx: a update_texture command has a destination box that does not start on a block edge.");

    c = make(CommandKind::set_targets);
    c.count = 1;
    c.resources[0] = r.target.get();
    // Slots 0 and 1 of the resources hold colour targets and slot 2 the depth target. Layers count
    // from 0, so 1 is the last of two.
    c.layers[0] = 1;
    c.resources[2] = r.depth.get();
    add("layer 1 of two with depth", c, "");
    c.layers[0] = 2;
    add("layer 2 of two", c, "gfx: a set_targets command names array layer 2 of a texture with 2.");
    c.layers[0] = 0;
    c.count = 3;
    add("three targets", c, "gfx: a set_targets command sets more than 2 colour targets.");
    c.count = 1;
    c.resources[0] = r.sampled.get();
    add("target without the bind flag", c,
        "gfx: a set_targets command uses a texture made without the render-target bind flag.");
    c.resources[0] = r.target.get();
    c.resources[2] = r.target.get();
    add("colour texture as depth", c,
        "gfx: a set_targets command uses a texture made without the depth bind flag.");
    c.count = 0;
    c.resources[2] = r.depth.get();
    add("depth only", c, "");

    c = make(CommandKind::set_constant_buffers);
    // The first slot is a and count says how many follow, here slots 2 and 3. The second resource
    // stays null, which is accepted as an empty binding.
    c.a = 2;
    c.count = 2;
    c.flags = stage_vertex;
    c.resources[0] = r.constants.get();
    add("slots 2 and 3, one null", c, "");
    c.a = 3;
    add("slots 3 and 4", c, "gfx: a set_constant_buffers command binds slots beyond 3.");
    c.a = 0;
    // Slots 0 to 4 would also run beyond slot 3, so the expected text fixes that the count is
    // tested before the slot range.
    c.count = 5;
    add("five buffers", c, "gfx: a set_constant_buffers command binds more than 4 resources.");
    c.count = 1;
    c.resources[0] = r.vertices.get();
    add("vertex buffer as constants", c,
        "gfx: a set_constant_buffers command uses a buffer made without the constant bind flag.");

    c = make(CommandKind::set_textures);
    // 0xFFFFFFFF + 1 wraps to 0 in 32 bits and would pass a plain end-of-range test.
    c.a = 0xFFFFFFFFu;
    c.count = 1;
    add("slot wrapping", c, "gfx: a set_textures command binds slots beyond 3.");
    c.a = 0;
    c.resources[0] = r.sampler.get();
    add("sampler as texture", c,
        "gfx: a set_textures command holds something other than a texture in resources[0].");

    c = make(CommandKind::set_sampler);
    c.a = 2;
    add("sampler slot 2", c, "gfx: a set_sampler command binds sampler slot 2.");
    // Slot 1 is valid, so the check gets as far as the kind of object.
    c.a = 1;
    c.resources[0] = r.blend.get();
    add("blend state as sampler", c,
        "gfx: a set_sampler command holds something other than a sampler state in resources[0].");

    c = make(CommandKind::set_blend);
    c.resources[0] = r.sampler.get();
    add("sampler as blend state", c,
        "gfx: a set_blend command holds something other than a blend state in resources[0].");

    c = make(CommandKind::set_program);
    c.program = 13;
    add("program 13", c, "gfx: a set_program command selects program 13, which does not exist.");
    // Program 12 is the highest accepted, next to the refused 13.
    c.program = 12;
    add("program 12", c, "");

    c = make(CommandKind::set_vertex_buffer);
    c.resources[0] = r.constants.get();
    add("constants as vertices", c,
        "gfx: a set_vertex_buffer command uses a buffer made without the vertex bind flag.");
    c = make(CommandKind::set_index_buffer);
    c.resources[0] = r.vertices.get();
    add("vertices as indices", c,
        "gfx: a set_index_buffer command uses a buffer made without the index bind flag.");

    c = make(CommandKind::copy_texture);
    c.resources[0] = r.target.get();
    c.resources[1] = r.sampled.get();
    add("copy between shapes", c, "gfx: a copy_texture command copies between textures of different shapes.");

    c = make(CommandKind::copy_region);
    c.resources[0] = r.target.get();
    c.resources[1] = r.sampled.get();
    // The destination corner is (c, d): 4 + 4 = 8 just reaches the edge of the 8 x 8 target, and 5
    // + 4 = 9 misses it.
    c.c = 4;
    c.d = 4;
    add("whole 4 x 4 into the corner", c, "");
    c.c = 5;
    add("whole 4 x 4 one past", c, "gfx: a copy_region command has a destination box outside the texture.");
    // Adding the width of 4 wraps to 2 in 32 bits, which would seem to lie inside the target.
    c.c = 0xFFFFFFFEu;
    add("destination x wrapping", c,
        "gfx: a copy_region command has a destination box outside the texture.");
    c.c = 0;
    // Source subresources are chosen by e and destination ones by b. The two-layer target has 0
    // and 1, the sampled texture just 0.
    c.e = 1;
    add("source subresource 1 of 1", c,
        "gfx: a copy_region command names a source subresource the texture does not have.");
    c.e = 0;
    c.b = 2;
    add("destination subresource 2 of 2", c,
        "gfx: a copy_region command names a destination subresource the texture does not have.");
    c.b = 0;
    c.flags = copy_box_flag;
    // With the box flag a is the payload offset of the source box; its right edge of 9 exceeds the
    // 4-texel source.
    c.a = box_outside;
    add("source box outside", c, "gfx: a copy_region command has a source box outside the texture.");
    // The box still reaches x = 9, outside this 8 x 8 texture too, so the expected text fixes that
    // formats are compared before the source box.
    c.resources[1] = r.r8.get();
    add("different formats", c, "gfx: a copy_region command copies between different formats.");

    c = make(static_cast<CommandKind>(22));
    add("kind 22", c, "gfx: a command of unknown kind 22 was recorded.");

    // The trace names the failing case, and EXPECT lets the remaining cases run.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(tovik::test::error_of([&] { check_command(test.command, list); }), test.message);
    }
}

TEST(CommandChecks, AccessorsReadWhatTheRecordPointsAt) {
    Resources r;
    CommandList list;
    const std::int32_t rects[] = {-1, 2, 3, 4, 5, 6, 7, 8};
    Command c;
    c.kind = CommandKind::clear_rects;
    c.resources[0] = r.target.get();
    c.count = 2;
    c.d = list.append_payload(rects, sizeof rects);
    const ClearRects read = clear_rects_of(c, list);
    ASSERT_EQ(read.count, 2);
    // A negative left edge must survive the trip through the payload, so the coordinates are read
    // as signed.
    EXPECT_EQ(read.rects[0].left, -1);
    EXPECT_EQ(read.rects[1].bottom, 8);

    // A block-compressed update: an 8 x 4 box is two blocks wide and one
    // high, 16 bytes in one row.
    list.payload.clear();
    c = {};
    c.kind = CommandKind::update_texture;
    c.resources[0] = r.bc1.get();
    c.e = put_u32s(list, {0, 4, 0, 8, 8, 1});
    // The box takes bytes 0 to 24, so the texels start at 24 and the payload ends at 40.
    c.b = static_cast<std::uint32_t>(list.payload.size());
    list.payload.resize(list.payload.size() + 16);
    c.c = 16;
    const TextureUpdate update = texture_update_of(c, list);
    EXPECT_EQ(update.rows, 1u);
    EXPECT_EQ(update.row_bytes, 16u);
    EXPECT_EQ(update.texels.size(), 16u);
    EXPECT_EQ(update.box.top, 4u);
}

}  // namespace
}  // namespace tovik::gfx

// Textures on a real device: every format goes up and comes back byte for
// byte, at every mip, through initial data, box uploads and region copies.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "command_checks.h"
#include "error_text.h"
#include "vulkan_resources.h"
#include "vulkan_test_support.h"

namespace tovik::gfx::vulkan {
namespace {

using testing_support::VulkanDeviceTest;

// Repeatable noise: the same size and seed give the same bytes, so a failure can be reproduced,
// while another seed gives other bytes and makes misplaced data show. The arithmetic wraps modulo
// 2^32, which unsigned types define. With seed 0, x starts at 1, becomes 1015568748, and the first
// byte is its top eight bits, 60.
std::vector<std::uint8_t> pattern(std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {
        x = x * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        b = static_cast<std::uint8_t>(x >> 24);
    }
    return bytes;
}

// One mip's rows laid out at `pitch`, and the same rows tightly packed.
struct MipData {
    std::vector<std::uint8_t> padded;
    std::vector<std::uint8_t> packed;
    std::uint32_t pitch = 0;
};

// Builds the upload form and the expected read-back form of one mip from the same noise. For rgba8
// at 12 x 8 with pad 8, a row is 48 bytes and the pitch 56, so packed holds 384 bytes and padded 7
// * 56 + 48 = 440. The height has to give at least one row, since rows - 1 is unsigned.
MipData mip_data(std::uint8_t format, std::uint32_t width, std::uint32_t height, std::uint32_t pad,
                 std::uint32_t seed) {
    MipData m;
    const auto row_bytes = static_cast<std::size_t>(format_row_bytes(format, width));
    const std::uint32_t rows = format_rows(format, height);
    m.pitch = static_cast<std::uint32_t>(row_bytes) + pad;
    m.packed = pattern(row_bytes * rows, seed);
    // The last row ends where its texels end: nothing past it may be read.
    m.padded.assign(std::size_t{m.pitch} * (rows - 1) + row_bytes, 0xEE);
    // Only the texels are overwritten; the 0xEE filler stays between rows, so an upload that
    // ignores the pitch brings it into the read-back and fails the comparison.
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::memcpy(m.padded.data() + std::size_t{r} * m.pitch, m.packed.data() + r * row_bytes,
                    row_bytes);
    }
    return m;
}

// Puts the box and its texels into the payload of `list` and returns the command without pushing
// it. The caller has to push it to that same list, because the payload it refers to lives there.
Command box_update(Texture& texture, CommandList& list, const TextureBox& box,
                   const std::vector<std::uint8_t>& box_texels, std::uint32_t pitch) {
    Command c;
    c.kind = CommandKind::update_texture;
    c.resources[0] = &texture;
    // These are edges, not sizes: {1, 2, 0, 4, 5, 1} is a box 3 texels wide, 3 high and 1 deep.
    const std::uint32_t values[6] = {box.left, box.top, box.front, box.right, box.bottom, box.back};
    c.e = list.append_payload(values, sizeof values);
    c.b = list.append_payload(box_texels.data(), box_texels.size());
    c.c = pitch;
    return c;
}

TEST_F(VulkanDeviceTest, EveryFormatUploadsAndReadsBackAtEveryMip) {
    struct Case {
        std::uint8_t format;
        std::uint32_t pad;  // bytes of padding per row, a whole number of texels
    };
    // The padding is two texels for rgba8, three for r8, one for r32f and one block for each of
    // the two block formats; bgra8 covers rows without padding.
    const Case cases[] = {
        {format_rgba8, 8}, {format_bgra8, 0}, {format_r8, 3},
        {format_r32f, 4},  {format_bc1, 8},   {format_bc3, 16},
    };
    for (const Case& c : cases) {
        TextureDesc desc;
        // The mips are 12 x 8, 6 x 4 and 3 x 2. For the 4 x 4 block formats the second needs a
        // partly covered block in its width, and the last is smaller than a block yet still takes
        // a whole one.
        desc.width = 12;
        desc.height = 8;
        desc.mip_levels = 3;
        desc.format = c.format;
        desc.bind = bind_sampled;
        std::vector<MipData> mips;
        std::vector<SubresourceData> initial;
        for (std::uint32_t mip = 0; mip < desc.mip_levels; ++mip) {
            // The seed differs for each mip of each format, so data from the wrong mip cannot pass
            // for the right one.
            mips.push_back(mip_data(c.format, mip_extent(desc.width, mip),
                                    mip_extent(desc.height, mip), c.pad, c.format * 10 + mip));
        }
        // The entries are bare pointers into `mips`, listed from mip 0 down, so `mips` has to stay
        // alive and unchanged until create_texture has taken the data.
        for (const MipData& m : mips) initial.push_back({m.padded.data(), m.pitch});
        auto texture = device->create_texture(desc, initial.data(), {"Format texture"});
        for (std::uint32_t mip = 0; mip < desc.mip_levels; ++mip) {
            EXPECT_EQ(read_subresource(*texture, mip), mips[mip].packed)
                << "format " << int(c.format) << " mip " << mip;
        }
    }
}

TEST_F(VulkanDeviceTest, ArrayWithDataGetsLayerZeroFromItAndOtherLayersBlack) {
    TextureDesc desc;
    desc.width = 4;
    desc.height = 4;
    desc.array_layers = 3;
    desc.format = format_rgba8;
    desc.bind = bind_sampled;
    const MipData data = mip_data(format_rgba8, 4, 4, 0, 7);
    const SubresourceData initial{data.padded.data(), data.pitch};
    // One entry is passed for three layers; reading an entry per layer would run past `initial`.
    auto texture = device->create_texture(desc, &initial, {"Array texture"});
    EXPECT_EQ(read_subresource(*texture, 0), data.packed);
    // A layer is 4 x 4 texels of 4 bytes, so 64 bytes, and alpha is expected to be zero as well as
    // the colours.
    EXPECT_EQ(read_subresource(*texture, 1), std::vector<std::uint8_t>(64, 0));
    EXPECT_EQ(read_subresource(*texture, 2), std::vector<std::uint8_t>(64, 0));
}

TEST_F(VulkanDeviceTest, BoxUploadsLandInTheirBoxAndRegionCopiesWhereTheySay) {
    struct Case {
        std::uint8_t format;
        TextureBox box;
        std::uint32_t pad;
    };
    // The rgba8 box lies off the left and top edges, and the r8 box touches the right edge with an
    // odd width of 5. Block boxes start and end on multiples of 4: the bc1 box is the right column
    // of blocks, the bc3 box the bottom row.
    const Case cases[] = {
        {format_rgba8, {1, 2, 0, 4, 5, 1}, 4},
        {format_r8, {3, 0, 0, 8, 2, 1}, 5},
        {format_bc1, {4, 0, 0, 8, 8, 1}, 8},
        {format_bc3, {0, 4, 0, 8, 8, 1}, 0},
    };
    for (const Case& c : cases) {
        TextureDesc desc;
        desc.width = 8;
        desc.height = 8;
        desc.format = c.format;
        desc.bind = bind_sampled;
        // The base uses seed 3 and the box seed 4, so texels the upload missed, or wrote outside
        // the box, differ from the model.
        const MipData base = mip_data(c.format, 8, 8, 0, 3);
        const SubresourceData initial{base.padded.data(), base.pitch};
        auto texture = device->create_texture(desc, &initial, {"Box texture"});
        const MipData box = mip_data(c.format, c.box.right - c.box.left, c.box.bottom - c.box.top,
                                     c.pad, 4);
        CommandList list;
        // box_update runs before push, so the payload is already in the list when the command that
        // refers to it is added.
        list.push(box_update(*texture, list, c.box, box.padded, box.pitch));
        device->execute(list);

        // The model: the base image with the box's rows written over it.
        const FormatLayout layout = format_layout(c.format);
        std::vector<std::uint8_t> expected = base.packed;
        const auto row_bytes = static_cast<std::size_t>(format_row_bytes(c.format, 8));
        const auto box_row = static_cast<std::size_t>(format_row_bytes(c.format, c.box.right - c.box.left));
        for (std::uint32_t r = 0; r < format_rows(c.format, c.box.bottom - c.box.top); ++r) {
            // Texel positions are divided by the block size before they become byte offsets. The
            // rgba8 box starts at 2 * 32 + 1 * 4 = 68 and copies 12 bytes a row; the bc3 box
            // starts at row 4 / 4 = 1 of 32 bytes, so at byte 32.
            std::memcpy(expected.data() + (c.box.top / layout.block + r) * row_bytes +
                            c.box.left / layout.block * layout.unit_bytes,
                        box.packed.data() + r * box_row, box_row);
        }
        EXPECT_EQ(read_subresource(*texture, 0), expected) << "format " << int(c.format);

        // The box copied to the top-left corner of a staging texture.
        TextureDesc staging_desc = desc;
        staging_desc.usage = usage_staging;
        staging_desc.bind = 0;
        auto staging = device->create_texture(staging_desc, nullptr, {"Region staging"});
        CommandList copy_list;
        Command copy;
        copy.kind = CommandKind::copy_region;
        // The destination comes first and the source second.
        copy.resources = {staging.get(), texture.get(), nullptr, nullptr};
        copy.flags = copy_box_flag;
        const std::uint32_t values[6] = {c.box.left, c.box.top, 0, c.box.right, c.box.bottom, 1};
        copy.a = copy_list.append_payload(values, sizeof values);
        copy_list.push(copy);
        device->execute(copy_list);
        std::vector<std::uint8_t> corner;
        device->read_texture(*staging, 0,
                             [&](const std::uint8_t* rows, std::uint32_t pitch) {
                                 // Only the rows and bytes the box covers are collected; the rest
                                 // of the staging texture was given no data, so nothing is
                                 // expected of it.
                                 for (std::uint32_t r = 0;
                                      r < format_rows(c.format, c.box.bottom - c.box.top); ++r) {
                                     corner.insert(corner.end(), rows + r * pitch,
                                                   rows + r * pitch + box_row);
                                 }
                             },
                             "Read the region");
        // The box came from padded rows and has passed through an upload and a region copy; it
        // must still equal its packed form.
        EXPECT_EQ(corner, box.packed) << "format " << int(c.format);
    }
}

TEST_F(VulkanDeviceTest, ColourClearsFillOneLayerOfATarget) {
    TextureDesc desc;
    desc.width = 4;
    desc.height = 2;
    desc.array_layers = 2;
    desc.format = format_bgra8;
    desc.bind = bind_render_target | bind_sampled;
    auto target = device->create_texture(desc, nullptr, {"Clear target"});
    TextureDesc depth_desc;
    depth_desc.width = 4;
    depth_desc.height = 2;
    depth_desc.format = format_d24s8;
    depth_desc.bind = bind_depth;
    auto depth = device->create_texture(depth_desc, nullptr, {"Clear depth"});
    CommandList list;
    Command clear;
    clear.kind = CommandKind::clear_color;
    clear.resources[0] = target.get();
    // Only the second layer is named, so the first has to keep the zeros it reads as when created
    // without data.
    clear.layers[0] = 1;
    clear.values = {1.0f, 0.2f, 0.0f, 1.0f};
    list.push(clear);
    Command clear_depth;
    clear_depth.kind = CommandKind::clear_depth;
    clear_depth.resources[0] = depth.get();
    // Depth and stencil are cleared together. Their values are not read back here; this clear is
    // checked by running without an error and by the validation log in TearDown.
    clear_depth.flags = clear_depth_flag | clear_stencil_flag;
    clear_depth.values[0] = 1.0f;
    clear_depth.b = 0x7F;
    list.push(clear_depth);
    device->execute(list);
    EXPECT_EQ(read_subresource(*target, 0), std::vector<std::uint8_t>(32, 0));
    std::vector<std::uint8_t> blue_green_red_alpha;
    // The clear colour is given as red, green, blue, alpha, but bgra8 stores blue first: 0.0, 0.2,
    // 1.0, 1.0 become 0, 51, 255, 255, as 0.2 * 255 is 51. Eight texels make the 32 bytes of a
    // layer.
    for (int i = 0; i < 8; ++i) blue_green_red_alpha.insert(blue_green_red_alpha.end(), {0, 51, 255, 255});
    EXPECT_EQ(read_subresource(*target, 1), blue_green_red_alpha);
}

TEST_F(VulkanDeviceTest, BadTexturesAndReadsAreRefusedWithTheirMessage) {
    // This description is valid, as the creation below shows, so each bad copy of it is refused
    // for the one field it changes.
    TextureDesc target;
    target.width = 2;
    target.height = 2;
    target.bind = bind_render_target;
    auto render_target = device->create_texture(target, nullptr, {"Target"});
    TextureDesc staging_desc = target;
    staging_desc.usage = usage_staging;
    staging_desc.bind = 0;
    auto staging = device->create_texture(staging_desc, nullptr, {"Staging"});
    // Both pitches used below need at most 2 * 10 = 20 bytes for the two rows, so the pitch is at
    // fault and not the amount of data.
    const std::uint8_t bytes[64] = {};

    struct Case {
        const char* what;
        std::function<void()> action;
        const char* message;
    };
    // The actions capture by reference and run only in the loop below, while the textures and
    // bytes they use are still alive.
    const Case cases[] = {
        {"format 0",
         [&] {
             TextureDesc d = target;
             d.format = 0;
             device->create_texture(d, nullptr, {"Bad"});
         },
         "gfx vulkan: a texture of an unknown format"},
        {"format 8",
         [&] {
             TextureDesc d = target;
             d.format = 8;
             device->create_texture(d, nullptr, {"Bad"});
         },
         "gfx vulkan: a texture of an unknown format"},
        {"four samples",
         [&] {
             TextureDesc d = target;
             d.samples = 4;
             device->create_texture(d, nullptr, {"Bad"});
         },
         "gfx vulkan: multisampled textures are not supported"},
        {"read of a render target",
         [&] { device->read_texture(*render_target, 0, [](const std::uint8_t*, std::uint32_t) {}, "Read"); },
         "gfx vulkan: a read of a texture that is not a staging texture"},
        {"pitch shorter than a row",
         [&] {
             const SubresourceData short_rows{bytes, 4};
             device->create_texture(target, &short_rows, {"Bad"});
         },
         "gfx vulkan: a texture row pitch shorter than a row or not a whole number of texels"},
        {"pitch splitting a texel",
         [&] {
             const SubresourceData split{bytes, 10};
             device->create_texture(target, &split, {"Bad"});
         },
         "gfx vulkan: a texture row pitch shorter than a row or not a whole number of texels"},
        {"no texels",
         [&] {
             TextureDesc d = target;
             d.width = 0;
             device->create_texture(d, nullptr, {"Bad"});
         },
         "gfx vulkan: a texture without texels"},
    };
    // The whole message is compared, so rewording one in the back end means changing it here too;
    // `what` names the case that failed.
    for (const Case& c : cases) EXPECT_EQ(tovik::test::error_of(c.action), c.message) << c.what;
    // This read is of a real staging texture, so it gets past the staging check and fails on its
    // subresource index; only the exception type is checked.
    EXPECT_THROW(device->read_texture(*staging, 1, [](const std::uint8_t*, std::uint32_t) {}, "Read"),
                 std::out_of_range);
}

}  // namespace
}  // namespace tovik::gfx::vulkan

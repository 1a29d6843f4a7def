// Copying a platform decoder's NV12 or planar picture buffer into a frame:
// display areas, odd sizes, pitches wider than the picture, and the refusals
// of bottom-up and short buffers.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform_picture.h"

namespace {

using tovik::movie::apply_display_area;
using tovik::movie::copy_platform_picture;
using tovik::movie::MovieFrame;
using tovik::movie::PlatformPictureLayout;

// A buffer whose every byte says where it is: luma (row * 7 + column) & 0x7F,
// chroma 0x80 | ((row * 5 + column) & 0x7F) counted within the chroma area.
std::vector<std::uint8_t> marked_buffer(std::size_t pitch, std::size_t height, bool nv12) {
    // Rounded up, so an odd height of 479 gives 240 chroma rows and the last luma row still has
    // chroma.
    const std::size_t chroma_rows = (height + 1) / 2;
    std::vector<std::uint8_t> bytes(pitch * height + chroma_rows * pitch);
    for (std::size_t r = 0; r < height; ++r) {
        for (std::size_t c = 0; c < pitch; ++c) {
            // Luma marks stay below 0x80 and chroma marks start there, so a sample read from the
            // wrong area fails its check.
            bytes[r * pitch + c] = static_cast<std::uint8_t>((r * 7 + c) & 0x7F);
        }
    }
    // A planar buffer's two chroma planes are marked as one run of rows, so Cr starts at row
    // chroma_rows and not at 0. The copy test relies on this in cr_mark.
    const std::size_t rows = nv12 ? chroma_rows : chroma_rows * 2;
    const std::size_t row_bytes = nv12 ? pitch : pitch / 2;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < row_bytes; ++c) {
            bytes[pitch * height + r * row_bytes + c] =
                static_cast<std::uint8_t>(0x80 | ((r * 5 + c) & 0x7F));
        }
    }
    return bytes;
}

TEST(PlatformPicture, CopiesTheVisibleAreaOfNv12AndPlanarBuffers) {
    struct Case {
        const char* name;
        bool nv12;
        int buffer_width, buffer_height, pitch;
        int area_x, area_y, area_width, area_height;  // width 0: no area
        int width, height, crop_x, crop_y;
    };
    // An offset is rounded down to even, (3, 5) to (2, 4), which keeps it on a whole chroma
    // sample, while the 40x30 size stays. An area reaching past the buffer is cut to what is left:
    // 64 - 8 = 56 columns and 48 - 2 = 46 rows.
    const Case cases[] = {
        {"1920x1088 shown as 1920x1080", true, 1920, 1088, 1920, 0, 0, 1920, 1080, 1920, 1080, 0,
         0},
        {"odd 719x479 NV12", true, 719, 479, 720, 0, 0, 0, 0, 719, 479, 0, 0},
        {"odd 719x479 planar", false, 719, 479, 720, 0, 0, 0, 0, 719, 479, 0, 0},
        {"odd offsets round down to even", true, 64, 48, 64, 3, 5, 40, 30, 40, 30, 2, 4},
        {"an area past the buffer is cut", false, 64, 48, 96, 8, 2, 100, 100, 56, 46, 8, 2},
        {"an offset below 1 counts as 0", false, 32, 16, 32, 0, 0, 30, 14, 30, 14, 0, 0},
    };
    for (const Case& c : cases) {
        PlatformPictureLayout layout;
        layout.nv12 = c.nv12;
        layout.buffer_width = c.buffer_width;
        layout.buffer_height = c.buffer_height;
        layout.width = c.buffer_width;
        layout.height = c.buffer_height;
        layout.stride = c.pitch;
        EXPECT_EQ(apply_display_area(layout, c.area_x, c.area_y, c.area_width, c.area_height),
                  c.area_width > 0)
            << c.name;
        EXPECT_EQ(layout.width, c.width) << c.name;
        EXPECT_EQ(layout.height, c.height) << c.name;
        EXPECT_EQ(layout.crop_x, c.crop_x) << c.name;
        EXPECT_EQ(layout.crop_y, c.crop_y) << c.name;

        const std::vector<std::uint8_t> buffer = marked_buffer(c.pitch, c.buffer_height, c.nv12);
        // The length is optional, and the frame must come out the same whether or not it is given.
        for (const bool with_length : {true, false}) {
            MovieFrame frame;
            frame.type = 'P';
            const std::optional<std::uint64_t> length =
                with_length ? std::optional<std::uint64_t>(buffer.size()) : std::nullopt;
            copy_platform_picture(layout, buffer.data(), c.pitch, length, frame);
            ASSERT_EQ(frame.width, c.width) << c.name;
            ASSERT_EQ(frame.height, c.height) << c.name;
            EXPECT_EQ(frame.type, 'I');
            const int cw = (c.width + 1) / 2;
            const int ch = (c.height + 1) / 2;
            // The frame's planes carry no row padding, so 719x479 from 720-byte rows gives 719 *
            // 479 luma bytes. The sizes are ASSERTs because the loops below index into these
            // planes.
            ASSERT_EQ(frame.y.size(), std::size_t(c.width) * c.height) << c.name;
            ASSERT_EQ(frame.cb.size(), std::size_t(cw) * ch) << c.name;
            ASSERT_EQ(frame.cr.size(), std::size_t(cw) * ch) << c.name;
            // Luma is sampled on a coarse grid; max(1, ...) keeps a small picture from giving a
            // step of 0, which would never end the loop.
            for (int r = 0; r < c.height; r += std::max(1, c.height / 7)) {
                for (int x = 0; x < c.width; x += std::max(1, c.width / 9)) {
                    ASSERT_EQ(frame.y[r * c.width + x], ((r + c.crop_y) * 7 + x + c.crop_x) & 0x7F)
                        << c.name << " luma " << r << "," << x;
                }
            }
            // Taken from the buffer's height, not the picture's, because Cr lies behind the whole
            // Cb plane: the 46-row picture has 23 chroma rows, but in its 48-row buffer Cr starts
            // after 24.
            const int chroma_rows = (c.buffer_height + 1) / 2;
            for (int r = 0; r < ch; ++r) {
                for (int x = 0; x < cw; ++x) {
                    const int row = c.crop_y / 2 + r;
                    int cb_mark, cr_mark;
                    if (c.nv12) {
                        // Cb and Cr alternate within a row, so Cb sits at an even byte and its Cr
                        // right after it. With crop_x 2, x = 1 gives bytes 4 and 5.
                        const int col = c.crop_x / 2 * 2 + 2 * x;
                        cb_mark = 0x80 | ((row * 5 + col) & 0x7F);
                        cr_mark = 0x80 | ((row * 5 + col + 1) & 0x7F);
                    } else {
                        // Each plane holds one byte per sample. With a crop of (8, 2) the first
                        // sample is row 1, column 4: Cb is 0x80 | 9 = 0x89, and Cr, 24 rows
                        // further on, is 0x80 | (129 & 0x7F) = 0x81.
                        const int col = c.crop_x / 2 + x;
                        cb_mark = 0x80 | ((row * 5 + col) & 0x7F);
                        cr_mark = 0x80 | (((row + chroma_rows) * 5 + col) & 0x7F);
                    }
                    ASSERT_EQ(frame.cb[r * cw + x], cb_mark) << c.name << " cb " << r << "," << x;
                    ASSERT_EQ(frame.cr[r * cw + x], cr_mark) << c.name << " cr " << r << "," << x;
                }
            }
        }
    }
}

TEST(PlatformPicture, OddPicturesOnPlanesPaddedToEvenSizes) {
    PlatformPictureLayout layout;
    layout.nv12 = true;
    layout.buffer_width = layout.width = layout.stride = 719;
    layout.buffer_height = layout.height = 479;
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::uint64_t length;
        std::int32_t stride, plane_height;  // plane_height 0: kept
    };
    // The length gives the padding away: 720 * 480 * 3 / 2 = 518400 bytes fits an odd picture on
    // even planes, while 518401 leaves the stride at 719 and plane_height at 0. With only the
    // width odd, plane_height is still set.
    const Case cases[] = {
        {"719x479 on 720x480 planes", 719, 479, 720 * 480 * 3 / 2, 720, 480},
        {"719x480 on 720x480 planes", 719, 480, 720 * 480 * 3 / 2, 720, 480},
        {"a length of anything else", 719, 479, 720 * 480 * 3 / 2 + 1, 719, 0},
        {"even sizes are kept", 720, 480, 720 * 480 * 3 / 2, 720, 0},
    };
    for (const Case& c : cases) {
        layout.buffer_width = layout.width = layout.stride = c.width;
        layout.buffer_height = layout.height = c.height;
        const PlatformPictureLayout fitted = tovik::movie::fit_plain_buffer(layout, c.length);
        EXPECT_EQ(fitted.stride, c.stride) << c.name;
        EXPECT_EQ(fitted.plane_height, c.plane_height) << c.name;
        EXPECT_EQ(fitted.width, c.width) << c.name;
        EXPECT_EQ(fitted.height, c.height) << c.name;
    }
    // The copy then reads rows at the padded pitch and the chroma after the
    // padded height.
    layout.buffer_width = layout.width = layout.stride = 719;
    layout.buffer_height = layout.height = 479;
    const std::vector<std::uint8_t> buffer = marked_buffer(720, 480, true);
    ASSERT_EQ(buffer.size(), 720u * 480 * 3 / 2);
    const PlatformPictureLayout fitted = tovik::movie::fit_plain_buffer(layout, buffer.size());
    MovieFrame frame;
    copy_platform_picture(fitted, buffer.data(), fitted.stride, buffer.size(), frame);
    ASSERT_EQ(frame.width, 719);
    ASSERT_EQ(frame.cb.size(), 360u * 240);
    // The last pixel shows a wrong pitch clearly: stepping by 719 instead of 720 would be 478
    // bytes off here. The expected mark is 4064 & 0x7F = 96.
    EXPECT_EQ(frame.y[478 * 719 + 718], (478 * 7 + 718) & 0x7F);
    // The last chroma pair is bytes 718 and 719 of its row, marked 0xF9 and 0xFA. Byte 719 lies in
    // the padding column, past the 719 visible ones.
    EXPECT_EQ(frame.cb[239 * 360 + 359], 0x80 | ((239 * 5 + 718) & 0x7F));
    EXPECT_EQ(frame.cr[239 * 360 + 359], 0x80 | ((239 * 5 + 719) & 0x7F));
}

TEST(PlatformPicture, RefusesBottomUpAndShortBuffers) {
    PlatformPictureLayout layout;
    layout.nv12 = true;
    layout.buffer_width = layout.width = 32;
    layout.buffer_height = layout.height = 16;
    layout.stride = 32;
    const std::vector<std::uint8_t> buffer = marked_buffer(32, 16, true);
    struct Case {
        const char* name;
        bool nv12;
        std::int64_t pitch;
        std::uint64_t length;
        std::string error;
    };
    // Both layouts need 32 * 16 + 8 * 32 = 768 bytes, so 767 is refused for each. The last case
    // passes pitch 16 while layout.stride stays 32, so the refusal has to come from the pitch
    // argument.
    const Case cases[] = {
        {"negative pitch", true, -32, buffer.size(), "a bottom-up picture"},
        {"zero pitch", true, 0, buffer.size(), "a bottom-up picture"},
        {"NV12 one byte short", true, 32, 32 * 16 * 3 / 2 - 1, "a picture's buffer is short"},
        {"planar one byte short", false, 32, 32 * 16 + 8 * 32 - 1, "a picture's buffer is short"},
        {"pitch narrower than the picture", true, 16, buffer.size(), "a picture's buffer is short"},
    };
    for (const Case& c : cases) {
        layout.nv12 = c.nv12;
        MovieFrame frame;
        try {
            copy_platform_picture(layout, buffer.data(), c.pitch, c.length, frame);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.name;
        }
        // A refusal must come before any luma is stored, so the caller's frame is not left half
        // filled.
        EXPECT_TRUE(frame.y.empty()) << c.name;
    }
}

}  // namespace

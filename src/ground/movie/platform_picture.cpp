/*
 * Turns a decoder's raw NV12 or planar picture buffer into the separate Y, Cb and Cr planes of a
 * MovieFrame. One PlatformPictureLayout carries the geometry: apply_display_area narrows its
 * visible area, fit_plain_buffer may return a copy with a corrected stride and plane height, and
 * copy_platform_picture reads the result. The two adjusting functions only change numbers; the
 * bounds are checked in the copy, which throws before it touches the frame. Nothing is kept
 * between calls.
 */
#include "platform_picture.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tovik::movie {

// On false the layout is left exactly as it was. An offset past the buffer's edge can leave a
// width or height below 1 here, which copy_platform_picture then refuses.
bool apply_display_area(PlatformPictureLayout& layout, std::int32_t offset_x, std::int32_t offset_y,
                        std::int32_t area_width, std::int32_t area_height) {
    if (area_width <= 0 || area_height <= 0) {
        return false;
    }
    // Rounding down moves the area instead of widening it: offset 5 with width 100 shows columns 4
    // to 103. Negative offsets become 0.
    layout.crop_x = offset_x < 1 ? 0 : offset_x / 2 * 2;
    layout.crop_y = offset_y < 1 ? 0 : offset_y / 2 * 2;
    // Clamped to what remains right of and below the offset: a 1088-row buffer with offset 0 and
    // an area height of 1080 shows 1080 rows.
    layout.width = std::min(layout.buffer_width - layout.crop_x, area_width);
    layout.height = std::min(layout.buffer_height - layout.crop_y, area_height);
    return true;
}

PlatformPictureLayout fit_plain_buffer(const PlatformPictureLayout& layout, std::uint64_t length) {
    const std::int32_t even_width = layout.buffer_width + (layout.buffer_width & 1);
    const std::int32_t even_height = layout.buffer_height + (layout.buffer_height & 1);
    if (layout.buffer_width < 1 || layout.buffer_height < 1 ||
        (even_width == layout.buffer_width && even_height == layout.buffer_height)) {
        return layout;
    }
    // For 853x480 the even width is 854, so the padded length is 854 * 480 * 3 / 2 = 614,880
    // bytes. Only that exact length switches the layout. The product is taken in 64 bits so that
    // large sizes do not overflow.
    const std::uint64_t padded =
        static_cast<std::uint64_t>(even_width) * static_cast<std::uint64_t>(even_height) * 3 / 2;
    if (length != padded) {
        return layout;
    }
    PlatformPictureLayout fitted = layout;
    fitted.stride = even_width;
    fitted.plane_height = even_height;
    return fitted;
}

void copy_platform_picture(const PlatformPictureLayout& layout, const std::uint8_t* first_row,
                           std::int64_t pitch, std::optional<std::uint64_t> length,
                           MovieFrame& frame) {
    // Must come before the cast below, which would turn a negative pitch into a huge unsigned one.
    if (pitch <= 0) {
        throw std::runtime_error("a bottom-up picture");
    }
    const std::uint64_t p = static_cast<std::uint64_t>(pitch);
    const std::uint64_t bh = static_cast<std::uint64_t>(
        std::max(layout.plane_height > 0 ? layout.plane_height : layout.buffer_height, 0));
    const std::int32_t width = layout.width;
    const std::int32_t height = layout.height;
    // Rounded up, so an odd last column or row still gets its chroma sample: width 5 needs 3.
    const std::int32_t chroma_width = (width + 1) / 2;
    const std::int32_t chroma_height = (height + 1) / 2;
    const std::uint64_t chroma_start = p * bh;
    const std::uint64_t cx = static_cast<std::uint64_t>(layout.crop_x / 2);
    const std::uint64_t cy = static_cast<std::uint64_t>(layout.crop_y / 2);
    const std::uint64_t chroma_pitch = p / 2;
    const std::uint64_t chroma_rows = (bh + 1) / 2;

    // The pitch is tested as well as the buffer width, since it comes from the caller and may be
    // smaller; a row would then run into the next one.
    if (width < 1 || height < 1 || layout.crop_x < 0 || layout.crop_y < 0 ||
        layout.crop_x + width > layout.buffer_width ||
        layout.crop_y + height > layout.buffer_height ||
        static_cast<std::uint64_t>(layout.crop_x + width) > p) {
        throw std::runtime_error("a picture's buffer is short");
    }
    // Without a length this test is skipped, and the caller must know that the planes are all
    // there.
    if (length) {
        // The plane sizes the format promises, and beyond them every byte
        // this copy reads, since an odd width reads one chroma pair past it.
        std::uint64_t needed = layout.nv12 ? p * bh * 3 / 2 : p * bh + chroma_rows * (p / 2 * 2);
        // Example for NV12 at 5x5 with pitch 5: the planes come to 5 * 5 * 3 / 2 = 37 bytes, but
        // the last chroma row starts at 25 + 5 * 2 = 35 and reads 6 bytes, so 41 are needed. In
        // the planar case the Cr plane lies last and sets the end.
        const std::uint64_t last_chroma_row = cy + static_cast<std::uint64_t>(chroma_height) - 1;
        const std::uint64_t read_end =
            layout.nv12 ? chroma_start + cx * 2 + p * last_chroma_row +
                              2 * static_cast<std::uint64_t>(chroma_width)
                        : chroma_start + cx + chroma_pitch * (last_chroma_row + chroma_rows) +
                              static_cast<std::uint64_t>(chroma_width);
        needed = std::max(needed, read_end);
        if (*length < needed) {
            throw std::runtime_error("a picture's buffer is short");
        }
    }

    frame.width = width;
    frame.height = height;
    frame.type = 'I';
    frame.temporal_reference = 0;
    frame.y.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const std::size_t chroma_size =
        static_cast<std::size_t>(chroma_width) * static_cast<std::size_t>(chroma_height);
    frame.cb.resize(chroma_size);
    frame.cr.resize(chroma_size);

    for (std::int32_t i = 0; i < height; ++i) {
        const std::uint8_t* row =
            first_row + layout.crop_x + p * static_cast<std::uint64_t>(layout.crop_y + i);
        std::memcpy(frame.y.data() + static_cast<std::size_t>(i) * width, row,
                    static_cast<std::size_t>(width));
    }
    const std::uint8_t* chroma = first_row + chroma_start;
    for (std::int32_t i = 0; i < chroma_height; ++i) {
        std::uint8_t* cb = frame.cb.data() + static_cast<std::size_t>(i) * chroma_width;
        std::uint8_t* cr = frame.cr.data() + static_cast<std::size_t>(i) * chroma_width;
        const std::uint64_t r = cy + static_cast<std::uint64_t>(i);
        if (layout.nv12) {
            // cx * 2 is always even, so the row begins on the Cb byte of a pair.
            const std::uint8_t* row = chroma + cx * 2 + p * r;
            for (std::int32_t x = 0; x < chroma_width; ++x) {
                cb[x] = row[2 * x];
                cr[x] = row[2 * x + 1];
            }
        } else {
            std::memcpy(cb, chroma + cx + chroma_pitch * r, static_cast<std::size_t>(chroma_width));
            // Cr begins chroma_rows rows after Cb. That count comes from the whole buffer's plane
            // height, not from the visible chroma_height, so cropping does not move the plane.
            std::memcpy(cr, chroma + cx + chroma_pitch * (r + chroma_rows),
                        static_cast<std::size_t>(chroma_width));
        }
    }
}

}  // namespace tovik::movie

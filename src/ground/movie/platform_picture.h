#pragma once
// How a platform decoder's picture buffer is laid out, and the copy of its
// visible area into a MovieFrame. NV12 keeps both chroma planes interleaved
// after the luma plane; I420 and IYUV keep them one after the other at half
// the pitch. Kept apart from the platform code so that the bounds are checked
// the same way everywhere.

#include <cstdint>
#include <optional>

#include "movie_frame.h"

namespace tovik::movie {

struct PlatformPictureLayout {
    bool nv12 = true;               // else planar (I420, IYUV)
    std::int32_t buffer_width = 0;  // the decoder's picture size
    std::int32_t buffer_height = 0;
    std::int32_t stride = 0;  // pitch of a buffer locked as plain bytes
    std::int32_t crop_x = 0;  // the visible area inside the buffer
    std::int32_t crop_y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Rows of the luma plane in the buffer, where the chroma starts; 0 means
    // buffer_height.
    std::int32_t plane_height = 0;
};

// Shows only the display area (offsets in whole samples, then its size) when
// it has a width and a height; returns whether it did. Offsets are rounded
// down to even ones, so the chroma planes start on a sample.
bool apply_display_area(PlatformPictureLayout& layout, std::int32_t offset_x, std::int32_t offset_y,
                        std::int32_t area_width, std::int32_t area_height);

// A plain buffer of a picture with an odd width or height whose format named
// no stride: when its length is exactly that of planes padded to even sizes,
// the rows are read at the even width and the chroma after the even height,
// as such decoders lay them out. Any other buffer keeps the layout.
PlatformPictureLayout fit_plain_buffer(const PlatformPictureLayout& layout, std::uint64_t length);

// Copies the visible area of the buffer whose first row starts at first_row
// into frame (planes, size, type 'I'; the index is left to the caller).
// length is the buffer's byte count when it is known. Throws
// std::runtime_error "a bottom-up picture" for a pitch below 1 and "a
// picture's buffer is short" when the planes do not fit in length.
void copy_platform_picture(const PlatformPictureLayout& layout, const std::uint8_t* first_row,
                           std::int64_t pitch, std::optional<std::uint64_t> length,
                           MovieFrame& frame);

}  // namespace tovik::movie

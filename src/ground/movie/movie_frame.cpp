/*
 * Converts the planes of a MovieFrame to RGBA bytes with integer arithmetic. The vector overload
 * allocates the picture and calls the row-range overload, which checks sizes, blends two chroma
 * rows for each output row and then blends across columns. A call writes only the rows it is
 * given.
 */
#include "movie_frame.h"

#include <algorithm>
#include <stdexcept>

namespace tovik::movie {

namespace {

uint8_t clamp_byte(int32_t v) {
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

}  // namespace

void frame_to_rgba(const MovieFrame& frame, uint8_t* rgba, int first_row, int end_row) {
    const int64_t width = frame.width;
    const int64_t height = frame.height;
    const int64_t cw = (width + 1) / 2;
    const int64_t ch = (height + 1) / 2;
    if (width < 0 || height < 0 || static_cast<int64_t>(frame.y.size()) != width * height ||
        static_cast<int64_t>(frame.cb.size()) != cw * ch ||
        static_cast<int64_t>(frame.cr.size()) != cw * ch) {
        throw std::runtime_error("frame_to_rgba: plane sizes");
    }
    if (first_row < 0 || end_row > height || end_row < first_row) {
        throw std::runtime_error("frame_to_rgba: rows");
    }
    if (first_row == end_row || width == 0) {
        return;
    }
    // Vertically weighted chroma sums of one row (weights 3 and 1).
    std::vector<int32_t> sb(static_cast<size_t>(cw));
    std::vector<int32_t> sr(static_cast<size_t>(cw));
    for (int r = first_row; r < end_row; ++r) {
        const int64_t f = r / 2;
        int64_t second;
        // The second chroma row is the neighbour on the near side, held at the edges: row 5 blends
        // rows 2 and 3, row 4 blends rows 2 and 1.
        if (r % 2 != 0) {
            second = std::min(f + 1, ch - 1);
        } else {
            second = f < 1 ? 0 : f - 1;
        }
        const uint8_t* cb0 = frame.cb.data() + f * cw;
        const uint8_t* cb1 = frame.cb.data() + second * cw;
        const uint8_t* cr0 = frame.cr.data() + f * cw;
        const uint8_t* cr1 = frame.cr.data() + second * cw;
        for (int64_t j = 0; j < cw; ++j) {
            sb[j] = 3 * cb0[j] + cb1[j];
            sr[j] = 3 * cr0[j] + cr1[j];
        }
        const uint8_t* yrow = frame.y.data() + r * width;
        uint8_t* out = rgba + r * width * 4;
        for (int64_t i = 0; i < width; ++i) {
            const int64_t j = i / 2;
            // Even columns use one chroma sample, odd ones average two: column 5 takes 2 and 3.
            // The weights add up to 8, and the 4 rounds.
            const int64_t k = (i % 2 == 0) ? j : std::min(j + 1, cw - 1);
            const int32_t cbv = (sb[j] + sb[k] + 4) / 8 - 128;
            const int32_t crv = (sr[j] + sr[k] + 4) / 8 - 128;
            // 16.16 fixed point; the constant is 16 * 76309 less 32768 for rounding. Luma 16 gives
            // 32768 >> 16 = 0, and 235 gives 255.
            const int32_t yv = yrow[i] * 76309 - 1188176;
            out[0] = clamp_byte((yv + 104597 * crv) >> 16);
            out[1] = clamp_byte((yv - 25675 * cbv - 53279 * crv) >> 16);
            out[2] = clamp_byte((yv + 132201 * cbv) >> 16);
            out[3] = 255;
            out += 4;
        }
    }
}

void frame_to_rgba(const MovieFrame& frame, std::vector<uint8_t>& rgba) {
    const size_t w = static_cast<size_t>(std::max(frame.width, 0));
    const size_t h = static_cast<size_t>(std::max(frame.height, 0));
    // Filled apart from rgba, so a throw leaves the caller's buffer as it was.
    std::vector<uint8_t> out(w * h * 4);
    frame_to_rgba(frame, out.data(), 0, frame.height);
    rgba = std::move(out);
}

}  // namespace tovik::movie

#include "mpeg2_motion.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "float_lanes.h"
#include "mpeg2_vlc_tables.h"

namespace tovik::mpeg2 {

void decode_motion_vector(BitReader& reader, const StreamParameters& params, SliceState& slice,
                          MacroblockMotion& motion, int s, int r, bool field) {
    const VlcTable& table = motion_code_table();
    for (int t = 0; t < 2; ++t) {
        int32_t motion_code = read_vlc(reader, table);
        if (motion_code != 0 && reader.read(1) != 0) {
            motion_code = -motion_code;
        }
        const int32_t r_size = params.f_code[s][t] - 1;
        if (r_size < 0 || r_size > 8) {
            throw std::runtime_error("MPEG-2: invalid f_code");
        }
        int32_t delta = motion_code;
        if (r_size > 0 && motion_code != 0) {
            const auto residual = static_cast<int32_t>(reader.read(static_cast<unsigned>(r_size)));
            const int32_t magnitude = motion_code < 0 ? -motion_code : motion_code;
            delta = ((magnitude - 1) << r_size) + residual + 1;
            if (motion_code < 0) {
                delta = -delta;
            }
        }
        const bool field_vertical = field && t == 1;
        const int32_t prediction = field_vertical ? slice.pmv[r][s][1] >> 1 : slice.pmv[r][s][t];
        int32_t v = prediction + delta;
        if (v < -(16 << r_size)) {
            v += 32 << r_size;
        } else if (v > (16 << r_size) - 1) {
            v -= 32 << r_size;
        }
        motion.vectors[s][r][t] = v;
        slice.pmv[r][s][t] = field_vertical ? v * 2 : v;
    }
}

void decode_motion_vectors(BitReader& reader, const StreamParameters& params, SliceState& slice,
                           MacroblockMotion& motion, int s) {
    if (motion.motion_type == motion_field) {
        motion.field_select[0][s] = static_cast<int32_t>(reader.read(1));
        decode_motion_vector(reader, params, slice, motion, s, 0, true);
        motion.field_select[1][s] = static_cast<int32_t>(reader.read(1));
        decode_motion_vector(reader, params, slice, motion, s, 1, true);
    } else if (motion.motion_type == motion_dual_prime) {
        throw std::runtime_error("MPEG-2: dual-prime prediction is not used by MVX movies");
    } else {
        decode_motion_vector(reader, params, slice, motion, s, 0, false);
        slice.pmv[1][s][0] = slice.pmv[0][s][0];
        slice.pmv[1][s][1] = slice.pmv[0][s][1];
    }
}

namespace {

// The interpolation of n rows of w samples from src (row step src_stride,
// with the column and the row after them available where a half sample
// needs them). The width is a constant so that the compiler turns each row
// into a few vector operations.
// The row counts the macroblocks use (rows) are constants too, so that the
// short loops unroll; rows 0 takes n.
template <int w, int rows = 0>
void interpolate(const uint8_t* src, int src_stride, int any_n, bool half_x, bool half_y,
                 uint8_t* dst, int dst_stride) {
    const int n = rows != 0 ? rows : any_n;
    if (!half_x && !half_y) {
        for (int i = 0; i < n; ++i, src += src_stride, dst += dst_stride) {
            std::memcpy(dst, src, w);
        }
    } else if (!half_x || !half_y) {
        // A half sample between two is their rounded-up mean, which the
        // lanes give sixteen (or eight) at a time; GCC leaves the plain loop
        // scalar.
        using Lanes = FastLanes;
        const int step = half_x ? 1 : src_stride;
        for (int i = 0; i < n; ++i, src += src_stride, dst += dst_stride) {
            if constexpr (w == 16) {
                Lanes::store_i(dst,
                               Lanes::average_u8(Lanes::load_i(src), Lanes::load_i(src + step)));
            } else {
                Lanes::store_i64(
                    dst, Lanes::average_u8(Lanes::load_i64(src), Lanes::load_i64(src + step)));
            }
        }
    } else {
        // The four-sample mean (a + b + c + d + 2) >> 2 from rounded-up means
        // of pairs, sixteen samples at a time: with m = mean(a, b) and
        // n = mean(c, d), mean(m, n) is one too many exactly when m + n is odd
        // and a + b or c + d was (2m + 2n is then a multiple of four that the
        // lost halves take below). Each row's pair means serve two output rows.
        using Lanes = FastLanes;
        const Lanes::I ones = Lanes::splat_i(0x01010101);
        auto load = [](const uint8_t* p) {
            if constexpr (w == 16) {
                return Lanes::load_i(p);
            } else {
                return Lanes::load_i64(p);
            }
        };
        Lanes::I left = load(src);
        Lanes::I right = load(src + 1);
        Lanes::I mean_top = Lanes::average_u8(left, right);
        Lanes::I odd_top = Lanes::xor_i(left, right);
        for (int i = 0; i < n; ++i, dst += dst_stride) {
            src += src_stride;
            left = load(src);
            right = load(src + 1);
            const Lanes::I mean_bottom = Lanes::average_u8(left, right);
            const Lanes::I odd_bottom = Lanes::xor_i(left, right);
            const Lanes::I over = Lanes::and_i(
                Lanes::and_i(Lanes::or_i(odd_top, odd_bottom), Lanes::xor_i(mean_top, mean_bottom)),
                ones);
            const Lanes::I mean = Lanes::sub_i8(Lanes::average_u8(mean_top, mean_bottom), over);
            if constexpr (w == 16) {
                Lanes::store_i(dst, mean);
            } else {
                Lanes::store_i64(dst, mean);
            }
            mean_top = mean_bottom;
            odd_top = odd_bottom;
        }
    }
}

}  // namespace

void predict_block(const uint8_t* plane, int width, int height, int x, int y, int w, int n,
                   bool half_x, bool half_y, int d, uint8_t* dst, int dst_stride) {
    auto run = [&](const uint8_t* src, int src_stride) {
        if (w == 16) {
            if (n == 16) {
                interpolate<16, 16>(src, src_stride, n, half_x, half_y, dst, dst_stride);
            } else if (n == 8) {
                interpolate<16, 8>(src, src_stride, n, half_x, half_y, dst, dst_stride);
            } else {
                interpolate<16>(src, src_stride, n, half_x, half_y, dst, dst_stride);
            }
        } else if (n == 8) {
            interpolate<8, 8>(src, src_stride, n, half_x, half_y, dst, dst_stride);
        } else if (n == 4) {
            interpolate<8, 4>(src, src_stride, n, half_x, half_y, dst, dst_stride);
        } else {
            interpolate<8>(src, src_stride, n, half_x, half_y, dst, dst_stride);
        }
    };
    // The extra column and row are read only for a half sample: a whole-sample
    // block at the right or bottom edge (a skipped macroblock there) is read
    // in place.
    const int extra_x = half_x ? 1 : 0;
    const int extra_y = half_y ? d : 0;
    if (x >= 0 && y >= 0 && x + w + extra_x <= width && y + (n - 1) * d + extra_y <= height - 1) {
        run(plane + static_cast<ptrdiff_t>(y) * width + x, width * d);
        return;
    }
    // Near an edge: gather the (n + 1) x (w + 1) samples with limited indices
    // into a patch and interpolate from it. Lines stay within the start
    // line's field.
    uint8_t patch[17 * 17];
    const int parity = d == 2 ? (y & 1) : 0;
    const int first_line = parity;
    const int last_line = d == 2 ? height - 2 + parity : height - 1;
    for (int i = 0; i <= n; ++i) {
        const int line = std::clamp(y + i * d, first_line, last_line);
        const uint8_t* row = plane + static_cast<ptrdiff_t>(line) * width;
        for (int j = 0; j <= w; ++j) {
            patch[i * 17 + j] = row[std::clamp(x + j, 0, width - 1)];
        }
    }
    run(patch, 17);
}

}  // namespace tovik::mpeg2

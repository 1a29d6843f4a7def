#include "mpeg2_idct.h"

#include <algorithm>
#include <utility>

#include "float_lanes.h"
#include "mpeg2_block.h"

namespace tovik::mpeg2 {

// The plain transform is computed exactly, with cosines of 15 fractional bits
// and one rounding at the end, but without 64-bit integer multiplies:
// - a row sum is at most 8 x 2048 x 32768 = 2^29 in magnitude, so the row
//   pass runs in 32-bit integers;
// - a column sum is below 2^47 and every product below 2^44, so the column
//   pass runs in doubles, whose 53-bit mantissa holds every value exactly.
// Both passes use the symmetry T[k][7 - x] = (-1)^k T[k][x]: outputs x and
// 7 - x are the sum and difference of an even-k part and an odd-k part.
void inverse_dct_plain(const int32_t* f, uint32_t row_mask, int32_t* out) {
    alignas(16) double rows[8][8];
    int used[8];
    int used_count = 0;
    for (int v = 0; v < 8; ++v) {
        if ((row_mask & (1u << v)) == 0) {
            continue;
        }
        const int32_t* row = &f[static_cast<size_t>(v) * 8];
        used[used_count++] = v;
        for (int x = 0; x < 4; ++x) {
            const int32_t even = idct_cosine[0][x] * row[0] + idct_cosine[2][x] * row[2] +
                                 idct_cosine[4][x] * row[4] + idct_cosine[6][x] * row[6];
            const int32_t odd = idct_cosine[1][x] * row[1] + idct_cosine[3][x] * row[3] +
                                idct_cosine[5][x] * row[5] + idct_cosine[7][x] * row[7];
            rows[v][x] = static_cast<double>(even + odd);
            rows[v][7 - x] = static_cast<double>(even - odd);
        }
    }
    // Column pass: the even-v and the odd-v rows each build their part of
    // the top four output rows; the first row of a part sets it.
    alignas(16) double parts[2][4][8];
    bool started[2] = {false, false};
    for (int i = 0; i < used_count; ++i) {
        const int v = used[i];
        double(*part)[8] = parts[v & 1];
        const double* r = rows[v];
        if (!started[v & 1]) {
            started[v & 1] = true;
            for (int y = 0; y < 4; ++y) {
                const double t = idct_cosine[v][y];
                for (int x = 0; x < 8; ++x) {
                    part[y][x] = t * r[x];
                }
            }
        } else {
            for (int y = 0; y < 4; ++y) {
                const double t = idct_cosine[v][y];
                for (int x = 0; x < 8; ++x) {
                    part[y][x] += t * r[x];
                }
            }
        }
    }
    for (int k = 0; k < 2; ++k) {
        if (!started[k]) {
            for (int i = 0; i < 32; ++i) {
                parts[k][i / 8][i % 8] = 0;
            }
        }
    }
    alignas(16) double sums[64];
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            sums[y * 8 + x] = parts[0][y][x] + parts[1][y][x];
            sums[(7 - y) * 8 + x] = parts[0][y][x] - parts[1][y][x];
        }
    }
    // The value is (S + 2^31) >> 32 = floor(S / 2^32 + 0.5), limited to
    // -256..255. Scaling by 2^-32 and adding 0.5 are exact; |S| < 2^47 keeps
    // the sum within +-32769, so adding 65536 makes it positive and the floor
    // a truncation.
    constexpr double scale = 1.0 / 4294967296.0;
    for (int i = 0; i < 64; ++i) {
        const int32_t value = static_cast<int32_t>(sums[i] * scale + 65536.5) - 65536;
        out[i] = std::clamp(value, -256, 255);
    }
}

// The lane transform works in 16-bit products summed in 32-bit lanes
// (pmaddwd) and stays exact:
// - rows: |F| <= 2048 and |T| < 2^15, so a row sum R is at most
//   2048 x 173136 (the largest sum of |T| down a column) < 2^28.5;
// - R is split as R = 2^15 Rh + Rl with Rl in -2^14..2^14-1 and |Rh| <= 10821,
//   both 16-bit;
// - columns: with S = 2^15 H + L, H = sum T Rh and L = sum T Rl, computed
//   apart for even and odd v (Le, Lo: at most 89154 x 2^14 < 2^31 each);
// - (S + 2^31) >> 32 = (H + (Le >> 15) + (Lo >> 15) + c + 2^16) >> 17, where
//   c is the carry of the two low 15-bit remainders: a remainder below 2^15
//   never moves a floor by 2^32. Every term stays below 2^31.
namespace {

using L = FastLanes;

// Two 16-bit values as one 32-bit lane: a in the low half.
constexpr int32_t pair(int32_t a, int32_t b) {
    return static_cast<int32_t>((static_cast<uint32_t>(a) & 0xffff) |
                                (static_cast<uint32_t>(b) << 16));
}

struct LaneConstants {
    // Row pass, for x = 0..3: (T[0][x], T[2][x]), (T[4][x], T[6][x]),
    // (T[1][x], T[3][x]), (T[5][x], T[7][x]).
    alignas(16) int32_t row[4][4];
    // Column pass, for y = 0..3, the same four pairs of T[v][y] in every lane.
    alignas(16) int32_t column[4][4][4];
};

LaneConstants make_lane_constants() {
    LaneConstants c{};
    const int pairs[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};
    for (int p = 0; p < 4; ++p) {
        for (int i = 0; i < 4; ++i) {
            c.row[p][i] = pair(idct_cosine[pairs[p][0]][i], idct_cosine[pairs[p][1]][i]);
            for (int lane = 0; lane < 4; ++lane) {
                c.column[i][p][lane] = c.row[p][i];
            }
        }
    }
    return c;
}

const LaneConstants lane_constants = make_lane_constants();

// One row of 16-bit coefficients to its eight 32-bit sums, split into the
// high and low 16-bit parts of each.
inline void row_pass(L::I row, L::I& high, L::I& low) {
    const auto k = [](int p) { return L::load_i(lane_constants.row[p]); };
    // (F0,F2) (F1,F3) (F4,F6) (F5,F7) as 32-bit lanes: 16-bit lanes in the
    // order 0, 2, 1, 3 within each half.
    constexpr int kEvenOdd = 0xd8;
    L::I r = L::shuffle_low_i16<kEvenOdd>(row);
    r = L::shuffle_high_i16<kEvenOdd>(r);
    const L::I even = L::add_i32(L::multiply_add_i16(L::shuffle_i32<0x00>(r), k(0)),
                                 L::multiply_add_i16(L::shuffle_i32<0xaa>(r), k(1)));
    const L::I odd = L::add_i32(L::multiply_add_i16(L::shuffle_i32<0x55>(r), k(2)),
                                L::multiply_add_i16(L::shuffle_i32<0xff>(r), k(3)));
    const L::I left = L::add_i32(even, odd);
    // The 32-bit lanes reversed.
    const L::I right = L::shuffle_i32<0x1b>(L::sub_i32(even, odd));
    const L::I bias = L::splat_i(0x4000);
    const L::I left_high = L::shift_right_i32<15>(L::add_i32(left, bias));
    const L::I right_high = L::shift_right_i32<15>(L::add_i32(right, bias));
    const L::I left_low = L::sub_i32(left, L::shift_left_i32<15>(left_high));
    const L::I right_low = L::sub_i32(right, L::shift_left_i32<15>(right_high));
    high = L::pack_i32_to_i16(left_high, right_high);
    low = L::pack_i32_to_i16(left_low, right_low);
}

// The values of output rows y and 7 - y in four lanes from the interleaved
// row pairs (0,2) (4,6) (1,3) (5,7) of the high and low parts; wide adds the
// pairs of rows 4 to 7.
template <bool wide>
inline void column_pass(const L::I* high, const L::I* low, int y, L::I& top, L::I& bottom) {
    const auto& k = lane_constants.column[y];
    const L::I k02 = L::load_i(k[0]);
    const L::I k13 = L::load_i(k[2]);
    L::I he = L::multiply_add_i16(high[0], k02);
    L::I ho = L::multiply_add_i16(high[2], k13);
    L::I le = L::multiply_add_i16(low[0], k02);
    L::I lo = L::multiply_add_i16(low[2], k13);
    if constexpr (wide) {
        const L::I k46 = L::load_i(k[1]);
        const L::I k57 = L::load_i(k[3]);
        he = L::add_i32(he, L::multiply_add_i16(high[1], k46));
        ho = L::add_i32(ho, L::multiply_add_i16(high[3], k57));
        le = L::add_i32(le, L::multiply_add_i16(low[1], k46));
        lo = L::add_i32(lo, L::multiply_add_i16(low[3], k57));
    }
    const L::I mask = L::splat_i(0x7fff);
    const L::I e = L::add_i32(he, L::shift_right_i32<15>(le));
    const L::I o = L::add_i32(ho, L::shift_right_i32<15>(lo));
    const L::I le_rest = L::and_i(le, mask);
    const L::I lo_rest = L::and_i(lo, mask);
    const L::I half = L::splat_i(0x10000);
    const L::I sum = L::add_i32(L::add_i32(e, o), half);
    const L::I difference = L::add_i32(L::sub_i32(e, o), half);
    top = L::shift_right_i32<17>(
        L::add_i32(sum, L::shift_right_i32<15>(L::add_i32(le_rest, lo_rest))));
    bottom = L::shift_right_i32<17>(
        L::add_i32(difference, L::shift_right_i32<15>(L::sub_i32(le_rest, lo_rest))));
}

// Eight 32-bit values as 16-bit lanes limited to -256..255.
inline L::I limited_row(L::I left, L::I right) {
    const L::I v = L::pack_i32_to_i16(left, right);
    return L::min_i16(L::max_i16(v, L::splat_i(pair(-256, -256))), L::splat_i(pair(255, 255)));
}

// Where a row of the result goes: 32-bit values in a block.
struct ValueRows {
    int32_t* out;
    void operator()(int y, L::I v) const {
        L::store_i(out + y * 8, L::shift_right_i32<16>(L::unpack_low_i16(v, v)));
        L::store_i(out + y * 8 + 4, L::shift_right_i32<16>(L::unpack_high_i16(v, v)));
    }
};

// Or straight into the picture: samples (intra) or differences added to the
// prediction already there, limited to 0..255. The values are within
// -256..255 and the samples 0..255, so the 16-bit sum never saturates and
// only the final narrowing limits it.
template <bool add>
struct SampleRows {
    uint8_t* dst;
    int stride;
    void operator()(int y, L::I v) const {
        uint8_t* row = dst + static_cast<ptrdiff_t>(y) * stride;
        if constexpr (add) {
            v = L::add_saturate_i16(v, L::unpack_low_i8(L::load_i64(row), L::splat_i(0)));
        }
        L::store_i64(row, L::pack_i16_to_u8(v, v));
    }
};

template <bool wide, class Rows>
void columns(const L::I* high_rows, const L::I* low_rows, const Rows& out) {
    // Rows interleaved in pairs, x = 0..3 then x = 4..7.
    const int pairs[4][2] = {{0, 2}, {4, 6}, {1, 3}, {5, 7}};
    L::I high[2][4];
    L::I low[2][4];
    for (int p = 0; p < 4; ++p) {
        if (!wide && (p & 1) != 0) {
            continue;
        }
        const int a = pairs[p][0];
        const int b = pairs[p][1];
        high[0][p] = L::unpack_low_i16(high_rows[a], high_rows[b]);
        high[1][p] = L::unpack_high_i16(high_rows[a], high_rows[b]);
        low[0][p] = L::unpack_low_i16(low_rows[a], low_rows[b]);
        low[1][p] = L::unpack_high_i16(low_rows[a], low_rows[b]);
    }
    for (int y = 0; y < 4; ++y) {
        L::I top[2];
        L::I bottom[2];
        for (int h = 0; h < 2; ++h) {
            column_pass<wide>(high[h], low[h], y, top[h], bottom[h]);
        }
        out(y, limited_row(top[0], top[1]));
        out(7 - y, limited_row(bottom[0], bottom[1]));
    }
}

// The columns when only rows 0 and 7 may hold values: the shape of most
// decoded blocks, whose lowest frequencies lie in the first row and whose
// mismatch control sets the last coefficient. The arithmetic is the wide
// column pass's with its zero pairs left out: the even part is row 0's alone,
// T[0][y] R0 with T[0][y] = 23170 on every output row, so it is formed once;
// the odd part is row 7's alone, one product per output row.
template <class Rows>
void outer_columns(const L::I* high_rows, const L::I* low_rows, const Rows& out) {
    const L::I zero = L::splat_i(0);
    const L::I mask = L::splat_i(0x7fff);
    const L::I half = L::splat_i(0x10000);
    const L::I k0 = L::load_i(lane_constants.column[0][0]);
    // Per half (x = 0..3, 4..7): the even part with the rounding's half added
    // in, its low remainder, and row 7's pairs (row 5's zero beside them).
    L::I even[2];
    L::I even_rest[2];
    L::I high7[2];
    L::I low7[2];
    for (int h = 0; h < 2; ++h) {
        const L::I high0 =
            h == 0 ? L::unpack_low_i16(high_rows[0], zero) : L::unpack_high_i16(high_rows[0], zero);
        const L::I low0 =
            h == 0 ? L::unpack_low_i16(low_rows[0], zero) : L::unpack_high_i16(low_rows[0], zero);
        const L::I le = L::multiply_add_i16(low0, k0);
        even[h] = L::add_i32(L::add_i32(L::multiply_add_i16(high0, k0), L::shift_right_i32<15>(le)),
                             half);
        even_rest[h] = L::and_i(le, mask);
        high7[h] =
            h == 0 ? L::unpack_low_i16(zero, high_rows[7]) : L::unpack_high_i16(zero, high_rows[7]);
        low7[h] =
            h == 0 ? L::unpack_low_i16(zero, low_rows[7]) : L::unpack_high_i16(zero, low_rows[7]);
    }
    for (int y = 0; y < 4; ++y) {
        const L::I k57 = L::load_i(lane_constants.column[y][3]);
        L::I top[2];
        L::I bottom[2];
        for (int h = 0; h < 2; ++h) {
            const L::I lo = L::multiply_add_i16(low7[h], k57);
            const L::I o =
                L::add_i32(L::multiply_add_i16(high7[h], k57), L::shift_right_i32<15>(lo));
            const L::I lo_rest = L::and_i(lo, mask);
            top[h] = L::shift_right_i32<17>(L::add_i32(
                L::add_i32(even[h], o), L::shift_right_i32<15>(L::add_i32(even_rest[h], lo_rest))));
            bottom[h] = L::shift_right_i32<17>(L::add_i32(
                L::sub_i32(even[h], o), L::shift_right_i32<15>(L::sub_i32(even_rest[h], lo_rest))));
        }
        out(y, limited_row(top[0], top[1]));
        out(7 - y, limited_row(bottom[0], bottom[1]));
    }
}

// The transform of eight rows of 16-bit coefficients.
template <class Rows>
void lanes_from_rows(const L::I* rows, uint32_t row_mask, const Rows& out) {
    L::I high[8];
    L::I low[8];
    const L::I zero = L::splat_i(0);
    for (int v = 0; v < 8; ++v) {
        if ((row_mask & (1u << v)) == 0) {
            high[v] = zero;
            low[v] = zero;
        } else {
            row_pass(rows[v], high[v], low[v]);
        }
    }
    if ((row_mask & 0x7e) == 0) {
        outer_columns(high, low, out);
    } else if ((row_mask & 0xf0) != 0) {
        columns<true>(high, low, out);
    } else {
        columns<false>(high, low, out);
    }
}

// A lone DC beside the last coefficient at +1 or -1, the mark mismatch
// control leaves on a block of a DC alone (most intra blocks of a still
// picture): S = 23170^2 F[0] + T[7][y] T[7][x] F[63]. With S's constant part
// plus 2^31 written 2^32 hi + lo (0 <= lo < 2^32), each value is hi, one more
// where the product reaches 2^32 - lo, or one less where it falls below -lo;
// the product is within +-2^30, so no other carry can happen.
struct LastProducts {
    alignas(16) int32_t plus[64];
    alignas(16) int32_t minus[64];
};

LastProducts make_last_products() {
    LastProducts p{};
    for (int i = 0; i < 64; ++i) {
        p.plus[i] = idct_cosine[7][i / 8] * idct_cosine[7][i % 8];
        p.minus[i] = -p.plus[i];
    }
    return p;
}

const LastProducts last_products = make_last_products();

bool dc_and_last_alone(const int32_t* f, uint32_t row_mask) {
    return (row_mask & 0x7e) == 0 && (f[1] | f[2] | f[3] | f[4] | f[5] | f[6] | f[7]) == 0 &&
           (f[56] | f[57] | f[58] | f[59] | f[60] | f[61] | f[62]) == 0 &&
           (f[63] == 1 || f[63] == -1);
}

template <class Rows>
void dc_and_last(int32_t dc, int32_t last, const Rows& out) {
    constexpr int64_t two_32 = int64_t{1} << 32;
    constexpr int64_t bound = int64_t{1} << 30;
    const int64_t s = int64_t{idct_cosine[0][0]} * idct_cosine[0][0] * dc + (int64_t{1} << 31);
    const int64_t hi = s >> 32;
    const int64_t lo = s & (two_32 - 1);
    // A product p carries up when p > 2^32 - lo - 1 and down when p < -lo;
    // the limits are held within +-2^30, where they still decide every
    // product, so that the differences below stay within 32 bits and their
    // sign bit is the test.
    const L::I up = L::splat_i(static_cast<int32_t>(std::min(two_32 - lo - 1, bound)));
    const L::I down = L::splat_i(static_cast<int32_t>(std::max(-lo, -bound)));
    const L::I base = L::splat_i(static_cast<int32_t>(hi));
    const int32_t* products = last > 0 ? last_products.plus : last_products.minus;
    for (int y = 0; y < 8; ++y) {
        L::I half[2];
        for (int h = 0; h < 2; ++h) {
            const L::I p = L::load_i(products + y * 8 + h * 4);
            half[h] = L::add_i32(L::sub_i32(base, L::shift_right_i32<31>(L::sub_i32(up, p))),
                                 L::shift_right_i32<31>(L::sub_i32(p, down)));
        }
        out(y, limited_row(half[0], half[1]));
    }
}

}  // namespace

bool inverse_dct_has_lanes() {
    return true;
}

void inverse_dct_lanes(const int32_t* f, uint32_t row_mask, int32_t* out) {
    L::I rows[8];
    for (int v = 0; v < 8; ++v) {
        rows[v] = L::pack_i32_to_i16(L::load_i(f + v * 8), L::load_i(f + v * 8 + 4));
    }
    lanes_from_rows(rows, row_mask, ValueRows{out});
}

namespace {

// A lone DC gives one value everywhere: S = 23170^2 x F[0].
int32_t flat_value(int32_t dc) {
    const int64_t s = int64_t{idct_cosine[0][0]} * idct_cosine[0][0] * dc;
    return static_cast<int32_t>(std::clamp<int64_t>((s + (int64_t{1} << 31)) >> 32, -256, 255));
}

void flat_block(int32_t dc, int32_t* out) {
    std::fill(out, out + 64, flat_value(dc));
}

}  // namespace

void inverse_dct_fast(const int32_t* f, uint32_t row_mask, int32_t* out) {
    if (row_mask <= 1 && (f[1] | f[2] | f[3] | f[4] | f[5] | f[6] | f[7]) == 0) {
        flat_block(f[0], out);
        return;
    }
    if (dc_and_last_alone(f, row_mask)) {
        dc_and_last(f[0], f[63], ValueRows{out});
        return;
    }
    inverse_dct_lanes(f, row_mask, out);
}

void clear_coefficients(int32_t* f) {
    // Sixteen vector stores written out: for one block the string store GCC
    // makes of a fill loop spends longer starting than storing.
    const L::I zero = L::splat_i(0);
    [&]<int... i>(std::integer_sequence<int, i...>) {
        (L::store_i(f + 4 * i, zero), ...);
    }
    (std::make_integer_sequence<int, 16>{});
}

void inverse_dct_any(const int32_t* f, int32_t* out) {
    // Saturating to 16 bits keeps a value outside the range outside it.
    // v ^ (v >> 15) is v for v >= 0 and -v - 1 below: the range holds when no
    // lane has a bit from 2048 up.
    L::I rows[8];
    L::I magnitudes = L::splat_i(0);
    const L::I zero = L::splat_i(0);
    uint32_t row_mask = 0;
    for (int v = 0; v < 8; ++v) {
        rows[v] = L::pack_i32_to_i16(L::load_i(f + v * 8), L::load_i(f + v * 8 + 4));
        magnitudes = L::or_i(magnitudes, L::xor_i(rows[v], L::shift_right_i16<15>(rows[v])));
        row_mask |= static_cast<uint32_t>(L::byte_mask(L::equal_i16(rows[v], zero)) != 0xffff) << v;
    }
    const bool within =
        L::byte_mask(L::equal_i16(L::shift_right_logical_i16<11>(magnitudes), zero)) == 0xffff;
    if (!within) {
        inverse_dct_plain(f, row_mask, out);
    } else if (row_mask <= 1 && (L::byte_mask(L::equal_i16(rows[0], zero)) | 3) == 0xffff) {
        flat_block(f[0], out);
    } else {
        lanes_from_rows(rows, row_mask, ValueRows{out});
    }
}

namespace {

template <bool add>
void transform_into(const int32_t* f, uint32_t row_mask, uint8_t* dst, int stride) {
    const SampleRows<add> out{dst, stride};
    if (row_mask <= 1 && (f[1] | f[2] | f[3] | f[4] | f[5] | f[6] | f[7]) == 0) {
        const int32_t value = flat_value(f[0]);
        const L::I v = L::splat_i(pair(value, value));
        for (int y = 0; y < 8; ++y) {
            out(y, v);
        }
        return;
    }
    if (dc_and_last_alone(f, row_mask)) {
        dc_and_last(f[0], f[63], out);
        return;
    }
    L::I rows[8];
    for (int v = 0; v < 8; ++v) {
        rows[v] = L::pack_i32_to_i16(L::load_i(f + v * 8), L::load_i(f + v * 8 + 4));
    }
    lanes_from_rows(rows, row_mask, out);
}

}  // namespace

void inverse_dct_into(const int32_t* f, uint32_t row_mask, bool add, uint8_t* dst, int stride) {
    if (add) {
        transform_into<true>(f, row_mask, dst, stride);
    } else {
        transform_into<false>(f, row_mask, dst, stride);
    }
}

}  // namespace tovik::mpeg2

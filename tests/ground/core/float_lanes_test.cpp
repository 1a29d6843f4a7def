// The plain C++ lanes against the SSE2 lanes: every operation the mixer, the
// inverse transform and the model decoder use gives the same bits on random
// and edge-case lanes, so a build without SSE2 computes what this one does.

#include "float_lanes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace tovik {
namespace float_lanes_test {

#if defined(TOVIK_FLOAT_LANES_SSE2)

using P = PortableLanes;
using S = Sse2Lanes;
using Bytes = std::array<std::uint8_t, 16>;

// The bytes_of overloads bring the lane types of both sides to one comparable form, so that a
// comparison is of bits and one macro can serve integer, float and double lanes.
Bytes bytes_of(const P::I& v) {
    Bytes b;
    P::store_i(b.data(), v);
    return b;
}
Bytes bytes_of(const S::I& v) {
    Bytes b;
    S::store_i(b.data(), v);
    return b;
}
Bytes bytes_of(const P::V& v) {
    Bytes b;
    std::memcpy(b.data(), v.data(), 16);
    return b;
}
Bytes bytes_of(const S::V& v) {
    Bytes b;
    S::store(reinterpret_cast<float*>(b.data()), v);
    return b;
}
Bytes bytes_of(const P::D& v) {
    Bytes b;
    std::memcpy(b.data(), v.data(), 16);
    return b;
}
Bytes bytes_of(const S::D& v) {
    Bytes b;
    // The unaligned store is required: a Bytes array promises only byte alignment.
    _mm_storeu_pd(reinterpret_cast<double*>(b.data()), v);
    return b;
}

// 16 bytes of lanes: random, with edge values mixed in (16-bit and 32-bit
// extremes, zero, float infinities, NaN, halves).
Bytes random_bytes(std::mt19937& rng) {
    // Read as floats, 0x4effffff is 2147483520, the largest float below 2^31, and 0xcf000000 is
    // -2^31: the two ends of what truncation to 32 bits can hold.
    static const std::uint32_t edges[] = {
        0u,          1u,          0xffffffffu, 0x7fffffffu, 0x80000000u, 0x00007fffu,
        0x00008000u, 0xffff8000u, 0x7fff8000u, 0x7f800000u, 0xff800000u, 0x7fc00000u,
        0x3f000000u, 0xbf000000u, 0x4effffffu, 0xcf000000u, 0x47000000u, 0xc7000100u};
    Bytes b;
    for (int k = 0; k < 4; ++k) {
        std::uint32_t w = rng();
        if (rng() % 3 == 0) w = edges[rng() % std::size(edges)];
        // Drawn last, so it also replaces an edge value. About a quarter of the words end up as
        // these floats, a quarter as edges and half stay random. The floats run from -65536 to
        // 65535.75 in quarter steps, all exact, and give truncation fractions to drop in a range
        // that plain random words seldom hit.
        if (rng() % 4 == 0)
            w = std::bit_cast<std::uint32_t>(
                static_cast<float>(static_cast<std::int32_t>(rng() % 131072) - 65536) +
                static_cast<float>(rng() % 4) * 0.25f);
        std::memcpy(b.data() + 4 * k, &w, 4);
    }
    return b;
}

// The bits of two double lanes, except that a NaN stands for every NaN: with
// two NaN operands the processor keeps the first one's payload, and plain C++
// may keep either (the compiler may swap the operands of a product).
std::array<std::uint64_t, 2> arithmetic_of(const Bytes& b) {
    std::array<std::uint64_t, 2> lanes;
    std::memcpy(lanes.data(), b.data(), 16);
    // Lanes that are not NaN keep their bits, so -0 and +0 still differ. Comparison masks should
    // not pass through here: an all-ones mask is itself a NaN pattern and would match any other
    // NaN.
    for (std::uint64_t& lane : lanes) {
        if (std::isnan(std::bit_cast<double>(lane))) lane = 0x7ff8000000000000ull;
    }
    return lanes;
}

// The same for four float lanes.
std::array<std::uint32_t, 4> float_arithmetic_of(const Bytes& b) {
    std::array<std::uint32_t, 4> lanes;
    std::memcpy(lanes.data(), b.data(), 16);
    for (std::uint32_t& lane : lanes) {
        if (std::isnan(std::bit_cast<float>(lane))) lane = 0x7fc00000u;
    }
    return lanes;
}

// L appears only in the dependent return type and cannot be deduced, so callers name the side they
// want.
template <class L>
typename L::V floats_of(const Bytes& b) {
    return L::load(reinterpret_cast<const float*>(b.data()));
}

// Two neighbouring 32-bit words form one double. An edge word such as 0x7fffffff in the upper half
// makes it a NaN, so the double operations meet NaNs too.
template <class L>
typename L::D doubles_of(const Bytes& b) {
    double d[2];
    std::memcpy(d, b.data(), 16);
    return L::load_d(d);
}

TEST(FloatLanes, PlainLanesGiveTheSse2LanesBits) {
    // The seed is fixed and the generator's sequence is set by the standard, so the round number
    // in a failure message leads back to the same kind of input.
    std::mt19937 rng(20261217);
    int checked = 0;
    for (int round = 0; round < 20000; ++round) {
        // The same two blocks are read as integers, floats and doubles on both sides, so every
        // operation below starts from identical bits.
        const Bytes x = random_bytes(rng), y = random_bytes(rng);
        const P::I pa = P::load_i(x.data()), pb = P::load_i(y.data());
        const S::I sa = S::load_i(x.data()), sb = S::load_i(y.data());
        const P::V pf = floats_of<P>(x), pg = floats_of<P>(y);
        const S::V sf = floats_of<S>(x), sg = floats_of<S>(y);
        const P::D pd = doubles_of<P>(x), pe = doubles_of<P>(y);
        const S::D sd = doubles_of<S>(x), se = doubles_of<S>(y);
// Relies on round and checked from the enclosing scope. The expectation is not fatal, so one
// differing operation does not hide the others of its round.
#define TOVIK_SAME(what, plain, sse)                                                \
    do {                                                                            \
        EXPECT_EQ(bytes_of(plain), bytes_of(sse)) << what << " in round " << round; \
        ++checked;                                                                  \
    } while (0)
        TOVIK_SAME("load_i32", P::load_i32(x.data()), S::load_i32(x.data()));
        TOVIK_SAME("load_i64", P::load_i64(x.data()), S::load_i64(x.data()));
        TOVIK_SAME("add_i32", P::add_i32(pa, pb), S::add_i32(sa, sb));
        TOVIK_SAME("sub_i32", P::sub_i32(pa, pb), S::sub_i32(sa, sb));
        TOVIK_SAME("and_i", P::and_i(pa, pb), S::and_i(sa, sb));
        TOVIK_SAME("or_i", P::or_i(pa, pb), S::or_i(sa, sb));
        TOVIK_SAME("xor_i", P::xor_i(pa, pb), S::xor_i(sa, sb));
        // Shift counts and shuffle selectors are template arguments, so each of these lines
        // vouches only for the value it names.
        TOVIK_SAME("shift_left_i32", P::shift_left_i32<15>(pa), S::shift_left_i32<15>(sa));
        TOVIK_SAME("shift_right_i32", P::shift_right_i32<17>(pa), S::shift_right_i32<17>(sa));
        TOVIK_SAME("shift_right_logical_i32", P::shift_right_logical_i32<16>(pa),
                   S::shift_right_logical_i32<16>(sa));
        TOVIK_SAME("shift_right_i16", P::shift_right_i16<15>(pa), S::shift_right_i16<15>(sa));
        TOVIK_SAME("shift_right_logical_i16", P::shift_right_logical_i16<11>(pa),
                   S::shift_right_logical_i16<11>(sa));
        TOVIK_SAME("unpack_low_i8", P::unpack_low_i8(pa, pb), S::unpack_low_i8(sa, sb));
        TOVIK_SAME("unpack_low_i16", P::unpack_low_i16(pa, pb), S::unpack_low_i16(sa, sb));
        TOVIK_SAME("unpack_high_i16", P::unpack_high_i16(pa, pb), S::unpack_high_i16(sa, sb));
        TOVIK_SAME("unpack_low_i32", P::unpack_low_i32(pa, pb), S::unpack_low_i32(sa, sb));
        TOVIK_SAME("unpack_low_i64", P::unpack_low_i64(pa, pb), S::unpack_low_i64(sa, sb));
        TOVIK_SAME("unpack_high_i64", P::unpack_high_i64(pa, pb), S::unpack_high_i64(sa, sb));
        TOVIK_SAME("shift_lanes_up", P::shift_lanes_up<3>(pa), S::shift_lanes_up<3>(sa));
        TOVIK_SAME("shift_lanes_down", P::shift_lanes_down<1>(pa), S::shift_lanes_down<1>(sa));
        TOVIK_SAME("pack_i32_to_i16", P::pack_i32_to_i16(pa, pb), S::pack_i32_to_i16(sa, sb));
        // In the SSE2 selector encoding, two bits per result lane from the lowest up, 0x1b reads
        // 3, 2, 1, 0 and reverses the lanes; 0xaa repeats lane 2; 0xd8 swaps the middle two.
        TOVIK_SAME("shuffle_i32", P::shuffle_i32<0x1b>(pa), S::shuffle_i32<0x1b>(sa));
        TOVIK_SAME("shuffle_i32 lane 2", P::shuffle_i32<0xaa>(pa), S::shuffle_i32<0xaa>(sa));
        TOVIK_SAME("shuffle_low_i16", P::shuffle_low_i16<0xd8>(pa), S::shuffle_low_i16<0xd8>(sa));
        TOVIK_SAME("shuffle_high_i16", P::shuffle_high_i16<0xd8>(pa),
                   S::shuffle_high_i16<0xd8>(sa));
        TOVIK_SAME("multiply_add_i16", P::multiply_add_i16(pa, pb), S::multiply_add_i16(sa, sb));
        TOVIK_SAME("min_i16", P::min_i16(pa, pb), S::min_i16(sa, sb));
        TOVIK_SAME("max_i16", P::max_i16(pa, pb), S::max_i16(sa, sb));
        TOVIK_SAME("add_saturate_i16", P::add_saturate_i16(pa, pb), S::add_saturate_i16(sa, sb));
        TOVIK_SAME("pack_i16_to_u8", P::pack_i16_to_u8(pa, pb), S::pack_i16_to_u8(sa, sb));
        TOVIK_SAME("average_u8", P::average_u8(pa, pb), S::average_u8(sa, sb));
        TOVIK_SAME("sub_i8", P::sub_i8(pa, pb), S::sub_i8(sa, sb));
        {
            // Both buffers start as y, so bytes the store should leave alone have a known content.
            Bytes plain = y, sse = y;
            P::store_i64(plain.data(), pa);
            S::store_i64(sse.data(), sa);
            EXPECT_EQ(plain, sse) << "store_i64 in round " << round;
            // Checking the plain buffer is enough, as the comparison above ties the other one to
            // it.
            EXPECT_TRUE(std::equal(plain.begin() + 8, plain.end(), y.begin() + 8))
                << "store_i64 wrote past its eight bytes in round " << round;
        }
        // Two random 16-bit lanes are seldom equal. Masking pa with pb gives equality wherever pb
        // has all the bits of pa, for instance where pa is 0 or pb is 0xffff, so both outcomes
        // occur.
        TOVIK_SAME("equal_i16", P::equal_i16(pa, P::and_i(pa, pb)),
                   S::equal_i16(sa, S::and_i(sa, sb)));
        EXPECT_EQ(P::byte_mask(pa), S::byte_mask(sa)) << "byte_mask in round " << round;
        TOVIK_SAME("to_float", P::to_float(pa), S::to_float(sa));
        TOVIK_SAME("truncate", P::truncate(pf), S::truncate(sf));
        TOVIK_SAME("as_float", P::as_float(pa), S::as_float(sa));
        TOVIK_SAME("as_int", P::as_int(pf), S::as_int(sf));
        // NaNs are not folded together for min and max: they pass on one of their operands, and
        // which one comes through for a NaN or for zeros of unlike sign has to agree as well.
        TOVIK_SAME("min", P::min(pf, pg), S::min(sf, sg));
        TOVIK_SAME("max", P::max(pf, pg), S::max(sf, sg));
        TOVIK_SAME("greater_equal", P::greater_equal(pf, pg), S::greater_equal(sf, sg));
        TOVIK_SAME("less_equal", P::less_equal(pf, pg), S::less_equal(sf, sg));
        // Only the NaN payload and sign are forgiven; infinities and signed zeros must match
        // exactly.
        EXPECT_EQ(float_arithmetic_of(bytes_of(P::div(pf, pg))),
                  float_arithmetic_of(bytes_of(S::div(sf, sg))))
            << "div in round " << round;
        TOVIK_SAME("unpack_low_d", P::unpack_low_d(pd, pe), S::unpack_low_d(sd, se));
        TOVIK_SAME("unpack_high_d", P::unpack_high_d(pd, pe), S::unpack_high_d(sd, se));
        EXPECT_EQ(arithmetic_of(bytes_of(P::sub_d(pd, pe))),
                  arithmetic_of(bytes_of(S::sub_d(sd, se))))
            << "sub_d in round " << round;
        EXPECT_EQ(arithmetic_of(bytes_of(P::mul_d(pd, pe))),
                  arithmetic_of(bytes_of(S::mul_d(sd, se))))
            << "mul_d in round " << round;
        EXPECT_EQ(arithmetic_of(bytes_of(P::widen_low_d(pf))),
                  arithmetic_of(bytes_of(S::widen_low_d(sf))))
            << "widen_low_d in round " << round;
        EXPECT_EQ(arithmetic_of(bytes_of(P::widen_high_d(pf))),
                  arithmetic_of(bytes_of(S::widen_high_d(sf))))
            << "widen_high_d in round " << round;
        {
            // Each store writes its one lane and nothing beside it.
            std::array<double, 3> p_out{-1.0, -1.0, -1.0}, s_out{-1.0, -1.0, -1.0};
            // The lane goes to the middle slot, between two -1 sentinels. The buffers are compared
            // after each store because store_high_d overwrites the slot that store_low_d has just
            // filled.
            P::store_low_d(&p_out[1], pd);
            S::store_low_d(&s_out[1], sd);
            // memcmp is used because equal NaN lanes would fail a comparison of doubles.
            EXPECT_EQ(std::memcmp(p_out.data(), s_out.data(), sizeof p_out), 0)
                << "store_low_d in round " << round;
            P::store_high_d(&p_out[1], pd);
            S::store_high_d(&s_out[1], sd);
            EXPECT_EQ(std::memcmp(p_out.data(), s_out.data(), sizeof p_out), 0)
                << "store_high_d in round " << round;
            // The sentinels are not reset between the two stores, so a stray write by store_low_d
            // would show up here too.
            EXPECT_EQ(p_out[0], -1.0) << "store_high_d wrote before its lane in round " << round;
            EXPECT_EQ(p_out[2], -1.0) << "store_high_d wrote past its lane in round " << round;
        }
        TOVIK_SAME("equal_d", P::equal_d(pd, pe), S::equal_d(sd, se));
        // Two random doubles are almost never equal, so comparing a value with itself supplies the
        // true lanes; a NaN lane must still come out false.
        TOVIK_SAME("equal_d itself", P::equal_d(pd, pd), S::equal_d(sd, sd));
        TOVIK_SAME("and_d", P::and_d(pd, pe), S::and_d(sd, se));
        EXPECT_EQ(P::sign_mask_d(pd), S::sign_mask_d(sd)) << "sign_mask_d in round " << round;
#undef TOVIK_SAME
    }
    // Fails if the loop never ran, when no expectation above could have.
    EXPECT_GT(checked, 0);
}

TEST(FloatLanes, SaturationAndTruncationEdges) {
    // The cases the random rounds may miss: pmaddwd's one overflow, packs at
    // both ends, truncation of NaN and of values just outside 32 bits.
    struct Case {
        const char* what;
        std::array<std::int32_t, 4> a, b;
    };
    constexpr auto both_min = static_cast<std::int32_t>(0x80008000u);  // -32768 twice
    // In the first row each product is 2^30 and their sum 2^31 wraps to -2^31. In the second,
    // packing to 16 bits turns 40000 and 65536 into 32767, and -40000 and -65537 into -32768,
    // while 32767 and -32768 pass unchanged.
    const Case cases[] = {
        {"products that wrap", {both_min, 0, 0, 0}, {both_min, 0, 0, 0}},
        {"saturated packs", {40000, -40000, 32767, -32768}, {65536, -65537, 0, -1}},
        // 16-bit lanes 32767 + 1, -32768 + -1, 255 + 1 and -1 + 0 for the
        // saturating sum; the byte pack limits 256 and -1.
        {"saturated sums",
         {static_cast<std::int32_t>(0x80007fffu), 0x00ff0100, 0x7fff0000, 0x0000ffff},
         {static_cast<std::int32_t>(0xffff0001u), 0x00000001, 0x00010000, 0x00000000}},
    };
    // A row is named after the operation it aims at, but goes through all four.
    for (const Case& c : cases) {
        const P::I pa{c.a}, pb{c.b};
        const S::I sa = S::load_i(c.a.data()), sb = S::load_i(c.b.data());
        EXPECT_EQ(bytes_of(P::multiply_add_i16(pa, pb)), bytes_of(S::multiply_add_i16(sa, sb)))
            << c.what;
        EXPECT_EQ(bytes_of(P::pack_i32_to_i16(pa, pb)), bytes_of(S::pack_i32_to_i16(sa, sb)))
            << c.what;
        EXPECT_EQ(bytes_of(P::add_saturate_i16(pa, pb)), bytes_of(S::add_saturate_i16(sa, sb)))
            << c.what;
        EXPECT_EQ(bytes_of(P::pack_i16_to_u8(pa, pb)), bytes_of(S::pack_i16_to_u8(sa, sb)))
            << c.what;
    }
    // Read through volatile so the compiler cannot fold the conversion of a
    // constant outside the range, which it may do otherwise than the processor.
    volatile float edge[4] = {std::numeric_limits<float>::quiet_NaN(), 2147483648.0f,
                              -2147483904.0f, -2147483648.0f};
    const P::V pv{edge[0], edge[1], edge[2], edge[3]};
    // Loaded from pv and not from edge again, so both sides hold the very same bits, the NaN
    // included.
    const S::V sv = S::load(pv.data());
    EXPECT_EQ(bytes_of(P::truncate(pv)), bytes_of(S::truncate(sv)));
    // Agreement alone would not fix the value. -2^31 is the lowest input that fits, and its result
    // has the same bits that SSE2 gives for NaN and values out of range.
    EXPECT_EQ(P::truncate(pv).w[3], std::numeric_limits<std::int32_t>::min());
}

#else

// Keeps the test's name in a build without SSE2, where it reports as skipped and does not silently
// disappear.
TEST(FloatLanes, PlainLanesGiveTheSse2LanesBits) {
    GTEST_SKIP() << "This build has no SSE2 lanes to compare the plain ones with.";
}

#endif

}  // namespace float_lanes_test
}  // namespace tovik

#include "zh_rotation.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <vector>
#include <string>

#include "error_text.h"
#include "ni_fixtures.h"
#include "zh_math.h"

namespace tovik::zh_rotation_test {

using test::error_of;

constexpr auto bits = test::float_bits;

const float kSmallestSubnormal = std::numeric_limits<float>::denorm_min();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST(NiChecked, FlushesDenormalsToASignedZeroAndRefusesNonfinite) {
    struct Case {
        float in;
        std::uint32_t out_bits;
        std::string error;
    };
    const Case cases[] = {
        {kSmallestSubnormal, 0x00000000u, ""},
        {-kSmallestSubnormal, 0x80000000u, ""},
        {0x1.0p-126f, 0x00800000u, ""},
        {-0.0f, 0x80000000u, ""},
        {3.5f, bits(3.5f), ""},
        {kNaN, 0, "NI event object: nonfinite arithmetic"},
        {-kInf, 0, "NI event object: nonfinite arithmetic"},
    };
    for (const Case& c : cases) {
        float out = 0;
        EXPECT_EQ(error_of([&] { out = ni_checked(c.in); }), c.error) << c.in;
        if (c.error.empty()) {
            EXPECT_EQ(bits(out), c.out_bits) << c.in;
        }
    }
}

// The fast path's noting check marks exactly the values ni_checked would
// change or refuse, at the edges of each range, wherever in a run they lie.
TEST(NiChecked, NotingCheckMarksExactlyDenormalsAndNonfinite) {
    struct Case {
        float in;
        bool bad;
    };
    const Case cases[] = {
        {0.0f, false},
        {-0.0f, false},
        {kSmallestSubnormal, true},
        {-kSmallestSubnormal, true},
        {std::bit_cast<float>(0x007FFFFFu), true},
        {std::bit_cast<float>(0x807FFFFFu), true},
        {0x1.0p-126f, false},
        {-0x1.0p-126f, false},
        {3.5f, false},
        {std::numeric_limits<float>::max(), false},
        {-std::numeric_limits<float>::max(), false},
        {kInf, true},
        {-kInf, true},
        {kNaN, true},
        {-kNaN, true},
        {std::bit_cast<float>(0x7F800001u), true},
    };
    for (const Case& c : cases) {
        for (int before = 0; before < 3; ++before) {
            NiNotingCheck check;
            for (int k = 0; k < before; ++k) check(1.0f + static_cast<float>(k));
            EXPECT_EQ(bits(check(c.in)), bits(c.in));
            check(2.0f);
            EXPECT_EQ(check.any_bad(), c.bad) << c.in << " after " << before;
        }
    }
}

// A run that meets a denormal anywhere is worked again with every step
// flushed, and gives what the strict run alone gives.
TEST(NiChecked, FastRunAgreesWithTheStrictRun) {
    const auto run = [](auto& check, float a) {
        const float tiny = check(a * 0x1.0p-100f);
        const float square = check(tiny * tiny);
        return check(check(square * 0x1.0p+126f) + 1.0f);
    };
    // A denormal square (flushed: 1, kept: 1.0625 and 1.5625), one that
    // underflows to zero either way and one that stays normal.
    for (const float a : {0x1.0p+35f, 0x1.8p+36f, 1.0f, 0x1.0p+50f}) {
        NiStrictCheck strict;
        const float expected = run(strict, a);
        struct Plain {
            float operator()(float x) const { return x; }
        } plain;
        if (a > 0x1.0p+30f && a < 0x1.0p+40f) {
            EXPECT_NE(bits(run(plain, a)), bits(expected)) << a;
        }
        EXPECT_EQ(bits(ni_checked_fast([&](auto& check) { return run(check, a); })), bits(expected))
            << a;
    }
    EXPECT_EQ(error_of([] {
                  ni_checked_fast([](auto& check) { return check(check(kInf) * 0.0f); });
              }),
              "NI event object: nonfinite arithmetic");
}

TEST(NiCvtWS, SaturatesTruncatesAndRefusesNaN) {
    struct Case {
        float in;
        std::int32_t out;
    };
    const Case cases[] = {
        {2147483648.0f, 2147483647},
        {-2147483648.0f, -2147483647 - 1},
        {-4294967296.0f, -2147483647 - 1},
        {-0.7f, 0},
        {0.99f, 0},
        {-12.9f, -12},
        {kInf, 2147483647},
    };
    for (const Case& c : cases) EXPECT_EQ(ni_cvt_w_s(c.in), c.out) << c.in;
    EXPECT_EQ(error_of([] { ni_cvt_w_s(kNaN); }), "NI event object: cvt.w.s of NaN");
}

TEST(NiDivide, RefusesEitherZeroAndChecksTheQuotient) {
    EXPECT_EQ(error_of([] { ni_divide(1.0f, -0.0f); }), "NI event object: division by zero");
    EXPECT_EQ(error_of([] { ni_divide(0.0f, 0.0f); }), "NI event object: division by zero");
    EXPECT_EQ(error_of([] { ni_divide(1.0f, kNaN); }), "NI event object: nonfinite arithmetic");
    EXPECT_EQ(error_of([] { ni_divide(3e38f, 0.5f); }), "NI event object: nonfinite arithmetic");
    EXPECT_EQ(bits(ni_divide(-0x1.0p-120f, 0x1.0p10f)), 0x80000000u);
    EXPECT_EQ(ni_divide(3.0f, 2.0f), 1.5f);
}

TEST(NiWxDifference, FollowsTheVectorUnitFlags) {
    struct Case {
        float a, b;
        std::uint32_t out_bits;
        std::string error;
    };
    const Case cases[] = {
        {-0.0f, 0.0f, 0, "NI event object: 0023aa0c: -0 difference (WX sign flag not established)"},
        {0.0f, -0.0f, 0x00000000u, ""},
        {0.0f, 0.0f, 0x00000000u, ""},
        {0x1.8p-126f, 0x1.0p-126f, 0,
         "NI event object: 0023aa0c: denormal difference (WX zero flag not established)"},
        {kInf, 1.0f, 0, "NI event object: 0023aa0c: nonfinite beam operand"},
        {1.0f, kNaN, 0, "NI event object: 0023aa0c: nonfinite beam operand"},
        {1.0f, 3.0f, bits(-2.0f), ""},
    };
    for (const Case& c : cases) {
        float out = 0;
        EXPECT_EQ(error_of([&] { out = ni_wx_difference(c.a, c.b, "0023aa0c"); }), c.error)
            << c.a << " - " << c.b;
        if (c.error.empty()) {
            EXPECT_EQ(bits(out), c.out_bits);
        }
    }
}

TEST(NiOutcode, SetsOneBitPerNegativeAxisInAxisOrder) {
    const float a[3] = {-1.0f, 2.0f, -3.0f};
    const float b[3] = {0.0f, 0.0f, 0.0f};
    EXPECT_EQ(ni_outcode(a, b, "0023a930"), 0x80 | 0x20);
    const float c[3] = {1.0f, -0.0f, -5.0f};
    // Axis 1 fails before axis 2 is looked at.
    EXPECT_EQ(error_of([&] { ni_outcode(c, b, "0023a950"); }),
              "NI event object: 0023a950: -0 difference (WX sign flag not established)");
}

TEST(ZhAxisAngleMatrix, AngleZeroAboutXIsTheIdentity) {
    ZhMatrix m;
    zh_axis_angle_matrix(m, 1, 0, 0, 0);
    const ZhMatrix identity{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(bits(m[i][j]), bits(identity[i][j])) << i << j;
}

// The matrix about an axis as the console builds it, every step checked:
// the reference the unit axes' worked-out matrices must match bit for bit.
ZhMatrix checked_axis_angle(float x, float y, float z, float angle) {
    const float s = zh_math::sinf(angle);
    const float c = zh_math::cosf(angle);
    const auto ck = [](float v) { return ni_checked(v); };
    const float t = ck(1.0f - c);
    const float txy = ck(ck(t * x) * y), tyz = ck(ck(t * y) * z), tzx = ck(ck(t * z) * x);
    const float m00 = ck(ck(ck(x * x) * t) + c), m11 = ck(ck(ck(y * y) * t) + c),
                m22 = ck(ck(ck(z * z) * t) + c);
    const float sz = ck(s * z), sy = ck(s * y), sx = ck(s * x);
    return {{{m00, ck(sz + txy), ck(tzx - sy), 0.0f},
             {ck(txy - sz), m11, ck(sx + tyz), 0.0f},
             {ck(sy + tzx), ck(tyz - sx), m22, 0.0f},
             {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// About each unit axis (and axes whose zeros are negative, or not quite a
// unit, which take the general path) at angles of every kind: whole and
// quarter turns, tiny and subnormal angles whose sine is subnormal, angles
// past many turns, and a spread of random ones.
TEST(ZhAxisAngleMatrix, AboutEachAxisMatchesTheCheckedMatrixBitForBit) {
    std::vector<float> angles = {0.0f,    -0.0f,   1e-30f,  -1e-30f,   1e-39f,    -1e-39f,
                                 1.5707964f, -1.5707964f, 3.1415927f, -3.1415927f, 6.2831855f,
                                 1e4f,    -1e4f,   1e7f,    kSmallestSubnormal};
    std::mt19937 random(252);
    std::uniform_real_distribution<float> spread(-12.6f, 12.6f);
    for (int i = 0; i < 20000; ++i) angles.push_back(spread(random));
    const std::array<std::array<float, 3>, 6> axes = {{{1, 0, 0},
                                                       {0, 1, 0},
                                                       {0, 0, 1},
                                                       {1, -0.0f, 0},
                                                       {-0.0f, 0, 1},
                                                       {0, 0.99999994f, 0}}};
    for (const auto& axis : axes) {
        for (const float angle : angles) {
            ZhMatrix m;
            zh_axis_angle_matrix(m, axis[0], axis[1], axis[2], angle);
            const ZhMatrix want = checked_axis_angle(axis[0], axis[1], axis[2], angle);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j)
                    ASSERT_EQ(bits(m[i][j]), bits(want[i][j]))
                        << "axis " << axis[0] << " " << axis[1] << " " << axis[2] << " angle "
                        << angle << " element " << i << j;
        }
    }
}

TEST(ZhRotateRows, FlushesTinyProductsAndRefusesOverflow) {
    ZhMatrix q{{{0x1.0p-70f, 0, 0, 7}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}}};
    const ZhMatrix r{{{0x1.0p-70f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    zh_rotate_rows(q, r);
    EXPECT_EQ(bits(q[0][0]), 0x00000000u);
    EXPECT_EQ(q[0][3], 7.0f);
    EXPECT_EQ(q[3], (ZhVector{0x1.0p-70f, 2, 3, 1}));
    ZhMatrix huge{{{3e38f, 3e38f, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    const ZhMatrix sum{{{1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    EXPECT_EQ(error_of([&] { zh_rotate_rows(huge, sum); }), "NI event object: nonfinite arithmetic");
}

// Every step of each row's three products and two sums checked, as the
// console's rows are turned: the reference the fast rows must meet.
ZhMatrix checked_rotate_rows(ZhMatrix q, const ZhMatrix& r) {
    for (auto& row : q) {
        float turned[3];
        for (int j = 0; j < 3; ++j) {
            const float first = ni_checked(row[0] * r[0][j]);
            const float second = ni_checked(row[1] * r[1][j] + first);
            turned[j] = ni_checked(row[2] * r[2][j] + second);
        }
        for (int j = 0; j < 3; ++j) row[j] = turned[j];
    }
    return q;
}

// Rows whose elements are of every kind, one at a time among ordinary ones:
// zeros of both signs, the ends of the range the unchecked rows take (2^-51
// and 2^62 and their neighbours outside), denormals, tiny values whose
// products flush, and large ones whose sums overflow; and the w column of
// any value, which the turn leaves alone.
TEST(ZhRotateRows, RowsOfEveryKindMatchTheRowsCheckedStepByStep) {
    const float kinds[] = {0.0f,
                           -0.0f,
                           0x1.0p-51f,
                           -0x1.0p-51f,
                           std::nextafter(0x1.0p-51f, 0.0f),
                           0x1.0p62f,
                           std::nextafter(0x1.0p62f, kInf),
                           -0x1.0p62f,
                           kSmallestSubnormal,
                           -0x1.0p-127f,
                           0x1.0p-70f,
                           3e38f,
                           -3e38f,
                           kNaN,
                           kInf,
                           1.0f,
                           -0.75f};
    std::mt19937 random(252);
    std::uniform_real_distribution<float> ordinary(-4.0f, 4.0f);
    std::uniform_int_distribution<int> element(0, 31);
    int unchecked = 0;
    for (int round = 0; round < 4000; ++round) {
        ZhMatrix q, r;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                q[i][j] = ordinary(random);
                r[i][j] = ordinary(random);
            }
        const float kind = kinds[static_cast<std::size_t>(round) % std::size(kinds)];
        const int at = element(random);
        (at < 16 ? q : r)[at % 16 / 4][at % 4] = kind;
        if (round % 3 == 0) q[3] = {0.0f, 0.0f, 0.0f, 1.0f};
        std::string want_error;
        ZhMatrix want{};
        try {
            want = checked_rotate_rows(q, r);
        } catch (const std::exception& e) {
            want_error = e.what();
        }
        ZhMatrix got = q;
        const std::string got_error = error_of([&] { zh_rotate_rows(got, r); });
        ASSERT_EQ(got_error, want_error) << "round " << round;
        if (!want_error.empty()) continue;
        ++unchecked;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                ASSERT_EQ(bits(got[i][j]), bits(want[i][j]))
                    << "round " << round << " element " << i << j << " kind " << kind;
    }
    EXPECT_GT(unchecked, 3000);
}

TEST(NiMultiplyRows, RaisesOnAnOverflowingSumAndFlushesTinyOnes) {
    ZhMatrix a{{{3e38f, 3e38f, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    ZhMatrix b{{{1, 0, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    EXPECT_EQ(error_of([&] { ni_multiply_rows(a, b); }), "NI event object: nonfinite arithmetic");
    const ZhVector p{0x1.0p-70f, 0, 0, 0};
    const ZhMatrix scale{{{-0x1.0p-70f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    // The first product flushes to -0, and -0 + 0 * 0 is +0; flushed only at
    // the end, the denormal product would have come out as -0.
    const ZhVector out = ni_transform_point(p, scale);
    EXPECT_EQ(bits(out[0]), 0x00000000u);
}

// The Euler rows name their axes: the matrix about a named axis is the one
// about that unit vector, over angles of every kind (zeros of both signs,
// angles whose sine is denormal and takes the checked general path, angles
// the reduction folds, and the refused).
TEST(ZhUnitAxisAngleMatrix, IsTheAxisAngleMatrixAboutThatUnitVector) {
    std::vector<float> angles = {0.0f, -0.0f, 1e-40f, -1e-39f, 1e-30f, 2.4e-7f, 0.5f, -0.785f,
                                 1.5707964f, 3.1415927f, -4.0f, 100.0f, 3.0e5f, -7.0e8f,
                                 std::numeric_limits<float>::infinity(), std::nanf("")};
    std::mt19937 rng(252);
    std::uniform_int_distribution<std::uint32_t> pattern(0, 0x4F000000u);
    for (int i = 0; i < 3000; ++i) angles.push_back(std::bit_cast<float>(pattern(rng) | (i % 2 ? 0x80000000u : 0u)));
    const std::array<std::array<float, 3>, 3> unit = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    for (const float angle : angles) {
        for (int axis = 0; axis < 3; ++axis) {
            ZhMatrix general{}, named{};
            const std::string general_error = error_of(
                [&] { zh_axis_angle_matrix(general, unit[axis][0], unit[axis][1], unit[axis][2], angle); });
            const std::string named_error = error_of([&] { zh_unit_axis_angle_matrix(named, axis, angle); });
            ASSERT_EQ(named_error, general_error) << angle;
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(named[r][c]), std::bit_cast<std::uint32_t>(general[r][c]))
                        << "angle " << angle << " axis " << axis << " at " << r << "," << c;
        }
    }
}

}  // namespace tovik::zh_rotation_test

namespace tovik::zh_rotation_test {

// The Euler rows made in registers are the X matrix turned by the Y and Z
// matrices, each product checked step by step, over angles of every kind:
// zeros of both signs, angles whose sine is denormal or tiny enough to take
// the checked products, angles the reduction folds, and the refused.
TEST(ZhEulerRows, AreTheAxisMatricesTurnedStepByStep) {
    const float kinds[] = {0.0f,    -0.0f,  1e-40f,  -1e-39f,    1e-30f,     -2e-16f,
                           2.4e-7f, 0.5f,   -0.785f, 1.5707964f, 3.1415927f, -4.0f,
                           100.0f,  3.0e5f, -7.0e8f, kInf,       kNaN};
    const float small[] = {0.0f, -0.0f, 1e-20f, -3e-20f, 2e-16f, 1e-30f};
    std::mt19937 random(253);
    std::uniform_real_distribution<float> turning(-7.0f, 7.0f);
    std::uniform_int_distribution<int> which(0, 5);
    int plain = 0;
    for (int round = 0; round < 20000; ++round) {
        std::array<float, 3> angle = {turning(random), turning(random), turning(random)};
        // One or two angles of a listed kind in most rounds.
        for (int k = 0; k < 2; ++k) {
            const int at = which(random);
            if (at < 3)
                angle[static_cast<std::size_t>(at)] =
                    kinds[static_cast<std::size_t>(round + 7 * k) % std::size(kinds)];
        }
        // Every triple of small angles, whose sines multiply to denormals
        // that the checked products flush and zeros of either sign.
        if (round < 216) {
            for (int k = 0, r = round; k < 3; ++k, r /= 6)
                angle[static_cast<std::size_t>(k)] = small[r % 6];
        }
        std::string want_error;
        ZhMatrix want{};
        try {
            ZhMatrix turn;
            zh_unit_axis_angle_matrix(want, 0, angle[0]);
            want = checked_rotate_rows(want, zh_unit_axis_angle_matrix(turn, 1, angle[1]));
            want = checked_rotate_rows(want, zh_unit_axis_angle_matrix(turn, 2, angle[2]));
        } catch (const std::exception& e) {
            want_error = e.what();
        }
        std::array<ZhVector, 3> got{};
        const std::string got_error =
            error_of([&] { got = zh_euler_rows(angle[0], angle[1], angle[2]); });
        ASSERT_EQ(got_error, want_error) << "round " << round;
        if (!want_error.empty()) continue;
        ++plain;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 4; ++j)
                ASSERT_EQ(bits(got[i][j]), bits(want[i][j]))
                    << "round " << round << " angles " << angle[0] << " " << angle[1] << " "
                    << angle[2] << " element " << i << j;
    }
    EXPECT_GT(plain, 15000);
}

}  // namespace tovik::zh_rotation_test

#include "rigid_inverse_matrix.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>

namespace tovik::rigid_inverse_matrix_test {

using Matrix = std::array<float, 16>;

// Row-vector product a x b in double precision.
std::array<double, 16> times(const Matrix& a, const Matrix& b) {
    std::array<double, 16> out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) out[i * 4 + j] += double(a[i * 4 + k]) * b[k * 4 + j];
    return out;
}

Matrix rigid(float yaw, float pitch, float x, float y, float z) {
    const float cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
    // Rows: the rotated axes (yaw about z after pitch about x).
    return {cy, sy, 0, 0, -sy * cp, cy * cp, sp, 0, sy * sp, -cy * sp, cp, 0, x, y, z, 1};
}

TEST(RigidInverseMatrix, InvertsRigidMatrices) {
    std::mt19937 random(4);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), offset(-50.0f, 50.0f);
    for (int n = 0; n < 200; ++n) {
        const Matrix m = rigid(angle(random), angle(random), offset(random), offset(random),
                               offset(random));
        const auto product = times(m, rigid_inverse_matrix4(m));
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(product[i], (i % 5 == 0) ? 1.0 : 0.0, 2e-5) << n << " " << i;
    }
}

TEST(RigidInverseMatrix, ZeroTranslationAndFlushes) {
    Matrix m = rigid(0.4f, 0.0f, 0, 0, 0);
    m[3] = 0.25f;  // the last column is copied, whatever it holds
    const Matrix r = rigid_inverse_matrix4(m);
    EXPECT_EQ(r[1], m[4]);
    EXPECT_EQ(r[4], m[1]);
    EXPECT_EQ(r[3], 0.25f);
    EXPECT_EQ(r[12], 0.0f);
    EXPECT_EQ(r[15], 1.0f);
    // A subnormal translation negates to a zero of the same sign; a product
    // that falls below the normal range does too.
    Matrix tiny = rigid(0.0f, 0.0f, 1e-40f, 0.0f, 1e-30f);
    tiny[10] = 1e-10f;
    const Matrix t = rigid_inverse_matrix4(tiny);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(t[12]), 0x80000000u);
    EXPECT_EQ(std::fpclassify(t[14]), FP_ZERO);  // 1e-10 x -1e-30 unflushed is subnormal
    EXPECT_FALSE(std::isnan(t[13]));
}

}  // namespace tovik::rigid_inverse_matrix_test

// The rotation arithmetic beside Eigen's on random unit quaternions.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>

#include "aim_arithmetic.h"
#include "pose_matrix.h"

namespace tovik {
namespace {

// Eigen serves as an independent reference for four operations. The largest error of each is
// collected over all samples and checked once at the end, so a failure reports the worst case
// instead of thousands of lines.
TEST(EigenReference, PoseMatrixQuaternionRotationAndInverse) {
    std::mt19937 rng(4401);
    std::normal_distribution<double> normal;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    double worst_matrix = 0, worst_quaternion = 0, worst_rotation = 0, worst_inverse = 0;
    for (int n = 0; n < 100000; ++n) {
        // Four independent normal numbers divided by their length give directions spread evenly
        // over the unit quaternions. The division is done in double, so only the final narrowing
        // departs from unit length.
        double c[4];
        double length = 0;
        for (double& x : c) {
            x = normal(rng);
            length += x * x;
        }
        length = std::sqrt(length);
        const Float4 q = {static_cast<float>(c[0] / length), static_cast<float>(c[1] / length),
                          static_cast<float>(c[2] / length), static_cast<float>(c[3] / length)};
        // Eigen's constructor takes w first, while Float4 holds x, y, z, w.
        const Eigen::Quaternionf eq(q[3], q[0], q[1], q[2]);
        const Eigen::Matrix3f r = eq.toRotationMatrix();
        const Float4 t = {unit(rng), unit(rng), unit(rng), 1.0f};
        const Matrix16 m = pose_matrix({q[0], q[1], q[2], q[3], t[0], t[1], t[2], t[3]});
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 3; ++col) {
                // The index 4 * col + row reads the array by columns, which is the layout that
                // matches Eigen's column-vector matrix.
                worst_matrix =
                    std::max(worst_matrix, std::fabs(double(m[4 * col + row]) - r(row, col)));
            }
        }
        // The same array read by rows is the row-vector form of the rotation.
        const Float4 back = matrix_to_quaternion(m);
        const Eigen::Quaternionf eb{r};
        // A quaternion and its negative describe the same rotation, so the two results may differ
        // by sign. The sign of their dot product brings them into agreement before the components
        // are compared.
        const float sign =
            (back[3] * eb.w() + back[0] * eb.x() + back[1] * eb.y() + back[2] * eb.z()) < 0 ? -1.0f
                                                                                            : 1.0f;
        worst_quaternion = std::max({worst_quaternion, std::fabs(double(back[0]) - sign * eb.x()),
                                     std::fabs(double(back[1]) - sign * eb.y()),
                                     std::fabs(double(back[2]) - sign * eb.z()),
                                     std::fabs(double(back[3]) - sign * eb.w())});
        const Eigen::Vector3f v(unit(rng), unit(rng), unit(rng));
        const Float4 turned = aim_rotate(q, {v.x(), v.y(), v.z(), 0.5f});
        const Eigen::Vector3f expected = eq * v;
        for (int i = 0; i < 3; ++i) {
            worst_rotation = std::max(worst_rotation, std::fabs(double(turned[i]) - expected(i)));
        }
        // The fourth component is not part of the rotation and has to come through unchanged,
        // hence a value other than 0 or 1.
        EXPECT_EQ(turned[3], 0.5f);
        // rigid_inverse(M) x M in the row-vector reading is the identity.
        const Matrix16 inverse = rigid_inverse(m);
        for (int i = 0; i < 4; ++i) {
            for (int j = 0; j < 4; ++j) {
                double sum = 0;
                // The product is summed in double, so the measured error comes from the two float
                // matrices and not from this check.
                for (int k = 0; k < 4; ++k) sum += double(inverse[4 * i + k]) * m[4 * k + j];
                worst_inverse = std::max(worst_inverse, std::fabs(sum - (i == j ? 1.0 : 0.0)));
            }
        }
    }
    // The limit of 2e-6 is about 17 times the float epsilon, room for a few rounded operations on
    // values near 1.
    EXPECT_LT(worst_matrix, 2e-6);
    EXPECT_LT(worst_quaternion, 2e-6);
    EXPECT_LT(worst_rotation, 2e-6);
    EXPECT_LT(worst_inverse, 1e-6);
}

}  // namespace
}  // namespace tovik

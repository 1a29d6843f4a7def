/*
 * Checks rigid placements, a unit quaternion plus a point whose W is one, against matrices,
 * double-precision sums and one another. Known placements are turned into matrices and read back,
 * pairs are composed and compared with a separate reference, and a local placement is moved under
 * an owner given as a matrix. The random inputs come from fixed seeds. Refusal tests compare the
 * exact error text, so rewording a message breaks them.
 */
#include "rigid_placements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "error_text.h"
#include "pose_matrix.h"

namespace tovik::rigid_placements_test {

using test::error_of;

Matrix16 matrix_of(const Float4& q, const Float4& t) {
    return pose_matrix({q[0], q[1], q[2], q[3], t[0], t[1], t[2], t[3]});
}

// The same quaternion up to sign.
void expect_same_rotation(const Float4& got, const Float4& want, const std::string& what) {
    // A quaternion and its negative are the same turn, so the sign of the dot product decides
    // whether got is flipped. Got (0, 0, 0, -1) against want (0, 0, 0, 1) gives -1, and the
    // flipped W then compares 1 with 1.
    const double sign = (double(got[0]) * want[0] + double(got[1]) * want[1] +
                         double(got[2]) * want[2] + double(got[3]) * want[3]) < 0
                            ? -1.0
                            : 1.0;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(sign * got[i], want[i], 2e-6) << what << " " << i;
}

TEST(RigidPlacements, FromMatrixEveryBranch) {
    // A quaternion holds the sine and cosine of half the angle, so a quarter turn has both at 45
    // degrees, about 0.7071.
    const float h = std::sqrt(0.5f);
    struct Case {
        const char* what;
        Float4 rotation;
    };
    // A quarter turn keeps the trace positive; half turns about x, y and z
    // take the three branches led by x, y and z.
    const std::vector<Case> cases = {
        {"identity", {0, 0, 0, 1}},
        {"quarter about z", {0, 0, h, h}},
        {"half about x", {1, 0, 0, 0}},
        {"half about y", {0, 1, 0, 0}},
        {"half about z", {0, 0, 1, 0}},
        {"near half about x and y", {0.7f, 0.7f, 0.1f, std::sqrt(1.0f - 0.99f)}},
    };
    // The last case is a near tie: its trace is 3 * 0.01 - 0.99 = -0.96, and the x and y diagonal
    // entries both come to about 0, so rounding may pick either branch and both must give the same
    // rotation.
    for (const Case& c : cases) {
        const Float4 t{1.5f, -2.0f, 3.25f, 1.0f};
        const RootParentTransform p = placement_from_matrix(matrix_of(c.rotation, t));
        expect_same_rotation(p.rotation, c.rotation, c.what);
        // The position is compared exactly, because reading it out of the matrix needs no
        // arithmetic.
        EXPECT_EQ(p.position, t) << c.what;
    }
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    for (int i = 0; i < 500; ++i) {
        Float4 q{normal(random), normal(random), normal(random), normal(random)};
        // The length is summed in double so that little more than the final rounding to float
        // separates q from a unit quaternion; the check allows just 2e-6.
        const double n = std::sqrt(double(q[0]) * q[0] + double(q[1]) * q[1] +
                                   double(q[2]) * q[2] + double(q[3]) * q[3]);
        for (float& v : q) v = float(v / n);
        const RootParentTransform p = placement_from_matrix(matrix_of(q, {0, 0, 0, 1}));
        expect_same_rotation(p.rotation, q, "random " + std::to_string(i));
    }
}

TEST(RigidPlacements, FromMatrixRefusals) {
    struct Case {
        int element;
        float value;
        std::string error;
    };
    // Elements 3, 7, 11 and 15 form the last column, which must be exactly 0, 0, 0, 1. The value
    // 0.99999994 is the float just below one, so a tolerance on W would fail this table. 1e-40 is
    // below the smallest normal float, about 1.18e-38.
    const std::vector<Case> cases = {
        {3, 0.5f, "Actor support: owner matrix must be affine"},
        {11, 1e-3f, "Actor support: owner matrix must be affine"},
        {15, 0.99999994f, "Actor support: owner matrix must be affine"},
        {1, NAN, "Actor support: unsupported nonfinite/subnormal arithmetic"},
        {13, INFINITY, "Actor support: unsupported nonfinite/subnormal arithmetic"},
        {4, 1e-40f, "Actor support: unsupported nonfinite/subnormal arithmetic"},
        // 3e38 twice overflows the trace.
        {0, 3e38f, "Actor support: unsupported nonfinite/subnormal arithmetic"},
    };
    for (const Case& c : cases) {
        Matrix16 m = matrix_of({0, 0, 0, 1}, {0, 0, 0, 1});
        m[c.element] = c.value;
        // The trace adds elements 0, 5 and 10. One 3e38 would leave it finite, so the second
        // diagonal entry is raised as well, giving 6e38 against a float limit of about 3.4e38.
        if (c.element == 0) m[5] = c.value;
        EXPECT_EQ(error_of([&] { placement_from_matrix(m); }), c.error) << c.element;
    }
}

// Double-precision reference of B after A.
std::array<double, 7> reference(const RootParentTransform& a, const RootParentTransform& b) {
    // Hamilton product with W stored last: the result turns by q first and by p second.
    const auto mulq = [](const std::array<double, 4>& p, const std::array<double, 4>& q) {
        return std::array<double, 4>{p[3] * q[0] + q[3] * p[0] + p[1] * q[2] - p[2] * q[1],
                                     p[3] * q[1] + q[3] * p[1] + p[2] * q[0] - p[0] * q[2],
                                     p[3] * q[2] + q[3] * p[2] + p[0] * q[1] - p[1] * q[0],
                                     p[3] * q[3] - p[0] * q[0] - p[1] * q[1] - p[2] * q[2]};
    };
    const std::array<double, 4> qb{b.rotation[0], b.rotation[1], b.rotation[2], b.rotation[3]};
    const std::array<double, 4> qa{a.rotation[0], a.rotation[1], a.rotation[2], a.rotation[3]};
    const auto r = mulq(qb, qa);
    // Rotates a's position as a quaternion with W 0, between qb and its conjugate. The conjugate
    // equals the inverse only for a unit qb, which the test's inputs are.
    const auto v = mulq(mulq(qb, {a.position[0], a.position[1], a.position[2], 0}),
                        {-qb[0], -qb[1], -qb[2], qb[3]});
    return {r[0], r[1], r[2], r[3], v[0] + b.position[0], v[1] + b.position[1],
            v[2] + b.position[2]};
}

TEST(RigidPlacements, ComposeMatchesReference) {
    std::mt19937 random(11);
    std::normal_distribution<float> normal;
    const auto unit = [&] {
        Float4 q{normal(random), normal(random), normal(random), normal(random)};
        const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float& v : q) v /= n;
        return q;
    };
    for (int i = 0; i < 300; ++i) {
        // Braced initialisers run left to right, so the draws from the shared generator come in a
        // fixed order.
        const RootParentTransform a{unit(), {normal(random), normal(random), normal(random), 1}};
        const RootParentTransform b{unit(), {normal(random), normal(random), normal(random), 1}};
        const RootParentTransform c = compose_placements(a, b);
        const auto want = reference(a, b);
        // No sign flip is allowed for here: the composed quaternion must have the sign of the
        // plain product b * a.
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(c.rotation[k], want[k], 1e-5) << i;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(c.position[k], want[4 + k], 1e-4) << i;
        EXPECT_EQ(c.position[3], 1.0f);
    }
    // A quarter turn about z after a step along x lands on y.
    const float h = std::sqrt(0.5f);
    // The first argument acts first: (1, 0, 0) turns to (0, 1, 0) and is then lifted to (0, 1, 5).
    // With the arguments swapped the result would be (1, 0, 5).
    const RootParentTransform c =
        compose_placements({{0, 0, 0, 1}, {1, 0, 0, 1}}, {{0, 0, h, h}, {0, 0, 5, 1}});
    EXPECT_NEAR(c.position[0], 0.0f, 1e-6f);
    EXPECT_NEAR(c.position[1], 1.0f, 1e-6f);
    EXPECT_EQ(c.position[2], 5.0f);
}

TEST(RigidPlacements, ComposeRefusals) {
    const RootParentTransform ok;
    struct Case {
        RootParentTransform a, b;
        std::string error;
    };
    // In the last case both inputs are finite, and the error comes from the sum of the positions,
    // 6e38, so results are checked as well as arguments.
    const std::vector<Case> cases = {
        {{{0, 0, 0, 1}, {0, 0, 0, 0.5f}}, ok, "Actor support: placement W must be one"},
        {ok, {{0, 0, 0, 1}, {0, 0, 0, 2}}, "Actor support: placement W must be one"},
        {{{0, 0, NAN, 1}, {0, 0, 0, 1}}, ok,
         "Actor support: unsupported nonfinite/subnormal arithmetic"},
        {ok, {{0, 0, 0, 1}, {1e-39f, 0, 0, 1}},
         "Actor support: unsupported nonfinite/subnormal arithmetic"},
        {{{0, 0, 0, 1}, {3e38f, 0, 0, 1}}, {{0, 0, 0, 1}, {3e38f, 0, 0, 1}},
         "Actor support: unsupported nonfinite/subnormal arithmetic"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(error_of([&] { compose_placements(cases[i].a, cases[i].b); }), cases[i].error)
            << i;
}

TEST(RigidPlacements, UnderOwnerMatrix) {
    const RootParentTransform owner{{0.0f, std::sin(0.3f), 0.0f, std::cos(0.3f)},
                                    {4.0f, -1.0f, 2.0f, 1.0f}};
    const RootParentTransform local{{0.0f, 0.0f, std::sin(0.2f), std::cos(0.2f)},
                                    {0.5f, 1.0f, 0.0f, 1.0f}};
    // The expected value takes another route, through the inverted owner placement and the root
    // pose, so the matrix route has to agree with it within rounding.
    const RootParentTransform inverse = invert_root_transform(owner);
    const RootParentTransform want = make_root_pose(local, &inverse);
    const RootParentTransform got =
        place_under_owner_matrix(local, matrix_of(owner.rotation, owner.position));
    expect_same_rotation(got.rotation, want.rotation, "rotation");
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.position[i], want.position[i], 1e-5f) << i;
    Matrix16 sheared = matrix_of(owner.rotation, owner.position);
    sheared[7] = 0.5f;  // not affine: the inverse copies the last column
    EXPECT_EQ(error_of([&] { place_under_owner_matrix(local, sheared); }),
              "Actor support: owner matrix must be affine");
}

}  // namespace tovik::rigid_placements_test

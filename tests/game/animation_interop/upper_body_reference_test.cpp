// The upper-body pose kernels beside Eigen's rotation arithmetic and bit for
// bit against the numpy float32 model on random inputs.
#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <bit>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reference_runner.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"
#include "upper_body_kernels.h"

namespace tovik::upper_body_reference_test {
namespace {

// Dividing normally distributed components by their length gives a direction with no favoured
// axis. Components past the count stay 0, so a count of 3 gives a direction vector with a zero
// fourth slot, and 4 gives a quaternion.
Float4 random_unit(std::mt19937& rng, int components) {
    std::normal_distribution<double> normal;
    double c[4] = {0, 0, 0, 0};
    double length = 0;
    for (int i = 0; i < components; ++i) {
        c[i] = normal(rng);
        length += c[i] * c[i];
    }
    length = std::sqrt(length);
    return {static_cast<float>(c[0] / length), static_cast<float>(c[1] / length),
            static_cast<float>(c[2] / length), static_cast<float>(c[3] / length)};
}

// Eigen's constructor takes w first, while Float4 keeps it last.
Eigen::Quaternionf to_eigen(const Float4& q) {
    return Eigen::Quaternionf(q[3], q[0], q[1], q[2]);
}

// Compares component by component, so q and -q count as different although they are the same
// rotation: the kernels must match Eigen's sign too.
void expect_close(const Float4& q, const Eigen::Quaternionf& e, double tolerance, int n) {
    const double c[4] = {e.x(), e.y(), e.z(), e.w()};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(q[i], c[i], tolerance) << "case " << n;
}

TEST(UpperBodyEigen, KernelsAgreeWithEigenOnRandomInputs) {
    std::mt19937 rng(5208);
    std::uniform_real_distribution<float> unit_t(0.0f, 1.0f);
    for (int n = 0; n < 2000; ++n) {
        const Float4 a = random_unit(rng, 4), b = random_unit(rng, 4);
        expect_close(pose_quat_mul(a, b), to_eigen(a) * to_eigen(b), 1e-5, n);

        // Rows of the row-vector matrix are the columns of Eigen's.
        const Matrix12 m = pose_quat_matrix3x4(a);
        const Eigen::Matrix3f r = to_eigen(a).toRotationMatrix();
        for (int row = 0; row < 3; ++row) {
            // The matrix is three rows of four floats, hence the stride of 4; the fourth float of
            // each row is not compared.
            for (int col = 0; col < 3; ++col) EXPECT_NEAR(m[4 * row + col], r(col, row), 1e-5);
        }

        const float t = unit_t(rng);
        // A plain blend with no sign flip, even when a and b lie in opposite hemispheres: t = 0.25
        // weighs a by 0.75 and b by 0.25. coeffs() is ordered x, y, z, w, so index 3 goes first
        // into the constructor below.
        const Eigen::Vector4f lerped = (1.0f - t) * to_eigen(a).coeffs() + t * to_eigen(b).coeffs();
        Eigen::Quaternionf expected(lerped[3], lerped[0], lerped[1], lerped[2]);
        expected.normalize();
        expect_close(pose_nlerp(a, b, t), expected, 1e-5, n);

        const Float4 u = random_unit(rng, 3), v = random_unit(rng, 3);
        // Beyond roughly 177 degrees apart the turn axis is poorly determined and two correct
        // answers may differ. This must stay the last check in the loop, since continue drops
        // whatever follows it.
        if (u[0] * v[0] + u[1] * v[1] + u[2] * v[2] < -0.999f) continue;
        const Eigen::Quaternionf arc = Eigen::Quaternionf::FromTwoVectors(
            Eigen::Vector3f(u[0], u[1], u[2]), Eigen::Vector3f(v[0], v[1], v[2]));
        expect_close(pose_arc_quat(u, v, "001d1a44"), arc, 1e-5, n);
    }
}

// Reads a bit pattern, not a number: "3f800000" becomes 1.0f. Signed zeros therefore survive the
// trip through text.
float from_hex(const std::string& word) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
}

std::string hex_words(const float* values, std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // Exactly enough for a separating space, eight digits and the terminator.
        char text[10];
        std::snprintf(text, sizeof text, "%s%08x", i == 0 ? "" : " ",
                      std::bit_cast<std::uint32_t>(values[i]));
        out += text;
    }
    return out;
}

// Returns a result in the same text form as the model's lines, so the two compare as strings. The
// caller must supply enough floats, as q does not check: 8 for mul, 4 for matrix, 9 for nlerp. Any
// other kind falls through to the arc kernel, which reads 8.
std::string run_kernel(const std::string& kind, const std::vector<float>& in) {
    auto q = [&](std::size_t at) { return Float4{in[at], in[at + 1], in[at + 2], in[at + 3]}; };
    try {
        if (kind == "mul") {
            const Float4 r = pose_quat_mul(q(0), q(4));
            return "= " + hex_words(r.data(), 4);
        }
        if (kind == "matrix") {
            const Matrix12 r = pose_quat_matrix3x4(q(0));
            return "= " + hex_words(r.data(), 12);
        }
        if (kind == "nlerp") {
            const Float4 r = pose_nlerp(q(0), q(4), in[8]);
            return "= " + hex_words(r.data(), 4);
        }
        const Float4 r = pose_arc_quat(q(0), q(4), "001d1a44");
        return "= " + hex_words(r.data(), 4);
    } catch (const std::exception& e) {
        // A kernel that throws is an outcome to compare as well: its message must equal the one in
        // the model's line.
        return std::string("error ") + e.what();
    }
}

TEST(UpperBodyNumpyModel, KernelsMatchTheFloat32ModelBitForBit) {
    test::TempDir scratch;
    const std::string out = (scratch.path() / "kernels.txt").string();
    // The path is quoted so that a scratch folder with spaces stays one argument.
    ASSERT_EQ(test::run_python_reference(TOVIK_UPPER_BODY_REFERENCE_SCRIPT,
                                         "kernels \"" + out + "\" 3000 52"),
              "");
    std::ifstream model(out);
    std::string line;
    // Reading the first line under an assertion keeps an empty file from passing with nothing
    // compared; the do loop then handles that line before fetching another.
    ASSERT_TRUE(std::getline(model, line)) << "the model wrote no cases";
    do {
        std::istringstream in(line);
        std::string kind, word;
        in >> kind;
        // A line holds the kind, the input words, then "=" or "error" and the outcome. The loop
        // stops with that marker in word.
        std::vector<float> words;
        while (in >> word && word != "=" && word != "error") words.push_back(from_hex(word));
        std::string rest;
        std::getline(in, rest);
        // The rest still begins with its space, so "=" and " 3f800000" join to "= 3f800000", just
        // as run_kernel writes it.
        const std::string expected = word + rest;
        EXPECT_EQ(run_kernel(kind, words), expected) << line;
    } while (std::getline(model, line));
}

}  // namespace
}  // namespace tovik::upper_body_reference_test

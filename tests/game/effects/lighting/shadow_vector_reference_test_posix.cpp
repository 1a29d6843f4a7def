/*
 * Compares the shadow projector arithmetic bit for bit with a float32 model over 4000 seeded
 * cases. Each case draws its inputs, writes them, then runs the chain: look-at view, projector
 * frame, their product, and from that product the box flags and the fog level. A status word tells
 * the model whether the chain finished or which step refused, and the silhouette level closes the
 * case. The case number k picks the special inputs through remainders, so they fall at the same k
 * on every run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "python_reference.h"
#include "shadow_vector.h"
#include "temp_dir.h"
#include "tovik_test_paths.h"
#include "zh_math.h"

namespace shadow_vector_reference_test {
namespace {

using tovik::ConsoleMatrix;
using tovik::ConsoleVector;

// Random casters and lights, some with tiny components so that products and
// sums fall into the denormal range, some with a far plane equal to the
// near one or a zero aspect. Each case writes 36 input words and 60 result
// words; the numpy model works the results out again and compares bits.
TEST(ShadowVectorReference, FramesMatchTheFloat32Model) {
    std::mt19937 random(157);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> fraction(0.0f, 1.0f);
    std::vector<std::uint32_t> words;
    auto put = [&](float v) { words.push_back(std::bit_cast<std::uint32_t>(v)); };
    auto put_vector = [&](const ConsoleVector& v) {
        for (float c : v) put(c);
    };
    constexpr int kCases = 4000;
    for (int k = 0; k < kCases; ++k) {
        // Squares of components up to 1e-20 are at most 1e-40, below the smallest normal float of
        // about 1.18e-38. With 3e-19 they reach 9e-38, so they land on both sides of that limit.
        const float scale = (k % 8 == 3) ? 1e-20f : (k % 8 == 5 ? 3e-19f : 20.0f);
        const ConsoleVector position = {unit(random) * 20.0f, unit(random) * 20.0f,
                                        (k % 16 == 0) ? 0.0f : unit(random) * 20.0f, 1.0f};
        ConsoleVector direction = {unit(random) * scale, unit(random) * scale, unit(random) * scale, 0.0f};
        // Later lines override earlier ones. At k = 0 the direction becomes (0, 0, 0), then (0, 0,
        // -2), and the last line clears z, so it ends with zero length.
        if (k % 97 == 0) direction = {0.0f, 0.0f, 0.0f, 0.0f};
        if (k % 89 == 0) direction = {0.0f, 0.0f, -2.0f, 0.0f};
        if (k % 16 == 0) direction[2] = 0.0f;
        tovik::ProjectorParameters p;
        p.half_angle = 0.1f + fraction(random) * 1.1f;
        const bool usual = k % 4 != 1;
        p.left = usual ? 0.0f : unit(random);
        p.right = usual ? 1.0f : unit(random);
        p.top = usual ? 0.0f : unit(random);
        p.bottom = usual ? 1.0f : unit(random);
        p.near = 0.1f + fraction(random) * 2.0f;
        p.far = (k % 50 == 7) ? p.near : p.near + 0.5f + fraction(random) * 50.0f;
        p.x_aspect = (k % 71 == 3) ? 0.0f : 0.5f + fraction(random) * 1.5f;
        p.y_aspect = 0.5f + fraction(random) * 1.5f;
        p.depth_level = (k % 2 == 0) ? 0.0f : unit(random);
        // The tangent is written as an input, so the model need not reproduce its last bits and
        // the comparison covers the arithmetic built on it.
        const float t = tovik::zh_math::tanf(p.half_angle);
        // Dividing by scale undoes the tiny factors, so this point is normally within 10 units of
        // the position on each axis. The fixed (0, 0, -2) was not scaled: at k = 267 scale is
        // 1e-20 and the centre lands near z = -2e21.
        const ConsoleVector centre = {position[0] + direction[0] / scale * 10.0f,
                                      position[1] + direction[1] / scale * 10.0f,
                                      position[2] + direction[2] / scale * 10.0f, 1.0f};
        const float half = 0.1f + fraction(random) * 3.0f;
        const ConsoleVector lo = {centre[0] - half + unit(random) * 5.0f, centre[1] - half + unit(random) * 5.0f,
                                  centre[2] - half + unit(random) * 5.0f, 1.0f};
        const ConsoleVector hi = {lo[0] + 2.0f * half, lo[1] + 2.0f * half, lo[2] + 2.0f * half, 1.0f};
        const float threshold = unit(random) * 2.0f;
        const float near_term = unit(random) * 300.0f;
        const float far_term = (k % 13 == 0) ? 0.0f : unit(random) * 300.0f;
        const ConsoleVector point = {lo[0] + unit(random), lo[1] + unit(random), lo[2] + unit(random), 1.0f};
        const float strength = (k % 10 == 0) ? 1e-30f : fraction(random);
        const float fog = fraction(random) * 255.0f;

        put_vector(position);
        put_vector(direction);
        for (float v : {p.half_angle, p.left, p.right, p.top, p.bottom, p.near, p.far, p.x_aspect, p.y_aspect,
                        p.depth_level})
            put(v);
        put(t);
        put_vector(lo);
        put_vector(hi);
        put(threshold);
        put(near_term);
        put(far_term);
        put_vector(point);
        put(strength);
        put(fog);

        std::uint32_t status = 0;
        ConsoleMatrix view{};
        tovik::ProjectorFrame frame;
        try {
            view = tovik::shadow_look_at(position, direction);
        } catch (const std::runtime_error& e) {
            status = std::string(e.what()) == "shadow: look-at direction of zero length" ? 1 : 2;
        }
        // The frame is tried only after a good look-at, so a case that fails both reports the
        // first: k = 3007 has a zero direction and far equal to near, and writes 1, not 3.
        if (status == 0) {
            try {
                frame = tovik::projector_frame(p);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "shadow: division by zero");
                status = 3;
            }
        }
        words.push_back(status);
        if (status == 0) {
            // The view stands on the right because it acts first, before the projector matrix
            // takes the point to clip space.
            const ConsoleMatrix clip = tovik::multiply_matrices_flushed(frame.matrix, view);
            for (float v : view) put(v);
            for (float v : frame.matrix) put(v);
            put_vector(frame.scale);
            put_vector(frame.offset);
            for (float v : clip) put(v);
            words.push_back(tovik::clip_box_flags_flushed(clip, lo, hi, threshold));
            put(tovik::depth_fog_level(clip, near_term, far_term, point));
        } else {
            // Keeps refused cases at full length: three matrices of 16 words, scale and offset of
            // 4 each, the box flags and the fog level make 48 + 8 + 2 = 58.
            words.insert(words.end(), 58, 0u);
        }
        // Written for refused cases too, since it depends only on strength and fog.
        words.push_back(static_cast<std::uint32_t>(tovik::silhouette_level(strength, fog)));
    }
    tovik::test::TempDir dir;
    const auto path = dir.path() / "shadow_cases.bin";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()),
                  static_cast<std::streamsize>(words.size() * sizeof(std::uint32_t)));
    }
    const std::string failure = tovik::test::run_python_reference(TOVIK_SHADOW_VECTOR_REFERENCE_SCRIPT,
                                                                  "\"" + path.string() + "\"");
    if (failure.rfind("no python3", 0) == 0) GTEST_SKIP() << failure;
    EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace shadow_vector_reference_test

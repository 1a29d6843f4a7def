// Bit patterns of a fixed hit and a fixed attach frame. The scene uses only
// exactly written constants (no library trigonometry), so the Linux build and
// the Windows build under Wine must agree to the last bit.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "attach_points.h"
#include "hit_scene.h"
#include "hit_volumes.h"

namespace tovik {
namespace golden_bits_tests {

using test::HitScene;
using test::make_chunk;
using test::vertex_at;

// Comparing bits is stricter than comparing floats: 0 and -0 differ here, and so do values one
// rounding step apart.
std::vector<std::uint32_t> bits_of(std::initializer_list<float> values) {
    std::vector<std::uint32_t> out;
    for (float v : values) out.push_back(std::bit_cast<std::uint32_t>(v));
    return out;
}

std::vector<std::uint32_t> bits_of(const ConsoleVector& v) {
    return bits_of({v[0], v[1], v[2], v[3]});
}

// A 3-4-5 turn about z then a move.
constexpr ConsoleMatrix kTurned = {0.6f, 0.8f, 0, 0, -0.8f, 0.6f,  0,    0,
                                   0,    0,    1, 0, 0.3f,  -0.2f, 0.1f, 1};
// A 7-24-25 turn about y, since 0.28 and 0.96 square to 0.0784 + 0.9216 = 1, followed by a move.
constexpr ConsoleMatrix kRoot = {0.28f, 0, -0.96f, 0, 0,    1,     0,      0,
                                 0.96f, 0, 0.28f,  0, 1.5f, 2.25f, -0.75f, 1};

TEST(GoldenBits, ATiltedHitThroughTurnedNodes) {
    HitScene scene;
    scene.nodes[3] = kTurned;
    scene.nodes[9] = kTurned;
    scene.nodes[9][13] = 0.45f;
    scene.binds[3][12] = -0.125f;
    scene.root = kRoot;
    // The two groups overlap at vertex 1, and the weights of the other vertices do not all add up
    // to 1, so the blended w values differ from vertex to vertex.
    const SkmModel* m =
        scene.model({make_chunk({vertex_at(0.1f, 0.2f, 0.3f), vertex_at(-0.35f, 0.15f, 0.05f),
                                 vertex_at(0.4f, -0.3f, 0.2f), vertex_at(0.05f, 0.05f, -0.1f)},
                                {{3, 0, {0.7f, 0.6f}}, {9, 1, {0.3f, 0.4f, 1.0f}}})});
    scene.add_part(m, m, 8);
    std::vector<HitEffectRecord> effects;
    const ConsoleVector origin = {4.0f, 3.5f, -2.0f, 1};
    // This is not a unit vector: 6.25 + 1.5625 + 1 = 8.8125, a length of about 2.97. The distance
    // below is measured in units of length, about 0.86 from the origin to the first effect. The
    // first effect's direction is this vector reversed and normalized, about (0.842, 0.421,
    // -0.337).
    const ConsoleVector direction = {-2.5f, -1.25f, 1.0f, 0};
    const BulletHitVolumes hit = hit_volumes(scene.query(), origin, direction, 2, 0.75f, effects);
    // Stops the test before the two records are indexed below.
    ASSERT_EQ(effects.size(), 2u);
    EXPECT_EQ(hit.flags, 0x140u);
    EXPECT_EQ(hit.groups, (std::vector<std::int8_t>{3, 9}));
    EXPECT_EQ(bits_of({hit.distance}), (std::vector<std::uint32_t>{0x3F5C90A3u}));
    EXPECT_EQ(bits_of(effects[0].position),
              (std::vector<std::uint32_t>{0x4051900Cu, 0x4048C806u, 0xBFDAD9A4u, 0x3F800000u}));
    EXPECT_EQ(bits_of(effects[0].direction),
              (std::vector<std::uint32_t>{0x3F579745u, 0x3ED79745u, 0xBEAC7904u, 0x00000000u}));
    EXPECT_EQ(bits_of(effects[1].position),
              (std::vector<std::uint32_t>{0x4018A60Cu, 0x402C5306u, 0xBFAD51A4u, 0x3F800000u}));
    HitVolumeRecord record;
    record.radius = 0.75f;
    // The call above works on the same gore state, so the counter is put back to zero before the
    // part is queried directly.
    scene.gore.counter = 0;
    scene.query().run(origin, direction, 0, record, effects);
    // The second element has the same bits as hit.distance. The last one is 0.4f, the whole weight
    // of vertex 2, which is also the vertex whose gore byte ends up at 1.
    EXPECT_EQ(bits_of(record.hit_point),
              (std::vector<std::uint32_t>{0x3DF6C73Au, 0x3F5C90A3u, 0xBD7447DAu, 0x3ECCCCCDu}));
    std::vector<std::uint32_t> gore;
    for (int k = 0; k < 4; ++k) gore.push_back(scene.gore.arrays[0].bytes[k]);
    EXPECT_EQ(gore, (std::vector<std::uint32_t>{0, 0, 1, 0}));
}

TEST(GoldenBits, AnAttachFrameThroughATurnedBindAndScale) {
    std::vector<ConsoleMatrix> binds = test::identities();
    binds[4] = kTurned;
    std::vector<ConsoleMatrix> scales = test::identities();
    scales[4][0] = 1.125f;
    scales[4][14] = 0.0625f;
    // The coordinates 0.3, 0.3 name slot 1 + 4 * 1 = 5. The longest edge runs between the other
    // two vertices, so this first vertex is the apex.
    const SkmChunk chunk = make_chunk({vertex_at(0.1f, 0.7f, -0.3f, 0.3f, 0.3f),
                                       vertex_at(1.3f, 0.2f, 0.45f), vertex_at(-0.6f, 0.9f, 0.35f)},
                                      {{4, 0, {1, 1, 1}}});
    AttachSet slots{};
    compute_attach_points(std::vector<SkmChunk>{chunk}, binds, {scales, true}, slots);
    ASSERT_EQ(slots[5].present, 1);
    std::vector<std::uint32_t> frame;
    for (float v : slots[5].frame) frame.push_back(std::bit_cast<std::uint32_t>(v));
    // Row W can be followed by hand. The bind takes the apex to (-0.2, 0.3, -0.2), for example x =
    // 0.6 * 0.1 - 0.8 * 0.7 + 0.3. The scale then gives -0.2 * 1.125 = -0.225 for x and -0.2 +
    // 0.0625 = -0.1375 for z.
    EXPECT_EQ(frame,
              (std::vector<std::uint32_t>{0x3F177311u, 0x3EA1C21Bu, 0x3F3DE373u, 0x00000000u,
                                          0x3F182320u, 0x3EE6D433u, 0xBF2A7FA5u, 0x00000000u,
                                          0xBF0B79A6u, 0x3F55B707u, 0x3DA1B5E3u, 0x00000000u,
                                          0xBE666666u, 0x3E99999Au, 0xBE0CCCCEu, 0x3F800000u}));
}

}  // namespace golden_bits_tests
}  // namespace tovik

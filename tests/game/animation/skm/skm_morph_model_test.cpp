// Morphed components against a numpy float32 model, bit for bit.
#include <gtest/gtest.h>

#include <bit>
#include <vector>

#include "morph_cases.h"
#include "skm_fixture.h"
#include "skm_skinning.h"

namespace tovik {
namespace {

// Sends the halfwords through the real chunk reader, so decoding and morphing are compared
// together. Floats are compared as bits, which tells -0 from 0 and allows no rounding difference.
TEST(SkmMorphModel, DeltasEqualTheNumpyModel) {
#ifdef TOVIK_HAVE_MORPH_CASES
    for (std::size_t i = 0; i < test::kMorphCaseCount; ++i) {
        const auto& c = test::kMorphCases[i];
        test::SkmChunkSpec spec;
        for (std::size_t v = 0; v < c.vertices; ++v) {
            std::array<std::uint16_t, 8> h{};
            for (std::size_t k = 0; k < 8; ++k) h[k] = c.halfwords[8 * v + k];
            spec.vertices.push_back(h);
        }
        spec.rows = {{0, static_cast<std::uint16_t>(c.vertices), 133, 0}};
        // One strip entry is enough, because the test looks at vertices and never at primitives.
        spec.strip = {0};
        spec.program = c.face ? 20 : 16;
        const SkmModel model = read_skm_model(
            test::skm_file({test::skm_chunk(spec)}, {static_cast<std::uint8_t>(c.vertices)}), 1);
        MorphData data;
        data.kind = c.face ? 0 : 1;
        data.chunk_count = 1;
        const std::size_t block = c.face ? 32 : 48;
        MorphTargets targets;
        for (std::size_t t = 0; t < c.targets; ++t) {
            // The model has a single chunk, so each shape holds exactly one block, cut from the
            // flat array at block x t.
            data.shapes.push_back(
                {std::vector<std::uint8_t>(c.blocks + block * t, c.blocks + block * (t + 1))});
            targets.push_back({t, std::bit_cast<float>(c.weights[t])});
        }
        SkmModel out;
        const bool applied = apply_skm_morph(model, data, targets, out);
        // A false result means the output is not to be used; the expected values are then compared
        // with the unmorphed model.
        const SkmModel& morphed = applied ? out : model;
        const std::size_t components = c.face ? 4 : 3;
        std::size_t k = 0;
        for (const SkmVertex& vertex : morphed.chunks[0].vertices) {
            // The fourth component is normal[2], stored right after the position; hand cases
            // compare the position alone.
            const float fields[4] = {vertex.position[0], vertex.position[1], vertex.position[2],
                                     vertex.normal[2]};
            for (std::size_t f = 0; f < components; ++f, ++k) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(fields[f]), c.expected[k])
                    << "case " << i << " component " << k;
            }
        }
        // Catches a case whose expected list is longer or shorter than the components visited.
        EXPECT_EQ(k, c.expected_count);
    }
#else
    GTEST_SKIP()
        << "no python3 with numpy when the build was configured: the morph cases were not made";
#endif
}

}  // namespace
}  // namespace tovik

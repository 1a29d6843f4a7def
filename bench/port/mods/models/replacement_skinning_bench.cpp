// Processor skinning of a replacement model (100,000 vertices of four
// influences over 64 bones) beside a flat loop doing the same arithmetic over
// plain arrays; the goal is at least 0.7 of the flat loop's speed.

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "character_replacements.h"
#include "replacement_model.h"

namespace {

using tovik::gfx::ReplacementModel;
using tovik::gfx::SkinPaletteEntry;

// Skins one generated model with one generated palette in two ways: through the replacement
// skinning call, and through a loop over flat copies of the same data. The generators use a fixed
// seed and no outside input, so both benchmarks work on equal values. Building and flattening
// happen before the timed loops, and both report vertices per second.
constexpr std::size_t kVertices = 100000;
constexpr std::size_t kBones = 64;

ReplacementModel make_model() {
    ReplacementModel model;
    model.vertices.resize(kVertices);
    std::uint32_t seed = 1;
    const auto next = [&seed] {
        // The product wraps modulo 2^32. The top 24 bits divided by 2^24 give a value from 0 to
        // just under 1, which a float holds exactly.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (std::size_t v = 0; v < kVertices; ++v) {
        auto& vertex = model.vertices[v];
        vertex.position = {next(), next(), next()};
        vertex.normal = {0, 0, 1};
        vertex.uv = {next(), next()};
        vertex.influences = 4;
        for (std::size_t k = 0; k < 4; ++k) {
            // Vertex 60 gets bones 60, 9, 22 and 35. The steps of 13 stay below 64 in total, so a
            // vertex's four bones always differ.
            vertex.bones[k] = static_cast<std::uint8_t>((v + 13 * k) % kBones);
            vertex.weights[k] = 0.25f;
        }
    }
    // Triangles share no vertices; the last is 99,996 to 99,998, which leaves vertex 99,999
    // unused.
    for (std::uint32_t t = 0; t + 2 < kVertices; t += 3) model.triangles.push_back({t, t + 1, t + 2});
    model.bone_count = kBones;
    return model;
}

std::vector<SkinPaletteEntry> make_palette() {
    std::vector<SkinPaletteEntry> palette(kBones);
    for (std::size_t b = 0; b < kBones; ++b) {
        SkinPaletteEntry& e = palette[b];
        e.fill(0);
        for (std::size_t m = 0; m < 2; ++m) {
            // Two 4x4 identity matrices: the flat loop takes positions through the first and
            // normals through the second.
            e[16 * m + 0] = e[16 * m + 5] = e[16 * m + 10] = e[16 * m + 15] = 1;
        }
        // Moves bone b by b along x. Vertex 0 uses bones 0, 13, 26 and 39 at a quarter each, so
        // its x grows by 19.5.
        e[12] = static_cast<float>(b);
    }
    return palette;
}

void BM_SkinReplacementInto(benchmark::State& state) {
    const ReplacementModel model = make_model();
    // The draw keeps a pointer to the model, which must outlive it.
    tovik::gfx::ReplacementDraw draw{&model, make_palette(), nullptr};
    // Declared outside the loop, so its storage can serve again in the next pass.
    tovik::SkmMesh mesh;
    for (auto _ : state) {
        tovik::mods::skin_replacement_into(draw, mesh);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kVertices));
}
BENCHMARK(BM_SkinReplacementInto)->Unit(benchmark::kMillisecond);

// The same weighted sums over flat arrays, with no bounds checks or calls.
void BM_FlatSkinLoop(benchmark::State& state) {
    const ReplacementModel model = make_model();
    const std::vector<SkinPaletteEntry> palette = make_palette();
    std::vector<float> positions, normals, weights;
    std::vector<std::uint8_t> bones;
    for (const auto& v : model.vertices) {
        positions.insert(positions.end(), v.position.begin(), v.position.end());
        normals.insert(normals.end(), v.normal.begin(), v.normal.end());
        weights.insert(weights.end(), v.weights.begin(), v.weights.begin() + 4);
        bones.insert(bones.end(), v.bones.begin(), v.bones.begin() + 4);
    }
    // Ten floats a vertex: four for the position, four for the normal and two for the uv.
    std::vector<float> out(kVertices * 10);
    for (auto _ : state) {
        for (std::size_t v = 0; v < kVertices; ++v) {
            const float* p = &positions[3 * v];
            const float* n = &normals[3 * v];
            float r[6] = {0, 0, 0, 0, 0, 0};
            for (std::size_t k = 0; k < 4; ++k) {
                const float* m = palette[bones[4 * v + k]].data();
                const float w = weights[4 * v + k];
                for (std::size_t c = 0; c < 3; ++c) {
                    // The translation is inside the weighted sum, so it counts in full only if the
                    // weights sum to 1.
                    r[c] += w * (m[c] * p[0] + m[4 + c] * p[1] + m[8 + c] * p[2] + m[12 + c]);
                    // Normals take no translation, and the sum is not normalised afterwards.
                    r[3 + c] += w * (m[16 + c] * n[0] + m[20 + c] * n[1] + m[24 + c] * n[2]);
                }
            }
            float* o = &out[10 * v];
            o[0] = r[0], o[1] = r[1], o[2] = r[2], o[3] = 1;
            o[4] = r[3], o[5] = r[4], o[6] = r[5], o[7] = 0;
            o[8] = model.vertices[v].uv[0], o[9] = model.vertices[v].uv[1];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kVertices));
}
BENCHMARK(BM_FlatSkinLoop)->Unit(benchmark::kMillisecond);

}  // namespace

// The largest skinnable character (64 parts of 127 chunks of 30 vertices,
// 243,840 vertices over 21 bones, three influences a chunk) through a whole
// frame (deferred skinning off) and through `refresh_skin`, beside a flat,
// unchecked linear-blend skinning loop over the same vertices and palette:
// the arithmetic floor. Goal: both within 3 times the flat loop. The frame
// and the refresh also report their heap allocations after warm-up.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "animated_character.h"
#include "character_scene.h"
#include "heap_counter.h"

namespace {

using namespace tovik;

// Times the same skinning work in three ways. Each benchmark builds its own `LargestCharacter`,
// turns deferred skinning off and runs three untimed frames, so its loop starts from a warmed-up
// character that already has a pose. The first then advances the animation on every pass, and the
// second repeats `refresh_skin` on the pose the third frame left. The last takes that pose's
// palette and the parts' meshes, unpacks them into plain arrays and skins those without calling
// the character again.
constexpr std::uint32_t kBones = 21;
constexpr std::uint32_t kParts = 64;
constexpr std::uint32_t kChunks = 127;
constexpr std::uint32_t kVertices = 30;

// Members are initialised in declaration order, so `manifest` must stay above `character`, whose
// constructor reads it. `parts` is static because it runs while the object is still being built.
struct LargestCharacter {
    AnimationGraphManifest manifest = test::character_manifest();
    AnimationClipLibrary clips = test::character_clips(kBones);
    AnimatedCharacter character;

    static std::vector<CharacterPart> parts() {
        std::vector<CharacterPart> parts;
        for (std::uint32_t p = 0; p < kParts; ++p) {
            parts.push_back({"part" + std::to_string(p),
                             test::blended_mesh(kBones, 3 * p + 1, kChunks, kVertices, 3), nullptr,
                             0});
        }
        return parts;
    }

    LargestCharacter()
        : character(test::chain_skeleton(kBones), manifest, parts(), test::character_curves(), {}) {
        character.play("Walk", MotionInstallMode::replace);
    }

    void frame() {
        MorphHostInput drive;
        drive.animate = true;
        character.advance_frame(manifest.graph, clips, {}, drive, 1.0f / 60.0f, {}, {}, nullptr);
    }
};

void BM_CharacterAdvanceFrame(benchmark::State& bench) {
    set_deferred_skinning(false);
    LargestCharacter c;
    for (int i = 0; i < 3; ++i) c.frame();
    std::uint64_t allocations = 0;
    for (auto _ : bench) {
        const std::uint64_t before = tovik::bench::heap_allocations();
        c.frame();
        // Assigned rather than summed, so the counter reports the last pass alone. Both readings
        // of the heap counter fall inside the timed region.
        allocations = tovik::bench::heap_allocations() - before;
        benchmark::DoNotOptimize(c.character.skinned_parts().data());
    }
    bench.counters["allocations"] = static_cast<double>(allocations);
    bench.counters["vertices"] = kParts * kChunks * kVertices;
}
BENCHMARK(BM_CharacterAdvanceFrame)->Unit(benchmark::kMillisecond);

void BM_CharacterRefreshSkin(benchmark::State& bench) {
    set_deferred_skinning(false);
    LargestCharacter c;
    for (int i = 0; i < 3; ++i) c.frame();
    // One refresh outside the timing, so that whatever the first call has to set up is not
    // counted.
    c.character.refresh_skin();
    std::uint64_t allocations = 0;
    for (auto _ : bench) {
        const std::uint64_t before = tovik::bench::heap_allocations();
        c.character.refresh_skin();
        allocations = tovik::bench::heap_allocations() - before;
        benchmark::DoNotOptimize(c.character.skinned_parts().data());
    }
    bench.counters["allocations"] = static_cast<double>(allocations);
}
BENCHMARK(BM_CharacterRefreshSkin)->Unit(benchmark::kMillisecond);

// One influence of a chunk, flattened: its bone, its vertex range and weights.
struct FlatInfluence {
    std::uint32_t bone = 0;
    std::uint32_t first = 0;  // index into the flat vertex list
    std::uint32_t count = 0;
    std::uint32_t weights = 0;  // index into the flat weight list
    bool replace = false;       // the chunk's first influence writes, the others add
};

void BM_FlatLinearBlendSkinning(benchmark::State& bench) {
    set_deferred_skinning(false);
    LargestCharacter c;
    for (int i = 0; i < 3; ++i) c.frame();
    const std::vector<SkmPaletteEntry> palette = c.character.world_palette();
    std::vector<SkmVertex> vertices;
    std::vector<float> weights;
    std::vector<FlatInfluence> influences;
    for (const CharacterPart& part : c.character.parts()) {
        for (const SkmChunk& chunk : part.mesh.chunks) {
            // Influences number their vertices from the start of their chunk, while the flat list
            // runs through all chunks. With 30 vertices a chunk, the second chunk has base 30, and
            // an influence starting at its vertex 5 gets `first` = 35.
            const auto base = static_cast<std::uint32_t>(vertices.size());
            vertices.insert(vertices.end(), chunk.vertices.begin(), chunk.vertices.end());
            bool first = true;
            for (const SkmInfluence& influence : chunk.influences) {
                // A chunk's sole influence is taken to cover the whole chunk at weight 1; its own
                // first vertex and weight list are not read.
                const bool only = chunk.influences.size() == 1;
                FlatInfluence flat;
                flat.bone = static_cast<std::uint32_t>(influence.bone);
                flat.first = base + (only ? 0 : influence.first_vertex);
                flat.count = static_cast<std::uint32_t>(only ? chunk.vertices.size()
                                                             : influence.weights.size());
                flat.weights = static_cast<std::uint32_t>(weights.size());
                flat.replace = first;
                for (std::uint32_t k = 0; k < flat.count; ++k)
                    weights.push_back(only ? 1.0f : influence.weights[k]);
                influences.push_back(flat);
                first = false;
            }
        }
    }
    // Ten floats a vertex: position in 0 to 3, normal in 4 to 7, texture coordinates in 8 and 9.
    std::vector<std::array<float, 10>> out(vertices.size());
    for (auto _ : bench) {
        for (const FlatInfluence& f : influences) {
            const float* mp = palette[f.bone].data();
            // A palette entry holds two column-major 4 x 4 matrices back to back: the position
            // matrix, then the one for normals at float 16.
            const float* mn = mp + 16;
            for (std::uint32_t k = 0; k < f.count; ++k) {
                const SkmVertex& v = vertices[f.first + k];
                const float w = weights[f.weights + k];
                std::array<float, 10>& o = out[f.first + k];
                const float x = v.position[0], y = v.position[1], z = v.position[2];
                const float nx = v.normal[0], ny = v.normal[1], nz = v.normal[2];
                for (int r = 0; r < 4; ++r) {
                    // The position takes the translation column, `mp[12 + r]`; the normal is a
                    // direction, so its sum leaves that column out.
                    const float p = w * (mp[r] * x + mp[4 + r] * y + mp[8 + r] * z + mp[12 + r]);
                    const float n = w * (mn[r] * nx + mn[4 + r] * ny + mn[8 + r] * nz);
                    // Overwriting on the first influence saves clearing `out` before each pass. It
                    // relies on that influence covering every vertex the later ones add to; a
                    // vertex it missed would keep growing from pass to pass.
                    o[r] = f.replace ? p : o[r] + p;
                    o[4 + r] = f.replace ? n : o[4 + r] + n;
                }
                o[8] = v.uv[0];
                o[9] = v.uv[1];
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    bench.counters["vertices"] = static_cast<double>(vertices.size());
}
BENCHMARK(BM_FlatLinearBlendSkinning)->Unit(benchmark::kMillisecond);

}  // namespace

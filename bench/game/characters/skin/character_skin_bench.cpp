// Character meshes: one 200,000-vertex part through `character_mesh` and 64
// pieces of 6,000 vertices through `append_actor_pieces`, on no worker and
// on three, beside a flat loop writing the same vertex records and a memcpy
// of the same bytes; then a frame of 64 characters through the skinning
// pass, with the heap allocations of a steady frame (after two warm-up
// frames) as a counter.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "heap_counter.h"
#include "mesh_fixture.h"
#include "skin_scene.h"
#include "worker_pool.h"

namespace tovik {
namespace {

constexpr std::uint32_t kBigPart = 200000;
constexpr std::uint32_t kPieces = 64;
constexpr std::uint32_t kPieceVertices = 6000;

// The part is built on the first call and kept until the program ends. Both callers ask for it
// before their timed loop, so building it is not measured, and both work on the same vertices.
const std::vector<AnimatedCharacterGeometry>& big_part() {
    // The second argument is an integer division, so 200,000 / 3 gives 66,666.
    static const std::vector<AnimatedCharacterGeometry> parts = {
        test::ramp_part(kBigPart, kBigPart / 3)};
    return parts;
}

void BM_CharacterMesh(benchmark::State& state) {
    // The argument is the worker count, 0 or 3. The pool is created before the loop, so starting
    // its threads is not part of the time.
    WorkerPool pool(static_cast<std::uint32_t>(state.range(0)));
    const auto& parts = big_part();
    const std::vector<bool> textured = {true};
    // The mesh outlives the iterations, so storage it still holds from one pass is there for the
    // next.
    Mesh mesh;
    for (auto _ : state) {
        character_mesh(pool, mesh, parts, textured, false, true, nullptr, nullptr, nullptr);
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
    // Only vertex bytes are counted, although indices are handled too. The flat loop uses the same
    // formula, so the two rates compare directly.
    state.SetBytesProcessed(state.iterations() * kBigPart * sizeof(MeshVertex));
}
BENCHMARK(BM_CharacterMesh)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same records written by one plain loop, into a list sized once.
void BM_FlatVertexLoop(benchmark::State& state) {
    const SkmMesh& part = big_part()[0].mesh;
    std::vector<MeshVertex> out(part.vertices.size());
    std::vector<std::uint32_t> indices(3 * part.triangles.size());
    for (auto _ : state) {
        for (std::size_t j = 0; j < part.vertices.size(); ++j) {
            const auto& in = part.vertices[j];
            // Elements 3 and 7 of the source vertex are skipped. Eight floats are copied, then
            // four ones and three zeros fill the rest of the record.
            out[j] = {in[0], in[1], in[2], in[4], in[5], in[6], in[8], in[9],
                      1.0f,  1.0f,  1.0f,  1.0f,  0.0f,  0.0f,  0.0f};
        }
        // Triangles are flattened to three indices each, so triangle 2 fills places 6, 7 and 8.
        for (std::size_t t = 0; t < part.triangles.size(); ++t)
            for (int c = 0; c < 3; ++c)
                indices[3 * t + c] = static_cast<std::uint32_t>(part.triangles[t][c]);
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(indices.data());
    }
    state.SetBytesProcessed(state.iterations() * kBigPart * sizeof(MeshVertex));
}
BENCHMARK(BM_FlatVertexLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The pieces are built once, each with its own number as the last argument of its part, so they
// are not all made from the same values. The memcpy loop calls this while timed, but by then the
// list exists and the call only returns it.
const std::vector<Mesh>& pieces() {
    static const std::vector<Mesh> list = [] {
        std::vector<Mesh> out(kPieces);
        for (std::uint32_t i = 0; i < kPieces; ++i)
            append_character_parts(
                out[i],
                {test::ramp_part(kPieceVertices, kPieceVertices / 2, static_cast<float>(i))},
                {true}, false, true, nullptr, nullptr);
        return out;
    }();
    return list;
}

void BM_AppendActorPieces(benchmark::State& state) {
    WorkerPool pool(static_cast<std::uint32_t>(state.range(0)));
    std::vector<const Mesh*> list;
    // These pointers stay valid because the static list is never resized after it is built.
    for (const Mesh& p : pieces()) list.push_back(&p);
    const std::vector<std::uint64_t> counts(kPieces, 0);
    Mesh joined;
    for (auto _ : state) {
        append_actor_pieces(pool, joined, list, counts, nullptr);
        benchmark::DoNotOptimize(joined.vertices.data());
    }
    state.SetBytesProcessed(state.iterations() * kPieces * kPieceVertices * sizeof(MeshVertex));
}
BENCHMARK(BM_AppendActorPieces)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same vertex and index bytes copied with memcpy.
void BM_MemcpyPieces(benchmark::State& state) {
    // The totals are added up first so that both output buffers get their full size before timing,
    // and the loop does nothing but copy.
    std::size_t vertices = 0;
    std::size_t indices = 0;
    for (const Mesh& p : pieces()) {
        vertices += p.vertices.size();
        indices += p.indices.size();
    }
    std::vector<MeshVertex> out(vertices);
    std::vector<std::uint32_t> index_out(indices);
    for (auto _ : state) {
        std::size_t v = 0;
        std::size_t i = 0;
        for (const Mesh& p : pieces()) {
            // The offsets v and i count elements, while memcpy wants bytes, hence the
            // multiplication in the size but not in the destination.
            std::memcpy(out.data() + v, p.vertices.data(), p.vertices.size() * sizeof(MeshVertex));
            // The index values are copied unchanged, with nothing added for where a piece's
            // vertices now begin. The loop therefore shows the cost of moving the bytes, not of
            // joining meshes.
            std::memcpy(index_out.data() + i, p.indices.data(), p.indices.size() * 4);
            v += p.vertices.size();
            i += p.indices.size();
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(index_out.data());
    }
    state.SetBytesProcessed(state.iterations() * kPieces * kPieceVertices * sizeof(MeshVertex));
}
BENCHMARK(BM_MemcpyPieces)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 64 characters: the test scene's six, repeated (LOD 0 and 1, gore on the
// player and actor 5, one NPC not enabled).
void BM_SkinFrame64(benchmark::State& state) {
    // Holding each scene by pointer keeps its address fixed while the vector grows. The vector is
    // also declared before the pass, so the scenes are destroyed after it, and whatever a
    // character refers to in its scene outlives the pass.
    std::vector<std::unique_ptr<test::SkinScene>> scenes;
    WorkerPool pool(static_cast<std::uint32_t>(state.range(0)));
    CharacterSkinningPass pass(pool, {});
    std::vector<ActorGoreState> gore;
    // Scenes are added until there are 64 characters. At six a scene, ten scenes give 60 and the
    // eleventh stops after four.
    for (std::size_t s = 0; pass.characters.size() < 64; ++s) {
        scenes.push_back(std::make_unique<test::SkinScene>());
        for (SkinCharacter who : scenes.back()->characters()) {
            if (pass.characters.size() == 64) break;
            // The indices are unique but skip 1: the first character gets 0, the second 2, and the
            // last, added when 63 are present, gets 64.
            who.actor_index = pass.characters.empty() ? 0 : pass.characters.size() + 1;
            pass.characters.push_back(who);
        }
        if (s == 0) gore = scenes[0]->gore;
    }
    pass.combat_gore = &gore;
    Mesh frame;
    skin_character_parts(pass, frame);
    skin_character_parts(pass, frame);
    std::uint64_t allocations = 0;
    for (auto _ : state) {
        const std::uint64_t before = bench::heap_allocations();
        skin_character_parts(pass, frame);
        // The counts are summed over the iterations and divided afterwards, so one allocation in
        // 1,000 frames shows as 0.001 instead of being lost.
        allocations += bench::heap_allocations() - before;
        benchmark::DoNotOptimize(frame.vertices.data());
    }
    state.counters["allocations_per_frame"] = benchmark::Counter(
        static_cast<double>(allocations) / static_cast<double>(state.iterations()));
    state.counters["vertices"] = static_cast<double>(frame.vertices.size());
}
BENCHMARK(BM_SkinFrame64)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace tovik

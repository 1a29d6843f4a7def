/*
 * Times a face query against 4,096 triangles, beside a loop that only measures the distance from
 * the query's start to each triangle's plane. Both benchmarks build the same triangles and the
 * same 64 queries from fixed seeds before timing starts, and take the next query on each
 * iteration. Both report triangles as their items, so the two rates can be set side by side and
 * repeated runs see the same data.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "face_query.h"

namespace {

using tovik::FaceVector;
using tovik::QueryFace;

constexpr int kFaces = 4096;

// Small random triangles scattered through a 64-unit cube, with their normals.
std::vector<QueryFace> random_faces() {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> place(-32.0f, 32.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    std::vector<QueryFace> faces;
    while (static_cast<int>(faces.size()) < kFaces) {
        QueryFace f;
        const FaceVector centre{place(rng), place(rng), place(rng)};
        for (FaceVector* v : {&f.a, &f.b, &f.c})
            *v = {centre[0] + offset(rng), centre[1] + offset(rng), centre[2] + offset(rng)};
        const FaceVector e1{f.b[0] - f.a[0], f.b[1] - f.a[1], f.b[2] - f.a[2]};
        const FaceVector e2{f.c[0] - f.a[0], f.c[1] - f.a[1], f.c[2] - f.a[2]};
        const FaceVector n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                           e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The cross product's length is twice the triangle's area, so this drops areas below 0.025
        // and keeps the division below away from zero. A dropped triangle is replaced, because the
        // loop counts only the faces it has stored.
        if (length < 0.05f) continue;
        f.normal = {n[0] / length, n[1] / length, n[2] / length};
        f.flags = tovik::kTwoSidedFace;
        // Set before the push, so a face's source equals its place in the list.
        f.source = static_cast<std::uint32_t>(faces.size());
        faces.push_back(f);
    }
    return faces;
}

std::vector<tovik::FaceQuery> random_queries() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> place(-32.0f, 32.0f);
    std::uniform_real_distribution<float> step(-4.0f, 4.0f);
    std::vector<tovik::FaceQuery> queries(64);
    for (tovik::FaceQuery& q : queries) {
        q.start = {place(rng), place(rng), place(rng)};
        // Each axis moves at most 4 units, so a motion is never much longer than 6.9.
        q.motion = {step(rng), step(rng), step(rng)};
        q.radius = 0.5f;
        q.behind_limit = 0;
        q.approach_limit = -1;
        q.second_approach_limit = -1;
        q.reach_limit = 0.5f;
    }
    return queries;
}

void BM_FaceQuerySweep(benchmark::State& state) {
    std::vector<QueryFace> faces = random_faces();
    const std::vector<tovik::FaceQuery> queries = random_queries();
    std::size_t i = 0;
    for (auto _ : state) {
        const tovik::FaceContact contact =
            tovik::face_query(queries[i++ % queries.size()], faces, true);
        benchmark::DoNotOptimize(contact);
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_FaceQuerySweep);

// The peer: the signed distance of the start from every face's plane.
void BM_PlaneDistanceLoop(benchmark::State& state) {
    const std::vector<QueryFace> faces = random_faces();
    const std::vector<tovik::FaceQuery> queries = random_queries();
    std::size_t i = 0;
    for (auto _ : state) {
        const FaceVector s = queries[i++ % queries.size()].start;
        // This starts close to the largest float, so the first face replaces it.
        float nearest = 3.4e38f;
        for (const QueryFace& f : faces) {
            // The normal has unit length, so the dot product is a distance without any division.
            // For a plane at z = 1 facing up and a start at z = -1, h is -2 and the nearest
            // distance becomes 2.
            const float h = (s[0] - f.a[0]) * f.normal[0] + (s[1] - f.a[1]) * f.normal[1] +
                            (s[2] - f.a[2]) * f.normal[2];
            nearest = std::fabs(h) < nearest ? std::fabs(h) : nearest;
        }
        benchmark::DoNotOptimize(nearest);
    }
    state.SetItemsProcessed(state.iterations() * kFaces);
}
BENCHMARK(BM_PlaneDistanceLoop);

}  // namespace

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "camera_collision.h"
#include "camera_rotation.h"
#include "camera_zoom.h"

namespace {

constexpr int kTriangles = 2000;

// Small triangles scattered through the box a camera frame gathers: 40 units
// around a camera that looks along +y, none of them within the camera body's
// own reach of its path so that every sweep runs to its end.
std::vector<tovik::FaceCandidate> gathered_triangles() {
    std::mt19937 rng(117);
    std::uniform_real_distribution<float> place(-20.0f, 20.0f);
    std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
    std::vector<tovik::FaceCandidate> faces;
    while (static_cast<int>(faces.size()) < kTriangles) {
        tovik::FaceCandidate f;
        const std::array<float, 3> centre{place(rng), place(rng), place(rng)};
        if (std::fabs(centre[0]) < 5.0f && std::fabs(centre[2]) < 5.0f) continue;
        for (auto* v : {&f.vertex0, &f.vertex1, &f.vertex2})
            *v = {centre[0] + offset(rng), centre[1] + offset(rng), centre[2] + offset(rng)};
        const auto& a = f.vertex0;
        const auto& b = f.vertex1;
        const auto& c = f.vertex2;
        const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        if (length < 0.05f) continue;
        f.normal = {n[0] / length, n[1] / length, n[2] / length};
        f.source_index = static_cast<std::uint32_t>(faces.size());
        faces.push_back(f);
    }
    return faces;
}

// What one camera frame sweeps: the body from the pivot to the focus and on
// to its place in front of the wanted position, and the zoom's view cone.
struct Frame {
    std::vector<tovik::FaceCandidate> faces = gathered_triangles();
    std::vector<tovik::CameraZoomCandidate> candidates;
    tovik::CameraBody body;
    tovik::Float4 wanted{0.5f, -13.0f, 0.5f, 1};
    tovik::CameraZoomSweep request;

    Frame() {
        for (const tovik::FaceCandidate& f : faces) candidates.push_back({f, 1.0f});
        body.orientation = {0, 0, 0, 1};
        body.forward = {0, 1, 0, 0};
        body.pivot = {0, -2, 0, 1};
        body.focus = {0.5f, 0, 0.5f, 1};
        tovik::CameraZoom zoom;
        zoom.prepare({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, wanted}}, 0.6f);
        request = zoom.sweep_request();
    }
};

void BM_CameraFrameSweeps(benchmark::State& state) {
    const Frame frame;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tovik::collide_camera_body(frame.body, frame.wanted, frame.faces));
        benchmark::DoNotOptimize(tovik::camera_zoom_sweep(frame.request, frame.candidates));
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_CameraFrameSweeps);

// The frame's two parts alone, to see where its time goes.
void BM_CameraBodyLegs(benchmark::State& state) {
    const Frame frame;
    for (auto _ : state)
        benchmark::DoNotOptimize(tovik::collide_camera_body(frame.body, frame.wanted, frame.faces));
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_CameraBodyLegs);

void BM_CameraZoomSweep(benchmark::State& state) {
    const Frame frame;
    for (auto _ : state)
        benchmark::DoNotOptimize(tovik::camera_zoom_sweep(frame.request, frame.candidates));
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_CameraZoomSweep);

// The physical limit of one pass: each triangle's three vertices times the
// world-to-view matrix, unchecked.
void BM_FlatViewTransform(benchmark::State& state) {
    const std::vector<tovik::FaceCandidate> faces = gathered_triangles();
    const auto rows = tovik::camera_rotation_matrix({0, 0, 0.1f, 0.995f});
    float m[4][3] = {};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) m[j][i] = rows[i][j];
        m[3][j] = 1.0f;
    }
    std::vector<std::array<float, 9>> out(faces.size());
    for (auto _ : state) {
        for (std::size_t k = 0; k < faces.size(); ++k) {
            const tovik::FaceCandidate& f = faces[k];
            int o = 0;
            for (const auto* v : {&f.vertex0, &f.vertex1, &f.vertex2}) {
                for (int i = 0; i < 3; ++i)
                    out[k][o + i] =
                        (*v)[0] * m[0][i] + (*v)[1] * m[1][i] + (*v)[2] * m[2][i] + m[3][i];
                o += 3;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kTriangles);
}
BENCHMARK(BM_FlatViewTransform);

}  // namespace

#include "camera_zoom.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "camera_rotation.h"
#include "error_text.h"
#include "zh_math.h"

namespace camera_zoom_test {

using tovik::Float4;
using tovik::test::error_of;

// A world triangle with its unit normal and the orientation float.
tovik::CameraZoomCandidate candidate(const std::array<float, 3>& a, const std::array<float, 3>& b,
                                     const std::array<float, 3>& c, float orientation) {
    tovik::CameraZoomCandidate out;
    out.face.vertex0 = a, out.face.vertex1 = b, out.face.vertex2 = c;
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                  e1[0] * e2[1] - e1[1] * e2[0]};
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    out.face.normal = {n[0] / l, n[1] / l, n[2] / l};
    out.orientation = orientation;
    return out;
}

// A zoom for a camera at `eye` looking along +y with the given fov.
tovik::CameraZoom zoom_at(const Float4& eye, float fov) {
    tovik::CameraZoom zoom;
    zoom.prepare({{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, eye}}, fov);
    return zoom;
}

TEST(CameraZoom, PrepareBoundsAndAnEmptySweep) {
    const float fov = 0.5235988f;  // 30 degrees
    const tovik::CameraZoom zoom = zoom_at({1, 2, 3, 1}, fov);
    const float d = 1.0f / tovik::zh_math::tanf(fov * 0.5f);
    const float e = d * 1.6121628f;
    EXPECT_FLOAT_EQ(zoom.radius, e / (d + 0.05f));
    EXPECT_FLOAT_EQ(zoom.margin, zoom.radius * 0.05f);
    EXPECT_EQ(zoom.orientation, (Float4{0, 0, 0, 1}));
    EXPECT_FLOAT_EQ(zoom.sweep[1], e - zoom.margin);

    // The start corner is not widened by the radius; the end is.
    const tovik::CameraZoomBounds b = zoom.bounds();
    EXPECT_FLOAT_EQ(b.min[1], 2.0f - 0.25f);
    EXPECT_FLOAT_EQ(b.max[1], 2.0f + zoom.sweep[1] + zoom.radius + 0.25f);
    EXPECT_FLOAT_EQ(b.min[0], 1.0f - zoom.radius - 0.25f);
    EXPECT_EQ(b.min[3], 1.0f);

    const tovik::CameraZoomSweep request = zoom.sweep_request();
    EXPECT_EQ(request.near, 1.72f);
    EXPECT_EQ(request.end_limit, 1.0f);
    const tovik::CameraZoomHit miss = tovik::camera_zoom_sweep(request, {});
    EXPECT_FALSE(miss.hit);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(miss.contact[i], zoom.sweep[i], 1e-4f);
    EXPECT_EQ(miss.contact[3], 0.0f);
}

TEST(CameraZoom, TrianglesAreCutAtTheNearDepth) {
    tovik::CameraZoom zoom = zoom_at({0, 0, 0, 1}, 0.5235988f);
    const tovik::CameraZoomSweep request = zoom.sweep_request();
    const float near_v = 1.72f * (1.0f / 0.05f);
    struct Case {
        const char* what;
        std::array<float, 3> a, b, c;
        std::size_t faces;
    };
    const Case cases[] = {
        {"wholly nearer than 1.72", {-1, 0.5f, 0}, {1, 1.0f, 0}, {0, 1.7f, 1}, 0},
        {"one vertex beyond", {-1, 0.5f, 0}, {1, 1.0f, 0}, {0, 4.0f, 1}, 1},
        {"two vertices beyond", {-1, 0.5f, 0}, {1, 3.0f, 0}, {0, 4.0f, 1}, 2},
        {"a vertex exactly at the near depth counts as cut",
         {-1, 1.72f, 0},
         {1, 3.0f, 0},
         {0, 4.0f, 1},
         2},
        {"wholly beyond", {-1, 2.0f, 0}, {1, 3.0f, 0}, {0, 4.0f, 1}, 1},
    };
    for (const Case& c : cases) {
        std::vector<tovik::FaceCandidate> faces;
        const std::vector list{candidate(c.a, c.b, c.c, 1.0f)};
        (void)tovik::camera_zoom_sweep(request, list, &faces);
        ASSERT_EQ(faces.size(), c.faces) << c.what;
        for (const tovik::FaceCandidate& f : faces) {
            EXPECT_EQ(f.transformed, 1);
            for (const auto& v : {f.vertex0, f.vertex1, f.vertex2}) {
                EXPECT_GE(v[1], near_v) << c.what;
                // A vertex on the cut lies at the near depth itself.
                if (v[1] < near_v * 1.01f) {
                    EXPECT_FLOAT_EQ(v[1], near_v) << c.what;
                }
            }
        }
    }
    // The clipped pieces of a triangle cover the part beyond the near
    // depth: an edge point just past the cut is still inside.
    const tovik::Float4 cut = tovik::clip_edge_at_depth({0, 10, 0, 1}, {4, 50, 8, 1}, 30.0f);
    EXPECT_EQ(cut, (Float4{2, 30, 4, 1}));
    EXPECT_EQ(tovik::clip_edge_at_depth({0, 10, 0, 1}, {4, 10, 8, 1}, 30.0f), Float4{});
}

TEST(CameraZoom, AWallWithinReachWidensTheView) {
    tovik::CameraZoom zoom = zoom_at({0, 0, 0, 1}, 0.5235988f);
    // A wall across the view 5 units ahead, facing the camera once its
    // orientation sign is applied.
    const std::vector list{candidate({-50, 5, -50}, {0, 5, 50}, {50, 5, -50}, -1.0f)};
    const tovik::CameraZoomHit hit = tovik::camera_zoom_sweep(zoom.sweep_request(), list);
    ASSERT_TRUE(hit.hit);
    // The unit sphere of view space stops one view unit (0.05) short.
    EXPECT_NEAR(hit.contact[1], 5.0f - 0.05f, 1e-4f);
    EXPECT_NEAR(hit.contact[0], 0.0f, 1e-5f);
    const float margin = zoom.margin;
    zoom.apply_hit(hit);
    EXPECT_TRUE(zoom.hit);
    EXPECT_NEAR(zoom.fov, 2.0f * std::atan(1.0f / (0.62028474f * (margin + 4.95f))), 1e-4f);
    EXPECT_GT(zoom.fov, 0.5235988f);

    // A positive orientation turns the wall away, so it is never met; zero,
    // -0 and subnormal orientations count as negative, like -1.
    struct Sign {
        float orientation;
        bool hit;
    };
    for (const Sign& c :
         {Sign{1.0f, false}, Sign{0.0f, true}, Sign{-0.0f, true}, Sign{1e-41f, true}}) {
        const std::vector wall{candidate({-50, 5, -50}, {0, 5, 50}, {50, 5, -50}, c.orientation)};
        EXPECT_EQ(tovik::camera_zoom_sweep(zoom.sweep_request(), wall).hit, c.hit) << c.orientation;
    }
}

TEST(CameraZoom, AHitAtDistanceZeroFramesTheMargin) {
    tovik::CameraZoom zoom = zoom_at({0, 0, 0, 1}, 0.3f);
    const float m = zoom.margin;
    zoom.apply_hit({true, {0, 0, 0, 0}});
    EXPECT_EQ(zoom.fov, tovik::zh_math::atanf(1.0f / (0.62028474f * m)) * 2.0f);
    zoom.apply_hit({false, {1, 1, 1, 0}});
    EXPECT_FALSE(zoom.hit);
    EXPECT_EQ(zoom.fov, tovik::zh_math::atanf(1.0f / (0.62028474f * m)) * 2.0f);
}

TEST(CameraZoom, RequestsWithoutScalingHostsAndErrors) {
    tovik::CameraZoom zoom = zoom_at({0, 0, 0, 1}, 0.5235988f);
    tovik::CameraZoomSweep request = zoom.sweep_request();
    request.fov = 0.0f;  // no field-of-view scaling: still a valid sweep
    EXPECT_FALSE(tovik::camera_zoom_sweep(request, {}).hit);
    request.half_height = 0.0f;
    EXPECT_EQ(error_of([&] { (void)tovik::camera_zoom_sweep(request, {}); }),
              "Camera zoom division by zero");
    request = zoom.sweep_request();
    request.sweep = {1, 0, 0, 0};  // no depth to sweep along
    EXPECT_EQ(error_of([&] { (void)tovik::camera_zoom_sweep(request, {}); }),
              "Camera zoom division by zero");
    request.origin[0] = std::nanf("");
    EXPECT_EQ(error_of([&] { (void)tovik::camera_zoom_sweep(request, {}); }),
              "Camera zoom requires finite arithmetic");

    tovik::CameraZoomHost host;
    EXPECT_EQ(error_of([&] { zoom.run(host); }),
              "Camera zoom requires the gather (00181260) and the sweep (003bcee0 / 003bced0)");
    int gathered = 0;
    host.gather = [&](const tovik::CameraZoomBounds&) { ++gathered; };
    host.sweep = [](const tovik::CameraZoomSweep& r) { return tovik::camera_zoom_sweep(r, {}); };
    zoom.run(host);
    EXPECT_EQ(gathered, 1);
    EXPECT_FALSE(zoom.hit);
    EXPECT_EQ(zoom.fov, 0.5235988f);
}

// The sweep projects and prepares only the entries whose box meets the box
// its face query tests: over frames of every turn and field of view, with
// triangles ahead, beside, behind, across the near depth and far off, the
// result (or the error) is the one of every entry projected.
TEST(CameraZoom, ASweepOverTheEntriesNearItMeetsWhatEveryEntryWould) {
    std::mt19937 rng(2027);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0, errors = 0;
    for (int frame = 0; frame < 300; ++frame) {
        SCOPED_TRACE(frame);
        Float4 q{unit(rng), unit(rng), unit(rng), unit(rng)};
        const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float& c : q) c /= ql;
        const auto rows = tovik::camera_rotation_matrix(q);
        const Float4 eye{unit(rng) * 50, unit(rng) * 50, unit(rng) * 5, 1};
        tovik::CameraZoom zoom;
        zoom.prepare({rows[0], rows[1], rows[2], eye}, 0.7f + 0.5f * unit(rng));
        const tovik::CameraZoomSweep request = zoom.sweep_request();
        std::vector<tovik::CameraZoomCandidate> list;
        for (int k = 0; k < 150; ++k) {
            // Along the view from behind the camera to well past its reach,
            // a third near the line of sight, the rest spread around it.
            const float depth = 6.0f + 7.0f * unit(rng);
            const float spread = k % 3 == 0 ? 1.5f : 12.0f;
            const float across = unit(rng) * spread, up = unit(rng) * spread;
            std::array<float, 3> c{};
            for (int i = 0; i < 3; ++i)
                c[i] = eye[i] + depth * rows[1][i] + across * rows[0][i] + up * rows[2][i];
            const float size = k % 7 == 0 ? 9.0f : 1.5f;
            const auto corner = [&] {
                return std::array<float, 3>{c[0] + unit(rng) * size, c[1] + unit(rng) * size,
                                            c[2] + unit(rng) * size};
            };
            const std::array<float, 3> b = corner(), d = corner();
            list.push_back(candidate(c, b, d, unit(rng)));
            list.back().face.source_index = static_cast<std::uint32_t>(k);
        }
        if (frame % 50 == 7) list[90].face.vertex1[0] = std::nanf("");  // checked wherever it lies
        const auto run = [&](tovik::CameraFaceReach reach) {
            return error_of([&] {
                const tovik::CameraZoomHit r =
                    tovik::camera_zoom_sweep(request, list, nullptr, reach);
                std::string text = std::to_string(r.hit);
                for (float v : r.contact)
                    text += " " + std::to_string(std::bit_cast<std::uint32_t>(v));
                throw std::runtime_error(text);
            });
        };
        const std::string near = run(tovik::CameraFaceReach::near_the_sweep);
        EXPECT_EQ(near, run(tovik::CameraFaceReach::every_face));
        hits += near.rfind("1 ", 0) == 0;
        errors += near.rfind("0 ", 0) != 0 && near.rfind("1 ", 0) != 0;
    }
    EXPECT_GT(hits, 40) << errors;
    EXPECT_GT(300 - hits - errors, 40) << errors;
    EXPECT_EQ(errors, 6) << hits;
}

}  // namespace camera_zoom_test

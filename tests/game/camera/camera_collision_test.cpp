#include "camera_collision.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <numbers>
#include <random>
#include <vector>

#include "camera_rotation.h"
#include "error_text.h"

namespace camera_collision_test {

using tovik::Float4;
using tovik::test::error_of;
using Vec = std::array<double, 3>;

tovik::FaceCandidate triangle(const Vec& a, const Vec& b, const Vec& c) {
    tovik::FaceCandidate t;
    auto f = [](const Vec& v) {
        return std::array<float, 3>{static_cast<float>(v[0]), static_cast<float>(v[1]),
                                    static_cast<float>(v[2])};
    };
    t.vertex0 = f(a), t.vertex1 = f(b), t.vertex2 = f(c);
    const Vec e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const Vec e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Vec n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
          e1[0] * e2[1] - e1[1] * e2[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    t.normal = {static_cast<float>(n[0] / l), static_cast<float>(n[1] / l),
                static_cast<float>(n[2] / l)};
    return t;
}

Vec sub(const Vec& a, const Vec& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}
double dot(const Vec& a, const Vec& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The closest point of triangle abc to the origin (the classic region test).
double distance_to_origin(const Vec& a, const Vec& b, const Vec& c) {
    const Vec p{0, 0, 0};
    const Vec ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    auto len = [](const Vec& v) { return std::sqrt(dot(v, v)); };
    if (d1 <= 0 && d2 <= 0) return len(a);
    const Vec bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return len(b);
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        const double v = d1 / (d1 - d3);
        return len({a[0] + v * ab[0], a[1] + v * ab[1], a[2] + v * ab[2]});
    }
    const Vec cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return len(c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double w = d2 / (d2 - d6);
        return len({a[0] + w * ac[0], a[1] + w * ac[1], a[2] + w * ac[2]});
    }
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        const Vec bc = sub(c, b);
        return len({b[0] + w * bc[0], b[1] + w * bc[1], b[2] + w * bc[2]});
    }
    const double denom = 1.0 / (va + vb + vc);
    const double v = vb * denom, w = vc * denom;
    return len(
        {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w});
}

// The distance, in the body's scaled space (where the ellipsoid is a sphere
// of radius 1.72), from a body centred at `centre` to the triangle.
double body_distance(const std::array<Float4, 3>& rows, const Vec& centre,
                     const tovik::FaceCandidate& t) {
    const double scale[3] = {1.0, 1.0 / 0.5, 1.0 / 0.96};
    auto local = [&](const std::array<float, 3>& v) {
        const Vec d{v[0] - centre[0], v[1] - centre[1], v[2] - centre[2]};
        Vec out{};
        for (int i = 0; i < 3; ++i)
            out[i] = (d[0] * rows[i][0] + d[1] * rows[i][1] + d[2] * rows[i][2]) * scale[i];
        return out;
    };
    return distance_to_origin(local(t.vertex0), local(t.vertex1), local(t.vertex2));
}

TEST(CameraCollision, NoTrianglesLeavesThePositionAndReportsNoHit) {
    tovik::CameraBody body;
    body.forward = {0, 1, 0, 0};
    body.orientation = {0, 0, 0, 1};
    body.pivot = {0, 0, 5, 1};
    body.focus = {0, 0, 5, 1};  // pivot = focus: a zero first leg
    const Float4 p{3, -10, 5, 1};
    const tovik::CameraCollisionResult r = tovik::collide_camera_body(body, p, {});
    EXPECT_EQ(r.position, p);
    EXPECT_FALSE(r.hit);
}

TEST(CameraCollision, AWallBetweenPivotAndFocusStopsTheBodyWhereABruteForceScanDoes) {
    std::mt19937 random(117);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    for (int round = 0; round < 40; ++round) {
        const double yaw = unit(random) * std::numbers::pi;
        const float half = static_cast<float>(yaw / 2);
        tovik::CameraBody body;
        body.orientation = {0, 0, std::sin(half), std::cos(half)};
        const auto rows = tovik::camera_rotation_matrix(body.orientation);
        body.forward = rows[1];
        // The first leg runs 12 units along the view direction; a tilted
        // wall crosses it somewhere in the middle.
        const Vec pivot{unit(random) * 5, unit(random) * 5, 2.0};
        const Vec dir{rows[1][0], rows[1][1], rows[1][2]};
        body.pivot = {static_cast<float>(pivot[0]), static_cast<float>(pivot[1]), 2.0f, 1.0f};
        for (int i = 0; i < 3; ++i) body.focus[i] = static_cast<float>(pivot[i] + 12.0 * dir[i]);
        body.focus[3] = 1.0f;
        const double at = 5.0 + 2.0 * unit(random);
        const Vec centre{pivot[0] + at * dir[0], pivot[1] + at * dir[1], pivot[2]};
        // The wall's own axes: its normal faces the pivot, tilted a little.
        const Vec side{rows[0][0], rows[0][1], 0.0};
        const double tilt = 0.4 * unit(random);
        const Vec up{-dir[0] * std::sin(tilt), -dir[1] * std::sin(tilt), std::cos(tilt)};
        auto corner = [&](double s, double u) {
            return Vec{centre[0] + 30 * s * side[0] + 30 * u * up[0],
                       centre[1] + 30 * s * side[1] + 30 * u * up[1],
                       centre[2] + 30 * s * side[2] + 30 * u * up[2]};
        };
        const std::vector<tovik::FaceCandidate> walls = {
            triangle(corner(-1, -1), corner(1, -1), corner(0, 1))};
        // The wanted position lies behind the wall as well.
        const Float4 p = body.focus;
        const tovik::CameraCollisionResult r = tovik::collide_camera_body(body, p, walls);
        ASSERT_TRUE(r.hit);

        // Brute force: walk the first leg in small steps until the body
        // would touch the wall.
        double stop = 1.0;
        for (int k = 0; k <= 24000; ++k) {
            const double t = k / 24000.0;
            const Vec c{pivot[0] + 12 * t * dir[0], pivot[1] + 12 * t * dir[1], pivot[2]};
            if (body_distance(rows, c, walls[0]) < 1.72) {
                stop = (k - 1) / 24000.0;
                break;
            }
        }
        ASSERT_LT(stop, 1.0);
        // The camera stands 1.72 behind the body's stop, on the pivot's side.
        for (int i = 0; i < 2; ++i) {
            const double expected = pivot[i] + 12 * stop * dir[i] - 1.72 * dir[i];
            EXPECT_NEAR(r.position[i], expected, 2e-3) << round;
        }
        const Vec camera{r.position[0], r.position[1], r.position[2]};
        const Vec n{walls[0].normal[0], walls[0].normal[1], walls[0].normal[2]};
        EXPECT_GT(dot(sub(camera, centre), n), 0.0);
        // And the body there does not reach into the wall.
        const Vec body_centre{camera[0] + 1.72 * dir[0], camera[1] + 1.72 * dir[1], camera[2]};
        EXPECT_GT(body_distance(rows, body_centre, walls[0]), 1.72 - 1e-3);
    }
}

TEST(CameraCollision, AWallOnlyInTheSecondLegPutsTheCameraBehindTheStop) {
    tovik::CameraBody body;
    body.orientation = {0, 0, 0, 1};
    body.forward = {0, 1, 0, 0};
    body.pivot = {0, 0, 0, 1};
    body.focus = {0, 2, 0, 1};
    // A wall across y = 10, facing -y; the wanted position is beyond it.
    const auto wall = triangle({50, 10, -50}, {0, 10, 50}, {-50, 10, -50});
    ASSERT_NEAR(wall.normal[1], -1.0f, 1e-6f);
    const tovik::CameraCollisionResult r =
        tovik::collide_camera_body(body, {0, 20, 0, 1}, std::vector{wall});
    EXPECT_TRUE(r.hit);
    // The body's half-axis along the view is 0.86: its centre stops 0.86
    // before the wall, the camera 1.72 behind that.
    EXPECT_NEAR(r.position[1], 10.0f - 0.86f - 1.72f, 1e-4f);
    EXPECT_EQ(r.position[0], 0.0f);
}

TEST(CameraCollision, BoundsNormalsAndErrors) {
    tovik::CameraBody body;
    body.forward = {0, 1, 0, 0};
    body.pivot = {0, 0, 0, 1};
    body.focus = {1, 0, 0, 1};
    body.wanted = {0, -10, 2, 1};
    body.current = {0, -8, -3, 1};
    const tovik::Bounds b = tovik::camera_body_bounds(body);
    EXPECT_FLOAT_EQ(b.min[0], -1.97f);
    EXPECT_FLOAT_EQ(b.max[0], 1.0f + 1.97f);
    EXPECT_FLOAT_EQ(b.min[1], -10.0f + 1.72f - 1.97f);
    EXPECT_FLOAT_EQ(b.max[1], 1.97f);
    EXPECT_FLOAT_EQ(b.min[2], -3.0f - 1.97f);
    EXPECT_FLOAT_EQ(b.max[2], 2.0f + 1.97f);

    EXPECT_EQ(tovik::camera_collision_normal({0, 0, 0}), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(tovik::camera_collision_normal({0, 3, 4}), (std::array<float, 3>{0, 0.6f, 0.8f}));
    EXPECT_EQ(error_of([] {
                  (void)tovik::camera_collision_normal({1e-30f, 0, 0});
              }),
              "Undefined camera collision normal");

    body.orientation = {0, 0, 0, 1};
    body.pivot[0] = std::nanf("");
    EXPECT_EQ(error_of([&] {
                  (void)tovik::collide_camera_body(body, {0, 0, 0, 1}, {});
              }),
              "Camera collision requires finite arithmetic");
    // A triangle the face query refuses is reported under the sweep's name.
    body.pivot = {0, 0, 0, 1};
    auto bad = triangle({-5, 5, -5}, {0, 5, 5}, {5, 5, -5});
    bad.normal = {1, 0, 0};
    const std::string text = error_of([&] {
        (void)tovik::collide_camera_body(body, {0, 9, 0, 1}, std::vector{bad});
    });
    EXPECT_EQ(text.rfind("Face-query normal does not match triangle plane", 0), 0u) << text;
}


// Frames of random bodies among random triangles near their path, some
// lying in the axis planes (normals with exact zeros, whose signs the body's
// turn decides), summed into one hash of every result's bits: the two legs
// share their turned triangles, and the results must be the ones each leg
// made on its own.
TEST(CameraCollision, ManyFramesKeepTheBitsOfLegsTurnedApart) {
    std::mt19937 rng(252);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&](std::uint32_t word) {
        for (int i = 0; i < 4; ++i) hash = (hash ^ ((word >> (8 * i)) & 0xFF)) * 1099511628211ull;
    };
    int first_hits = 0, results = 0;
    for (int frame = 0; frame < 400; ++frame) {
        tovik::CameraBody body;
        Float4 q{unit(rng), unit(rng), unit(rng), unit(rng)};
        const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float& c : q) c /= ql;
        body.orientation = q;
        const auto rows = tovik::camera_rotation_matrix(q);
        body.forward = {rows[1][0], rows[1][1], rows[1][2], 0};
        body.pivot = {unit(rng) * 3, unit(rng) * 3, unit(rng) * 3, 1};
        body.focus = {body.pivot[0] + unit(rng) * 4, body.pivot[1] + unit(rng) * 4, body.pivot[2] + unit(rng) * 4, 1};
        const Float4 p{body.focus[0] + unit(rng) * 6, body.focus[1] + unit(rng) * 6, body.focus[2] + unit(rng) * 6, 1};
        std::vector<tovik::FaceCandidate> faces;
        for (int k = 0; k < 40; ++k) {
            const Vec c{body.pivot[0] + unit(rng) * 8.0, body.pivot[1] + unit(rng) * 8.0, body.pivot[2] + unit(rng) * 8.0};
            if (k % 4 == 0) {
                // In a plane of two axes: the normal has two exact zeros.
                const int axis = k / 4 % 3;
                Vec a = c, b = c, d = c;
                a[(axis + 1) % 3] += 2.0;
                b[(axis + 2) % 3] += 2.0;
                d[(axis + 1) % 3] -= 1.0;
                faces.push_back(triangle(a, b, d));
            } else {
                faces.push_back(triangle(c, {c[0] + unit(rng) * 2, c[1] + unit(rng) * 2, c[2] + unit(rng) * 2},
                                         {c[0] + unit(rng) * 2, c[1] + unit(rng) * 2, c[2] + unit(rng) * 2}));
            }
            faces.back().source_index = static_cast<std::uint32_t>(k);
        }
        try {
            const tovik::CameraCollisionResult r = tovik::collide_camera_body(body, p, faces);
            for (float v : r.position) mix(std::bit_cast<std::uint32_t>(v));
            mix(r.hit ? 1u : 0u);
            ++results;
            first_hits += r.hit;
        } catch (const std::runtime_error& e) {
            for (const char c : std::string(e.what())) mix(static_cast<unsigned char>(c));
        }
    }
    // Both kinds of frame occur, so the hash covers hits and misses alike.
    EXPECT_GT(first_hits, 50);
    EXPECT_LT(first_hits, results);
    EXPECT_EQ(hash, 11828618175711990716ull) << "hits " << first_hits << " of " << results;
}

// Each leg turns and sweeps only the triangles near its own sweep: over
// frames of every turn, with triangles spread far around the path and some
// at its edge, the result (or the error) is the one of every triangle swept.
TEST(CameraCollision, LegsSweepingOnlyTheTrianglesNearThemMeetWhatEveryTriangleWould) {
    std::mt19937 rng(4711);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int hits = 0, errors = 0;
    for (int frame = 0; frame < 300; ++frame) {
        SCOPED_TRACE(frame);
        tovik::CameraBody body;
        Float4 q{unit(rng), unit(rng), unit(rng), unit(rng)};
        const float ql = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        for (float& c : q) c /= ql;
        body.orientation = q;
        const auto rows = tovik::camera_rotation_matrix(q);
        body.forward = {rows[1][0], rows[1][1], rows[1][2], 0};
        body.pivot = {unit(rng) * 50, unit(rng) * 50, unit(rng) * 5, 1};
        body.focus = {body.pivot[0] + unit(rng) * 3, body.pivot[1] + unit(rng) * 3,
                      body.pivot[2] + unit(rng) * 3, 1};
        const Float4 p{body.focus[0] + unit(rng) * 6, body.focus[1] + unit(rng) * 6,
                       body.focus[2] + unit(rng) * 6, 1};
        std::vector<tovik::FaceCandidate> faces;
        for (int k = 0; k < 120; ++k) {
            // Most far off; a third around the path, where the legs may meet
            // them or pass them close by.
            const float spread = k % 3 == 0 ? 5.0f : 40.0f;
            const Vec c{body.pivot[0] + unit(rng) * spread, body.pivot[1] + unit(rng) * spread,
                        body.pivot[2] + unit(rng) * spread};
            const double size = k % 7 == 0 ? 12.0 : 1.5;
            faces.push_back(triangle(c, {c[0] + unit(rng) * size, c[1] + unit(rng) * size, c[2] + unit(rng) * size},
                                     {c[0] + unit(rng) * size, c[1] + unit(rng) * size, c[2] + unit(rng) * size}));
            faces.back().source_index = static_cast<std::uint32_t>(k);
        }
        if (frame % 50 == 7) faces[90].vertex1[0] = std::nanf("");  // far off, yet checked
        const auto run = [&](tovik::CameraFaceReach reach) {
            return error_of([&] {
                const tovik::CameraCollisionResult r = tovik::collide_camera_body(body, p, faces, reach);
                throw std::runtime_error(std::to_string(r.hit) + " " +
                                         std::to_string(std::bit_cast<std::uint32_t>(r.position[0])) + " " +
                                         std::to_string(std::bit_cast<std::uint32_t>(r.position[1])) + " " +
                                         std::to_string(std::bit_cast<std::uint32_t>(r.position[2])));
            });
        };
        const std::string near = run(tovik::CameraFaceReach::near_the_sweep);
        EXPECT_EQ(near, run(tovik::CameraFaceReach::every_face));
        hits += near.rfind("1 ", 0) == 0;
        errors += near.rfind("0 ", 0) != 0 && near.rfind("1 ", 0) != 0;
    }
    EXPECT_GT(hits, 40);
    EXPECT_GT(300 - hits - errors, 10);
    EXPECT_EQ(errors, 6);
}

}  // namespace camera_collision_test

#include "camera_collision.h"

#include <cmath>
#include <string>
#include <vector>

#include "camera_arith.h"
#include "camera_rotation.h"
#include "candidate_faces.h"
#include "face_query.h"

namespace tovik {

namespace {

constexpr const char* kFinite = "Camera collision requires finite arithmetic";
constexpr float kBodyOffset = 1.72f;
constexpr float kLargest = 3.4028235e38f;

const camera_arith::Checked camera_collision_c{kFinite};

using Rows4 = std::array<Float4, 4>;

Float4 row_times(const Float4& v, const Rows4& m) {
    const Float4 out = camera_arith::row_times_unchecked(v, m);
    camera_collision_c.ok4(out);
    return out;
}

// A B, row by row.
Rows4 product(const Rows4& a, const Rows4& b) {
    Rows4 out{};
    for (int r = 0; r < 4; ++r) out[r] = row_times(a[r], b);
    return out;
}

Rows4 diagonal(float x, float y, float z) {
    return {{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}}};
}

float reciprocal(float v) {
    if (v == 0.0f) camera_arith::raise("Camera collision division by zero");
    return camera_collision_c.ok(1.0f / v);
}

// The x, y and z columns of a matrix held by value, so that the per-triangle
// loop keeps them in registers: (v, w) M unchecked, in row_times' order of
// evaluation.
struct XyzColumns {
    float m[4][3];

    explicit XyzColumns(const Rows4& rows) {
        for (int r = 0; r < 4; ++r)
            for (int i = 0; i < 3; ++i) m[r][i] = rows[r][i];
    }
    std::array<float, 3> times(const std::array<float, 3>& v, float w) const {
        const float x = v[0], y = v[1], z = v[2];
        return {((x * m[0][0] + y * m[1][0]) + z * m[2][0]) + w * m[3][0],
                ((x * m[0][1] + y * m[1][1]) + z * m[2][1]) + w * m[3][1],
                ((x * m[0][2] + y * m[1][2]) + z * m[2][2]) + w * m[3][2]};
    }
};

}  // namespace

std::array<float, 3> camera_collision_normal(const std::array<float, 3>& n) {
    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) return n;
    // Sums and products only: a step that overflows leaves l non-finite.
    const float l = camera_collision_c.ok(n[2] * n[2] + (n[1] * n[1] + n[0] * n[0]));
    if (l <= 0.0f) camera_arith::raise("Undefined camera collision normal");
    const float k = camera_collision_c.ok(1.0f / std::sqrt(std::fabs(l)));
    return {camera_collision_c.mul(n[0], k), camera_collision_c.mul(n[1], k),
            camera_collision_c.mul(n[2], k)};
}

Bounds camera_body_bounds(const CameraBody& body) {
    const Float4 f = camera_collision_c.scale4(body.forward, kBodyOffset);
    Bounds box{{kLargest, kLargest, kLargest}, {-kLargest, -kLargest, -kLargest}};
    for (const Float4& p : {camera_collision_c.add4(body.wanted, f),
                            camera_collision_c.add4(body.current, f), body.pivot, body.focus}) {
        for (int i = 0; i < 3; ++i) {
            const float v = camera_collision_c.ok(p[i]);
            if (v < box.min[i]) box.min[i] = v;
            if (v > box.max[i]) box.max[i] = v;
        }
    }
    const float widen = camera_collision_c.add(kBodyOffset, 0.25f);
    for (int i = 0; i < 3; ++i) {
        box.min[i] = camera_collision_c.sub(box.min[i], widen);
        box.max[i] = camera_collision_c.add(box.max[i], widen);
    }
    return box;
}

namespace {

// One leg; `prepared` says the triangles already passed the face query's
// preparation in an earlier leg of the same sweep, which a second
// preparation could only repeat.
CameraBodyLeg sweep_leg(const std::array<Float4, 3>& r, const Float4& s, const Float4& d,
                        std::span<const FaceCandidate> triangles, bool prepared) {
    for (const Float4& row : r) camera_collision_c.ok4(row);
    camera_collision_c.ok4(s);
    camera_collision_c.ok4(d);
    Rows4 w{};
    for (int j = 0; j < 3; ++j) w[j] = {r[0][j], r[1][j], r[2][j], 0.0f};
    w[3] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (!(s[0] == 0.0f && s[1] == 0.0f && s[2] == 0.0f)) {
        for (int j = 0; j < 3; ++j) {
            const float low = camera_collision_c.add(camera_collision_c.mul(-s[1], w[1][j]),
                                                     camera_collision_c.mul(-s[0], w[0][j]));
            w[3][j] = camera_collision_c.add(camera_collision_c.mul(-s[2], w[2][j]), low);
        }
    }
    const Rows4 back = {r[0], r[1], r[2], Float4{s[0], s[1], s[2], 1.0f}};
    const Rows4 a = diagonal(1.0f, 0.5f, 0.96f);
    const Rows4 b = diagonal(reciprocal(1.0f), reciprocal(0.5f), reciprocal(0.96f));
    const Rows4 u = product(w, b);
    const Rows4 v = product(a, back);
    const Rows4 n = product(w, a);

    const XyzColumns to_body(u), normals(n);
    std::vector<QueryFace> faces;
    faces.reserve(triangles.size());
    for (const FaceCandidate& triangle : triangles) {
        QueryFace face = query_face(triangle);
        if (!prepared) face_query_update(face);
        face.a = to_body.times(triangle.vertex0, 1.0f);
        face.b = to_body.times(triangle.vertex1, 1.0f);
        face.c = to_body.times(triangle.vertex2, 1.0f);
        const std::array<float, 3> turned = normals.times(triangle.normal, 0.0f);
        // Sums and products only: any step that left the finite range left
        // its result non-finite.
        FiniteFaults faults;
        faults.add(Float4{face.a[0], face.a[1], face.a[2], turned[0]});
        faults.add(Float4{face.b[0], face.b[1], face.b[2], turned[1]});
        faults.add(Float4{face.c[0], face.c[1], face.c[2], turned[2]});
        if (faults.any()) camera_arith::raise(kFinite);
        // The common case of camera_collision_normal inline: a finite,
        // positive squared length.
        const float l = turned[2] * turned[2] + (turned[1] * turned[1] + turned[0] * turned[0]);
        if (l > 0.0f && l < kLargest) {
            const float k = 1.0f / std::sqrt(l);
            face.normal = {turned[0] * k, turned[1] * k, turned[2] * k};
            faults.add(Float4{face.normal[0], face.normal[1], face.normal[2], k});
            if (faults.any()) camera_arith::raise(kFinite);
        } else {
            face.normal = camera_collision_normal(turned);
        }
        face.transformed = 1;
        faces.push_back(face);
    }

    FaceQuery query;
    const Float4 delta = row_times({d[0], d[1], d[2], 0.0f}, u);
    query.motion = {delta[0], delta[1], delta[2]};
    query.radius = kBodyOffset;
    query.behind_limit = 0.0f;
    query.approach_limit = 0.05f;
    query.second_approach_limit = 0.05f;
    query.reach_limit = kBodyOffset;
    FaceContact contact;
    try {
        contact = face_query(query, faces, true);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string("Camera collision sweep (003bf750 -> 003c3450): ") +
                                 e.what());
    }
    if (contact.kind == 2) camera_arith::raise("Camera collision: incomplete edge/vertex result");
    CameraBodyLeg leg;
    leg.hit = contact.kind == 1;
    leg.travel = row_times({contact.motion[0], contact.motion[1], contact.motion[2], 0.0f}, v);
    leg.travel[3] = 0.0f;
    return leg;
}

}  // namespace

CameraCollisionResult collide_camera_body(const CameraBody& body, const Float4& p,
                                          std::span<const FaceCandidate> triangles) {
    const auto rows = camera_rotation_matrix(body.orientation);
    const Float4 f = camera_collision_c.scale4(body.forward, kBodyOffset);
    CameraCollisionResult result{p, false};
    CameraBodyLeg leg = sweep_leg(rows, body.pivot, camera_collision_c.sub4(body.focus, body.pivot),
                                  triangles, false);
    Float4 stop = body.focus;
    if (leg.hit) {
        result.hit = true;
        stop = camera_collision_c.add4(body.pivot, leg.travel);
    }
    leg = sweep_leg(rows, stop, camera_collision_c.sub4(camera_collision_c.add4(p, f), stop),
                    triangles, true);
    if (leg.hit) {
        result.hit = true;
        result.position = camera_collision_c.sub4(camera_collision_c.add4(stop, leg.travel), f);
    }
    return result;
}

}  // namespace tovik

#include "camera_collision.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The x, y and z columns of the first three rows of a matrix, held by value
// so that the per-triangle loop keeps them in registers: v M without the
// fourth row, in row_times' order of evaluation. A leg's transforms differ
// only in their fourth row (where the leg starts), and row_times adds that
// row last, so these sums serve both legs and each adds its own row after.
struct TurnColumns {
    float m[3][3];

    explicit TurnColumns(const Rows4& rows) {
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 3; ++i) m[r][i] = rows[r][i];
    }
    std::array<float, 3> times(const std::array<float, 3>& v) const {
        const float x = v[0], y = v[1], z = v[2];
        return {(x * m[0][0] + y * m[1][0]) + z * m[2][0], (x * m[0][1] + y * m[1][1]) + z * m[2][1],
                (x * m[0][2] + y * m[1][2]) + z * m[2][2]};
    }
};

std::array<float, 3> plus(const std::array<float, 3>& a, const std::array<float, 3>& b) {
    return {a[0] + b[0], a[1] + b[1], a[2] + b[2]};
}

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

// One leg's transforms: into the body's frame (u), back out of it (v), and
// for normals (n); only their fourth rows depend on the start s.
struct LegRows {
    Rows4 u{}, v{}, n{};
};

LegRows leg_rows(const std::array<Float4, 3>& r, const Float4& s, const Float4& d) {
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
    return {product(w, b), product(a, back), product(w, a)};
}

// A turned face placed for one leg: the fourth rows added as row_times adds
// them (a point's times 1, a normal's times 0), every result checked, and the
// normal made unit length.
QueryFace place_face(const QueryFace& turned, float scale, const std::array<float, 3>& offset,
                     const std::array<float, 3>& normal_offset) {
    QueryFace face = turned;
    face.a = plus(turned.a, offset);
    face.b = plus(turned.b, offset);
    face.c = plus(turned.c, offset);
    const std::array<float, 3> n = plus(turned.normal, normal_offset);
    // Sums and products only: any step that left the finite range left its
    // result non-finite.
    FiniteFaults faults;
    faults.add(Float4{face.a[0], face.a[1], face.a[2], n[0]});
    faults.add(Float4{face.b[0], face.b[1], face.b[2], n[1]});
    faults.add(Float4{face.c[0], face.c[1], face.c[2], n[2]});
    if (faults.any()) camera_arith::raise(kFinite);
    if (scale != 0.0f) {
        // The common case of camera_collision_normal inline.
        face.normal = {n[0] * scale, n[1] * scale, n[2] * scale};
        faults.add(Float4{face.normal[0], face.normal[1], face.normal[2], scale});
        if (faults.any()) camera_arith::raise(kFinite);
    } else {
        face.normal = camera_collision_normal(n);
    }
    face.transformed = 1;
    return face;
}

std::array<float, 3> fourth_row(const Rows4& m, float w) {
    return {w * m[3][0], w * m[3][1], w * m[3][2]};
}

// A triangle turned for the legs: its face with the vertices and normal
// turned by the shared rows, and its normal's reciprocal length.
void turn_face(const TurnColumns& to_body, const TurnColumns& normals, const FaceCandidate& triangle,
               QueryFace& face, float& scale) {
    face = query_face(triangle);
    face.a = to_body.times(triangle.vertex0);
    face.b = to_body.times(triangle.vertex1);
    face.c = to_body.times(triangle.vertex2);
    face.normal = normals.times(triangle.normal);
    // The squared length does not see the sign of a zero, which is all
    // a normal's fourth row (times 0) can change.
    const std::array<float, 3>& t = face.normal;
    const float l = t[2] * t[2] + (t[1] * t[1] + t[0] * t[0]);
    scale = l > 0.0f && l < kLargest ? 1.0f / std::sqrt(l) : 0.0f;
}

// Which triangles a leg's face query can meet, found in the world before any
// is turned. A face query meets a face only where the swept sphere touches
// its triangle, inside the box of the sweep (its start at the body frame's
// origin, its motion, its radius), and it skips every face whose own box
// misses that box: so a triangle whose world box misses the world box of the
// sweep's box brought back out of the body frame (by the inverse of the
// leg's rows, worked out in double precision and widened far past any
// rounding of the single-precision steps) could not be met, and is left out.
// The rest keep their order, so the query's first contact is the one it
// finds among every triangle. A leg whose rows or triangles lie outside an
// ordinary range, where this bound would not hold, keeps every triangle, as
// every leg does when asked for every face.
class LegReach {
public:
    LegReach(const LegRows& rows, const Float4& delta, CameraFaceReach mode) {
        if (mode == CameraFaceReach::every_face) return;
        double m[3][3];
        double t[3];
        double largest = 0.0;
        for (int r = 0; r < 4; ++r) {
            for (int i = 0; i < 3; ++i) {
                const float v = rows.u[r][i];
                if (!std::isfinite(v)) return;
                if (r < 3) m[r][i] = v;
                else t[i] = v;
                largest = std::max(largest, std::fabs(static_cast<double>(v)));
            }
        }
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        if (!(largest < kOrdinary) || !(std::fabs(det) > 1e-9)) return;
        // The inverse of the 3 x 3 part (rows: a point is a row times it).
        double inv[3][3];
        for (int r = 0; r < 3; ++r)
            for (int i = 0; i < 3; ++i) {
                const int r1 = (i + 1) % 3, r2 = (i + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
                inv[r][i] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
            }
        // The sweep's box in the body frame, widened.
        double lo[3], hi[3];
        double size = 1.0;
        for (int i = 0; i < 3; ++i) {
            if (!std::isfinite(delta[i]) || !(std::fabs(delta[i]) < kOrdinary)) return;
            lo[i] = std::min(0.0, static_cast<double>(delta[i])) - kBodyOffset;
            hi[i] = std::max(0.0, static_cast<double>(delta[i])) + kBodyOffset;
            size = std::max(size, std::max(std::fabs(lo[i]), std::fabs(hi[i])));
        }
        for (int i = 0; i < 3; ++i) {
            lo[i] -= kWiden * (size + largest);
            hi[i] += kWiden * (size + largest);
        }
        for (int i = 0; i < 3; ++i) {
            lo_[i] = HUGE_VAL;
            hi_[i] = -HUGE_VAL;
        }
        for (int corner = 0; corner < 8; ++corner) {
            const double y[3] = {((corner & 1) != 0 ? hi[0] : lo[0]) - t[0],
                                 ((corner & 2) != 0 ? hi[1] : lo[1]) - t[1],
                                 ((corner & 4) != 0 ? hi[2] : lo[2]) - t[2]};
            for (int i = 0; i < 3; ++i) {
                const double x = y[0] * inv[0][i] + y[1] * inv[1][i] + y[2] * inv[2][i];
                lo_[i] = std::min(lo_[i], x);
                hi_[i] = std::max(hi_[i], x);
            }
        }
        double reach = 1.0;
        for (int i = 0; i < 3; ++i)
            reach = std::max(reach, std::max(std::fabs(lo_[i]), std::fabs(hi_[i])));
        for (int i = 0; i < 3; ++i) {
            lo_[i] -= kWiden * reach;
            hi_[i] += kWiden * reach;
        }
        bounded_ = true;
    }

    // Whether the leg's query could meet `triangle`.
    bool may_meet(const FaceCandidate& triangle) const {
        if (!bounded_) return true;
        for (int i = 0; i < 3; ++i) {
            const float a = triangle.vertex0[i], b = triangle.vertex1[i], c = triangle.vertex2[i];
            // Not finite or not ordinary: kept, for the turning to judge.
            if (!(std::fabs(a) < kOrdinary && std::fabs(b) < kOrdinary && std::fabs(c) < kOrdinary))
                return true;
            if (std::max(a, std::max(b, c)) < lo_[i] || std::min(a, std::min(b, c)) > hi_[i]) return false;
        }
        return true;
    }

private:
    static constexpr double kOrdinary = 1e15;
    static constexpr double kWiden = 1e-3;
    bool bounded_ = false;
    double lo_[3]{};
    double hi_[3]{};
};

// The leg's triangles turned (once for both legs, in `turned` by their
// index; `at`: -1 until then) and placed for this leg in `faces`.
struct LegFaces {
    std::vector<QueryFace> turned;
    std::vector<float> scale;
    std::vector<std::int32_t> at;
    std::vector<QueryFace> faces;
};

void place_reached(const LegRows& rows, const Float4& delta, std::span<const FaceCandidate> triangles,
                   CameraFaceReach mode, LegFaces& out) {
    const TurnColumns to_body(rows.u), normals(rows.n);
    const std::array<float, 3> offset = fourth_row(rows.u, 1.0f);
    const std::array<float, 3> normal_offset = fourth_row(rows.n, 0.0f);
    const LegReach reach(rows, delta, mode);
    out.faces.clear();
    for (std::size_t k = 0; k < triangles.size(); ++k) {
        if (!reach.may_meet(triangles[k])) continue;
        if (out.at[k] < 0) {
            out.at[k] = static_cast<std::int32_t>(out.turned.size());
            QueryFace& face = out.turned.emplace_back();
            turn_face(to_body, normals, triangles[k], face, out.scale.emplace_back());
        }
        const auto t = static_cast<std::size_t>(out.at[k]);
        out.faces.push_back(place_face(out.turned[t], out.scale[t], offset, normal_offset));
    }
}

// The leg's motion in the body frame, as its face query sweeps it.
Float4 leg_motion(const LegRows& rows, const Float4& d) {
    return row_times({d[0], d[1], d[2], 0.0f}, rows.u);
}

CameraBodyLeg sweep_leg(const LegRows& rows, const Float4& d, std::span<QueryFace> faces) {
    FaceQuery query;
    const Float4 delta = leg_motion(rows, d);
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
    leg.travel = row_times({contact.motion[0], contact.motion[1], contact.motion[2], 0.0f}, rows.v);
    leg.travel[3] = 0.0f;
    return leg;
}

}  // namespace

CameraCollisionResult collide_camera_body(const CameraBody& body, const Float4& p,
                                          std::span<const FaceCandidate> triangles, CameraFaceReach reach) {
    const auto rows = camera_rotation_matrix(body.orientation);
    const Float4 f = camera_collision_c.scale4(body.forward, kBodyOffset);
    CameraCollisionResult result{p, false};
    const Float4 first = camera_collision_c.sub4(body.focus, body.pivot);
    const LegRows first_rows = leg_rows(rows, body.pivot, first);
    // Every triangle is checked as the query would check it, in order,
    // before either leg leaves any out.
    for (const FaceCandidate& triangle : triangles) face_query_update(query_face(triangle));
    LegFaces faces;
    faces.at.assign(triangles.size(), -1);
    place_reached(first_rows, leg_motion(first_rows, first), triangles, reach, faces);
    CameraBodyLeg leg = sweep_leg(first_rows, first, faces.faces);
    Float4 stop = body.focus;
    if (leg.hit) {
        result.hit = true;
        stop = camera_collision_c.add4(body.pivot, leg.travel);
    }
    const Float4 second = camera_collision_c.sub4(camera_collision_c.add4(p, f), stop);
    const LegRows second_rows = leg_rows(rows, stop, second);
    place_reached(second_rows, leg_motion(second_rows, second), triangles, reach, faces);
    leg = sweep_leg(second_rows, second, faces.faces);
    if (leg.hit) {
        result.hit = true;
        result.position = camera_collision_c.sub4(camera_collision_c.add4(stop, leg.travel), f);
    }
    return result;
}

}  // namespace tovik
